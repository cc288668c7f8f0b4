// Calibration association: each science exposure's calibrations, best first.
#pragma once

#include "Pandrel.h"

struct calsrch_item {
    double dt;  // time difference to the science exposure, days
    int ihead;  // index in the exposure table
};

int qsort_calsrch(const void *a, const void *b);

int UVES_calsrch(const UVES_head *heads, int n, UVES_scihead *sci, int nsci, const UVES_params *par, int ncal);
