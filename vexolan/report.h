// Velocity residuals, per-order statistics and the report of mode 0.
#pragma once

#include "linetab.h"

// Speed of light, m/s: residuals in wavelength become velocities.
const double LT_C = 299792458.0;

// Fills res, the counts, trms and the per-order members; name is only for
// the order-count warning. Fatal when stats() fails.
void UVES_linestat(linetab *ts, const char *name);
// The report on standard output at verbosity verb (3 or more: nothing).
void UVES_report(const linetab &ts, int verb);
