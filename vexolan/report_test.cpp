// The report of mode 0, byte for byte, on small tables worked out by hand.
#include "report.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "messages.h"
#include "stats.h"
#include "testtable.h"

namespace {

const std::string HEAD = " SEQ.NO  SPECTRAL  NO.LINES     STD.DEV.\n"
                         "          ORDER                   M/S\n"
                         " ------  --------  --------    ---------\n";
const std::string RULE = " ---------------------------------------\n";

// Four orders, 124 to 121:
//   1: residuals 10, 20, 30 with NLinSol 1 and 90 with NLinSol 2: 4 lines, rms 10
//   2: no rows
//   3: two rows with NLinSol 0: no lines, rms 0, but counted in the mean rms
//   4: -40 fitted, and a row with Select 0 and NLinSol 1 whose residual is
//      forced to 0: 2 lines, rms of {-40, 0} = sqrt(800) = 28.2843
// trms over NLinSol 1: {10, 20, 30, -40, 0}, mean 4, sum of squares 2920,
// sqrt(2920 / 4) = 27.0185. mrms = (10 + 0 + 28.2843) / 3 = 12.7614.
// nfit = 5 (Select and NLinSol not 0), 5 / 4 = 1.25 lines per order.
ltspec handtable()
{
    ltspec t;
    t.set("HIERARCH ESO DET WIN1 BINX", 'i', "2");
    t.rows = {lt_line(1, 10),       lt_line(1, 20),       lt_line(1, 30),  lt_line(1, 90, 0.005, 2),
              lt_line(3, 50, 0.005, 0), lt_line(3, 60, 0.005, 0), lt_line(4, -40), lt_line(4, 70, 0.005, 1, 0)};
    return t;
}

const std::string SOLUTION = " CENTRAL WAVELENGTH: 437\n"
                             " BINNING: 1x2\n"
                             " TOLERANCE:  0.065\n"
                             " DEGREE: 6\n";
const std::string SOLUTION_1X1 = " CENTRAL WAVELENGTH: 437\n"
                                 " BINNING: 1x1\n"
                                 " TOLERANCE:  0.065\n"
                                 " DEGREE: 6\n";
const std::string ORDERS = "      1       124         4      10.0000\n"
                           "      2       123         0       0.0000\n"
                           "      3       122         0       0.0000\n"
                           "      4       121         2      28.2843\n";
const std::string TOTALS = " TOTAL NUM. LINES:        5\n"
                           " MEAN RMS RESIDUAL PER ORD:      12.7614\n"
                           " MEAN LINES PER ORD:   1.25\n"
                           " MEAN RMS RESIDUAL:              27.0185\n";

TEST(Report, EachVerbosity)
{
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, SOLUTION + HEAD + ORDERS + RULE + TOTALS},
        {{"-verb", "2"}, SOLUTION + HEAD + ORDERS + RULE + TOTALS},
        {{"-verb", "-5"}, SOLUTION + HEAD + ORDERS + RULE + TOTALS},
        {{"-tolm", "-1"}, SOLUTION + HEAD + ORDERS + RULE + TOTALS},
        {{"-verb", "1"}, SOLUTION + TOTALS},
        {{"-verb", "0"}, "437 1 2  0.065    5   1.25   12.7614   27.0185\n"},
        {{"-verb", "3"}, ""},
        {{"-verb", "9"}, ""},
    };
    for (const auto &c : cases) {
        tempdir dir;
        run_result r = vexolan_on(dir, handtable(), c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "") << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    }
}

TEST(Report, SplitRunAndOrdersAboveTheRange)
{
    // Orders 80 to 81. Order 1 is rows 0-1 only: the later 1000 is not part
    // of it; the Y 5 row in the middle is no order and warns of nothing.
    // Order 2 has one fitted row: rms 0. trms of {10, 30, 7, 5, 1000}:
    // mean 210.4, sum of squares 779733.2, sqrt(/4) = 441.5125.
    ltspec t;
    t.orders(80, 81);
    t.rows = {lt_line(1, 10), lt_line(1, 30), lt_line(5, 7), lt_line(2, 5), lt_line(1, 1000)};
    tempdir dir;
    run_result r = vexolan_on(dir, t);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, " CENTRAL WAVELENGTH: 437\n BINNING: 1x1\n TOLERANCE:  0.065\n DEGREE: 6\n" + HEAD +
                         "      1        80         2      14.1421\n"
                         "      2        81         1       0.0000\n" +
                         RULE +
                         " TOTAL NUM. LINES:        5\n"
                         " MEAN RMS RESIDUAL PER ORD:       7.0711\n"
                         " MEAN LINES PER ORD:   2.50\n"
                         " MEAN RMS RESIDUAL:             441.5125\n");
}

std::string ordercount_warning(int y, int norder)
{
    return "Vexolan: WARNING: Number of orders represented in file\n\tt.fits\n\t(=" + std::to_string(y) +
           ") is larger than the number considered in the wavelength calibration\n\tprocess (=" +
           std::to_string(norder) + "). This indicates some inconsistency in this file.\n";
}

