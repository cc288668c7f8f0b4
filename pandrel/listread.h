// The input named on the command line, one FITS file or a list of them, made
// into the exposure table; and the table's time order.
#pragma once

#include <string>
#include <vector>

#include "Pandrel.h"

// The table with each record's path and file; the header fields are left to
// the header reader. Every problem is fatal.
std::vector<UVES_head> UVES_rinput(const std::string &input, int debug);

// Comparator of two UVES_head records by mjd: 1, 0 or -1, and -1 when either
// is not a number.
int qsort_mjd(const void *a, const void *b);

// Ascending mjd, as qsort_mjd orders; a start time that is not a number
// comes first.
void UVES_sortmjd(std::vector<UVES_head> &heads);
