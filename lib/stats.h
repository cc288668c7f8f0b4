// Summary statistics and medians over a double array with an optional int mask
// (an element takes part only where its mask entry is exactly 1).
#pragma once

struct statset {
    double mean, rms, rmsu, rmsl, emean;
    double wmean, ewmean, msig, ewmeanc, rmssig, chisq, rchisq;
    double med, emed, medsig, emedsig;
};

// Level opt 0..3 fills the record step by step; 1 success, 0 failure (after a
// non-fatal message). Never ends the process.
int stats(const double *dat, const double *sig, const double *csig, const double *wsig,
          const int *sts, int n, int opt, statset *out);
// med and emed only; opt picks the even-count rule (0 mean, 1 lower, 2 upper).
int median(const double *dat, const int *sts, int n, statset *out, int opt);
int isodd(int n);
int qsort_darray(const void *a, const void *b);
