#include "calsrch.h"

int qsort_calsrch(const void *, const void *) { return 0; }

int UVES_calsrch(const UVES_head *, int, UVES_scihead *, int, const UVES_params *, int) { return 1; }
