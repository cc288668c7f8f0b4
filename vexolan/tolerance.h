// Tolerance finding: statistics on a grid of trial tolerances, compared with a
// target pair, and the one decision line of modes 1 to 3.
#pragma once

#include "linetab.h"

// Least mean number of fitted lines per order and greatest rms in m/s.
struct toltarget {
    double navmin, rmsmax;
};

struct toldecision {
    int flag;
    double sug;  // suggested tolerance for the next calibration run
};

toltarget UVES_toltarget(int biny, int chip, double cwl);
// Number of trial tolerances 0.010, 0.015, ... for the solution's tolerance.
int UVES_tolgrid(double ptol);
// Mean lines per order and rms of the rows with NLinSol not 0 within t pixels.
int UVES_tolstat(const linetab &ts, double t, double *nav, double *rms);
// Modes 1 to 3 over a grid of ngrid >= 2 points.
toldecision UVES_toldecide(int mode, const linetab &ts, toltarget tg, const double *tol, const double *nav,
                           const double *rms, int ngrid);
// The branch of main for a mode other than 0; fatal on every failure.
void UVES_tolfind(linetab *ts, int mode, const char *name);
