#include "tolerance.h"

#include <cmath>
#include <cstdio>

#include "messages.h"
#include "stats.h"

namespace {

// The first trial tolerance, named as the minimum in the message.
const double TOL_FIRST = 0.01;
// At or below this the grid could hold a single point, and the slopes
// divide by its last index.
const double TOL_MIN = 0.015;
// Trial tolerances at most, up to some 50 pixels: each one is a pass over
// the table, and a tolerance card alone must not set millions of them.
const int TOL_MAXGRID = 10000;

// Below the chip's threshold in central wavelength, or at and above it.
const struct {
    int biny;  // 0: any other binning
    int chip;
    toltarget below, above;
} TARGETS[] = {
    {1, 0, {12, 40}, {13, 35}}, {1, 1, {17, 30}, {15, 35}},  {1, 2, {15, 35}, {12, 40}},
    {2, 0, {10, 75}, {11, 70}}, {2, 1, {14, 60}, {12, 65}},  {2, 2, {13, 55}, {10, 70}},
    {0, 0, {9, 110}, {10, 100}}, {0, 1, {11, 95}, {10, 100}}, {0, 2, {12, 90}, {9, 100}},
};
const double CWL_THRESHOLD[] = {425.0, 700.0, 700.0};

double slope(const double *v, int last) { return (v[last] - v[0]) / last; }

toldecision first_iteration(double L, toltarget tg, const double *tol, const double *nav, const double *rms,
                            int ngrid)
{
    if (L < tg.navmin)
        return {0, 0.0};
    int j1 = 0;
    while (j1 < ngrid && !(rms[j1] >= tg.rmsmax))
        ++j1;
    if (j1 < ngrid && nav[j1] >= tg.navmin)
        return {1, tol[j1]};
    int j2 = 0;
    while (j2 < ngrid - 1 && !(nav[j2] >= tg.navmin))
        ++j2;
    return {1, tol[j2]};
}

// Steps of 0.005 up to 0.015, as far as the rise of nav over the grid
// suggests reaching navmin; 0 when even three steps do not.
double lines_steps(double L, double s, double navmin, int maxsteps)
{
    if (L + s >= navmin)
        return 0.005;
    if ((s + s) + L >= navmin)
        return 0.01;
    if (maxsteps == 3 && s * 3 + L >= navmin)
        return 0.015;
    return 0.0;
}

toldecision second_iteration(const linetab &ts, double L, toltarget tg, const double *tol, const double *nav,
                             const double *rms, int ngrid)
{
    const double P = ts.ptol;
    const int last = ngrid - 1;
    if (L < tg.navmin) {
        const double s = slope(nav, last);
        if (s <= 0)
            return {1, P};
        const double step = lines_steps(L, s, tg.navmin, 2);
        return {1, P + (step != 0.0 ? step : 0.015)};
    }
    if (ts.trms > tg.rmsmax) {
        int m = -1;
        while (m + 1 < ngrid && rms[m + 1] < tg.rmsmax)
            ++m;
        if (m == -1 || m == last)
            return {1, P};
        if (nav[m] >= tg.navmin)
            return {1, tol[m]};
        int j2 = m + 1;
        while (j2 < last && !(nav[j2] >= tg.navmin))
            ++j2;
        return {1, tol[j2]};
    }
    const double s = slope(rms, last);
    return {1, s > 0 && ts.trms + s <= tg.rmsmax ? P + 0.005 : P};
}

toldecision check(const linetab &ts, double L, toltarget tg, const double *nav, int ngrid)
{
    if (L >= tg.navmin)
        return {1, ts.ptol};
    const double s = slope(nav, ngrid - 1);
    const double step = s > 0 ? lines_steps(L, s, tg.navmin, 3) : 0.0;
    return step != 0.0 ? toldecision{1, ts.ptol + step} : toldecision{0, ts.ptol};
}

void check_ptol(linetab *ts, const char *name)
{
    if (ts->ptol <= TOL_MIN) {
        UVES_freelinetab(ts);
        errormsg("Tolerance used in polynomial solution (=%lf) in file\n\t%s\n\tis less than or too similar to "
                 "minimum allowed (=%lf)",
                 ts->ptol, name, TOL_FIRST);
    }
    // NaN and absurd tolerances give no grid.
    if (!((ts->ptol + (-0.01)) / 0.005 < TOL_MAXGRID - 1)) {
        const double ptol = ts->ptol;
        UVES_freelinetab(ts);
        errormsg("Tolerance used in polynomial solution (=%lf) in file\n\t%s\n\tcannot give a grid of trial "
                 "tolerances",
                 ptol, name);
    }
}

void alloc_grid(linetab *ts, darr *a, const char *what, int ngrid)
{
    a->reset(darray(static_cast<std::uint64_t>(ngrid)));
    if (!*a) {
        UVES_freelinetab(ts);
        errormsg("Cannot allocate memory for %s array of length %d", what, ngrid);
    }
}

}  // namespace