TEST(Report, OrderCountWarning)
{
    const struct {
        std::vector<int> ys;
        std::string err;
    } cases[] = {
        {{3, 1, 2}, ordercount_warning(3, 2)},
        {{1, 2, 7}, ordercount_warning(7, 2)},
        {{9, 2, 4}, ordercount_warning(9, 2)},
        {{1, 3, 2}, ""},
        {{2, 2}, ""},
    };
    for (const auto &c : cases) {
        ltspec t;
        t.orders(80, 81);
        for (int y : c.ys)
            t.rows.push_back(lt_line(y, 10));
        tempdir dir;
        run_result r = vexolan_on(dir, t, {"-verb", "0"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.ys);
        // The report still follows.
        EXPECT_EQ(r.out.substr(0, 4), "437 ") << testing::PrintToString(c.ys);
    }
}

TEST(Report, NothingFitted)
{
    ltspec t;
    t.orders(120, 121);
    t.rows = {lt_line(1, 10, 0.005, 0), lt_line(2, 20, 0.005, 0), lt_line(2, 30, 0.005, 0, 0)};
    tempdir dir;
    run_result r = vexolan_on(dir, t, {"-verb", "0"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "437 1 1  0.065    0   0.00    0.0000    0.0000\n");
}

TEST(Report, TableWithoutRows)
{
    ltspec t;
    t.orders(3, 1);
    tempdir dir;
    run_result r = vexolan_on(dir, t);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, " CENTRAL WAVELENGTH: 437\n BINNING: 1x1\n TOLERANCE:  0.065\n DEGREE: 6\n" + HEAD +
                         "      1         3         0       0.0000\n"
                         "      2         2         0       0.0000\n"
                         "      3         1         0       0.0000\n" +
                         RULE +
                         " TOTAL NUM. LINES:        0\n"
                         " MEAN RMS RESIDUAL PER ORD:       0.0000\n"
                         " MEAN LINES PER ORD:   0.00\n"
                         " MEAN RMS RESIDUAL:               0.0000\n");
}

// The rms of {r, 0} as the report prints it.
std::string printed_rms(double r)
{
    const double dat[2] = {r, 0.0};
    statset st{};
    EXPECT_EQ(stats(dat, nullptr, nullptr, nullptr, nullptr, 2, 0, &st), 1);
    char s[32];
    std::snprintf(s, sizeof s, "%9.4lf", st.rms);
    return s;
}

TEST(Report, ResidualTimesLightSpeedThenDivided)
{
    // A line whose rms with a zero-residual line lands so near a rounding
    // edge of the fourth decimal that dividing first, or scaling the speed of
    // light first, prints another last digit.
    const double ident = 9792.0436, wavec = 9792.1431;
    const double d = wavec - ident;
    ASSERT_EQ(printed_rms(d * 299792458.0 / ident), "2154.0483");
    ASSERT_EQ(printed_rms(d / ident * 299792458.0), "2154.0484");
    ASSERT_EQ(printed_rms(d * (299792458.0 / ident)), "2154.0484");

    ltspec t;
    t.orders(100, 100);
    ltrow line = lt_line(1, 0);
    line.ident = ident;
    line.wavec = wavec;
    ltrow still = lt_line(1, 0);
    still.ident = still.wavec = ident;
    t.rows = {line, still};
    tempdir dir;
    run_result r = vexolan_on(dir, t);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, SOLUTION_1X1 + HEAD + "      1       100         2    2154.0483\n" + RULE +
                         " TOTAL NUM. LINES:        2\n"
                         " MEAN RMS RESIDUAL PER ORD:    2154.0483\n"
                         " MEAN LINES PER ORD:   2.00\n"
                         " MEAN RMS RESIDUAL:            2154.0483\n");
}

TEST(Report, ResidualIsWaveCMinusIdentOverIdent)
{
    // Directly on the record, with wavelengths whose difference is exact.
    linetab ts;
    ts.nlines = 2;
    ts.norder = 1;
    for (darr *a : {&ts.wlf, &ts.wlc, &ts.res, &ts.dis, &ts.o_rms})
        a->reset(darray(2));
    for (iarr *a : {&ts.orr, &ts.sts, &ts.stp, &ts.o_id, &ts.o_n, &ts.o_np})
        a->reset(iarray(2));
    ts.wlc[0] = 4096.0;
    ts.wlf[0] = 4096.5;
    ts.wlc[1] = 4000.0;
    ts.wlf[1] = 3999.96;
    for (int i = 0; i < 2; ++i)
        ts.orr[i] = ts.sts[i] = ts.stp[i] = 1;
    ts.sts[1] = 0;
    UVES_linestat(&ts, "t.fits");
    EXPECT_DOUBLE_EQ(ts.res[0], 0.5 * 299792458.0 / 4096.0);
    EXPECT_EQ(ts.res[1], 0.0);
    EXPECT_EQ(ts.nsel, 1);
    EXPECT_EQ(ts.nfit, 1);
    EXPECT_EQ(ts.o_n[0], 2);
    EXPECT_EQ(ts.o_np[0], 2);
    EXPECT_EQ(ts.norderl, 1);
}

}  // namespace
