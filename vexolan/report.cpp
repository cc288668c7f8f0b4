/*
 * Turns the fitted and catalogue wavelengths of a line table into velocity residuals, reduces them
 * to rms values for the whole table and for each relative order, and prints the result.
 * UVES_report only reads, so UVES_linestat has to run on the table first. Within that call the
 * residuals come before both kinds of rms, which read them back from res under the mask stp.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>

#include "messages.h"
#include "stats.h"

namespace {

// Level-0 rms of dat where mask is exactly 1.
double maskrms(linetab *ts, const double *dat, const int *mask, int n)
{
    statset st{};
    if (!stats(dat, nullptr, nullptr, nullptr, mask, n, 0, &st)) {
        // A failed stats() is fatal, so the table is freed before errormsg ends the run.
        UVES_freelinetab(ts);
        errormsg("Error returned from stats()");
    }
    return st.rms;
}

void residuals(linetab *ts)
{
    ts->nsel = ts->nfit = 0;
    for (int i = 0; i < ts->nlines; ++i) {
        // The skipped row keeps the res it already had, and the rms still takes it in when its stp
        // is 1.
        if (ts->sts[i] == 0)
            continue;
        // Multiplying before dividing matters: another order can change the last printed decimal.
        // With wlc 4096 and wlf 4096.5 the result is about 36595.76 m/s.
        ts->res[i] = (ts->wlf[i] - ts->wlc[i]) * LT_C / ts->wlc[i];
        ++ts->nsel;
        // Any nonzero stp counts here, while the rms takes only stp 1: residuals 10, 20, 30 with
        // stp 1 and 90 with stp 2 are 4 lines with rms 10.
        if (ts->stp[i] != 0)
            ++ts->nfit;
    }
}

// Only the first and the last row are looked at; a table without rows has
// nothing to compare.
void check_ordercount(const linetab &ts, const char *name)
{
    if (ts.nlines == 0)
        return;
    const int ymax = std::max(ts.orr[0], ts.orr[ts.nlines - 1]);
    if (ymax > ts.norder)
        warnmsg("Number of orders represented in file\n\t%s\n\t(=%d) is larger than the number considered in "
                "the wavelength calibration\n\tprocess (=%d). This indicates some inconsistency in this file.",
                name, ymax, ts.norder);
}

// Relative order r is the first run of consecutive rows whose Y is r; rows of
// r after that run are not part of it.
void order_stats(linetab *ts, int r)
{
    const int i = r - 1;
    ts->o_n[i] = ts->o_np[i] = 0;
    ts->o_rms[i] = 0.0;
    int first = 0;
    while (first < ts->nlines && ts->orr[first] != r)
        ++first;
    if (first == ts->nlines)
        return;
    int end = first;
    while (end < ts->nlines && ts->orr[end] == r)
        ++end;
    ts->o_n[i] = end - first;
    // An order whose rows all have stp 0 still counts, so its rms of 0 lowers the mean: 10, 0 and
    // 28.2843 give 38.2843 / 3 = 12.7614.
    ++ts->norderl;
    for (int k = first; k < end; ++k)
        if (ts->stp[k] != 0)
            ++ts->o_np[i];
    if (ts->o_np[i] != 0)
        ts->o_rms[i] = maskrms(ts, ts->res.get() + first, ts->stp.get() + first, ts->o_n[i]);
}

}  // namespace

void UVES_linestat(linetab *ts, const char *name)
{
    residuals(ts);
    ts->trms = ts->nlines != 0 ? maskrms(ts, ts->res.get(), ts->stp.get(), ts->nlines) : 0.0;
    check_ordercount(*ts, name);
    // order_stats only increments norderl, so a second call on the same table would add to the old
    // count without this reset.
    ts->norderl = 0;
    double sum = 0.0;
    for (int r = 1; r <= ts->norder; ++r) {
        order_stats(ts, r);
        sum += ts->o_rms[r - 1];
    }
    ts->mrms = ts->norderl != 0 ? sum / ts->norderl : 0.0;
}

void UVES_report(const linetab &ts, int verb)
{
    if (verb < 0 || verb > 2)
        return;
    const double lpo = static_cast<double>(ts.nfit) / static_cast<double>(ts.norder);
    if (verb == 0) {
        std::printf("%.0lf %1d %1d %6.3lf %4d %6.2lf %9.4lf %9.4lf\n", ts.cwl, ts.biny, ts.binx, ts.ptol, ts.nfit,
                    lpo, ts.mrms, ts.trms);
        return;
    }
    std::printf(" CENTRAL WAVELENGTH: %.0lf\n BINNING: %dx%d\n TOLERANCE: %6.3lf\n DEGREE: %d\n", ts.cwl, ts.biny,
                ts.binx, ts.ptol, ts.deg);
    if (verb == 2) {
        std::printf(" SEQ.NO  SPECTRAL  NO.LINES     STD.DEV.\n          ORDER                   M/S\n ------  "
                    "--------  --------    ---------\n");
        for (int i = 0; i < ts.norder; ++i)
            std::printf("     %2d       %3d       %3d    %9.4lf\n", i + 1, ts.o_id[i], ts.o_np[i], ts.o_rms[i]);
        std::printf(" ---------------------------------------\n");
    }
    std::printf(" TOTAL NUM. LINES:     %4d\n MEAN RMS RESIDUAL PER ORD:    %9.4lf\n MEAN LINES PER ORD: %6.2lf\n "
                "MEAN RMS RESIDUAL:            %9.4lf\n",
                ts.nfit, ts.mrms, lpo, ts.trms);
}