toltarget UVES_toltarget(int biny, int chip, double cwl)
{
    const int row = biny == 1 || biny == 2 ? biny : 0;
    for (const auto &t : TARGETS)
        if (t.biny == row && t.chip == chip)
            return cwl < CWL_THRESHOLD[chip] ? t.below : t.above;
    return TARGETS[0].below;  // not reached: the chip is 0, 1 or 2
}

int UVES_tolgrid(double ptol)
{
    // Truncated as it stands: a quotient just short of a whole number loses
    // the last point, so the grid need not reach ptol.
    return static_cast<int>((ptol + (-0.01)) / 0.005) + 1;
}

int UVES_tolstat(const linetab &ts, double t, double *nav, double *rms)
{
    if (t <= 0) {
        nferrormsg("UVES_tolstat(): Tolerance value entered (=%lf)\nis invalid", t);
        return 0;
    }
    iarr mask(iarray(static_cast<std::uint64_t>(ts.nlines)));
    if (!mask) {
        nferrormsg("UVES_tolstat(): Cannot allocate memory for sts\n\tarray of length %d", ts.nlines);
        return 0;
    }
    int k = 0;
    for (int i = 0; i < ts.nlines; ++i)
        if (ts.stp[i] != 0 && std::fabs(ts.wlf[i] - ts.wlc[i]) / ts.dis[i] <= t) {
            mask[i] = 1;
            ++k;
        }
    if (k == 0) {
        nferrormsg("UVES_tolstat(): No lines can be found with residuals\n\tless than or equal to tolerance "
                   "entered (=%lf)",
                   t);
        return 0;
    }
    statset st{};
    if (!stats(ts.res.get(), nullptr, nullptr, nullptr, mask.get(), ts.nlines, 0, &st)) {
        nferrormsg("UVES_tolstat(): Error returned from stats()");
        return 0;
    }
    *nav = static_cast<double>(k) / static_cast<double>(ts.norder);
    *rms = st.rms;
    return 1;
}

toldecision UVES_toldecide(int mode, const linetab &ts, toltarget tg, const double *tol, const double *nav,
                           const double *rms, int ngrid)
{
    const double L = static_cast<double>(ts.nfit) / static_cast<double>(ts.norder);
    if (mode == 1)
        return first_iteration(L, tg, tol, nav, rms, ngrid);
    if (mode == 2)
        return second_iteration(ts, L, tg, tol, nav, rms, ngrid);
    return check(ts, L, tg, nav, ngrid);
}

void UVES_tolfind(linetab *ts, int mode, const char *name)
{
    const toltarget tg = UVES_toltarget(ts->biny, ts->chip, ts->cwl);
    check_ptol(ts, name);
    const int ngrid = UVES_tolgrid(ts->ptol);
    darr tol, nav, rms;
    alloc_grid(ts, &tol, "tol", ngrid);
    alloc_grid(ts, &nav, "nav", ngrid);
    alloc_grid(ts, &rms, "rms", ngrid);
    for (int j = 0; j < ngrid; ++j) {
        tol[j] = j * 0.005 + 0.01;
        if (!UVES_tolstat(*ts, tol[j], &nav[j], &rms[j])) {
            const double t = tol[j];
            UVES_freelinetab(ts);
            tol.reset();
            nav.reset();
            rms.reset();
            errormsg("Error returned from UVES_tolstat() when\n\tcomputing for tolerance = %lf", t);
        }
    }
    if (mode < 1 || mode > 3)
        return;
    const toldecision d = UVES_toldecide(mode, *ts, tg, tol.get(), nav.get(), rms.get(), ngrid);
    const double L = static_cast<double>(ts->nfit) / static_cast<double>(ts->norder);
    std::printf("%.0lf %1d %1d %6.3lf %4d %6.2lf %9.4lf %9.4lf %1d %6.3lf\n", ts->cwl, ts->biny, ts->binx, ts->ptol,
                ts->nfit, L, ts->mrms, ts->trms, d.flag, d.sug);
}
