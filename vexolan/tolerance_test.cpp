// Tolerance finding: the target table, the grid, the grid statistics, and
// each decision of modes 1 to 3 on a table built to reach it.
#include "tolerance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "messages.h"
#include "report.h"
#include "testtable.h"

namespace {

TEST(Tolerance, TargetTable)
{
    const struct {
        int biny, chip;
        double cwl, navmin, rmsmax;
    } cases[] = {
        {1, 0, 424.9, 12, 40}, {1, 0, 425, 13, 35}, {1, 1, 699.9, 17, 30}, {1, 1, 700, 15, 35},
        {1, 2, 699, 15, 35},   {1, 2, 860, 12, 40}, {2, 0, 390, 10, 75},   {2, 0, 437, 11, 70},
        {2, 1, 580, 14, 60},   {2, 1, 700, 12, 65}, {2, 2, 600, 13, 55},   {2, 2, 760, 10, 70},
        {3, 0, 346, 9, 110},   {4, 0, 425, 10, 100}, {3, 1, 520, 11, 95},  {0, 1, 860, 10, 100},
        {-1, 2, 437, 12, 90},  {8, 2, 700, 9, 100},
    };
    for (const auto &c : cases) {
        const toltarget t = UVES_toltarget(c.biny, c.chip, c.cwl);
        EXPECT_EQ(t.navmin, c.navmin) << c.biny << " " << c.chip << " " << c.cwl;
        EXPECT_EQ(t.rmsmax, c.rmsmax) << c.biny << " " << c.chip << " " << c.cwl;
    }
}

TEST(Tolerance, GridSize)
{
    const struct {
        double ptol;
        int ngrid;
    } cases[] = {{0.016, 2}, {0.02, 3}, {0.025, 4}, {0.03, 4},  {0.04, 7},
                 {0.045, 7}, {0.05, 9}, {0.06, 10}, {0.07, 13}, {0.1, 19}};
    for (const auto &c : cases)
        EXPECT_EQ(UVES_tolgrid(c.ptol), c.ngrid) << c.ptol;
}

// A record of rows in one order with the given NLinSol, residuals (m/s) and
// residuals in pixels.
struct rec {
    linetab ts;
    explicit rec(const std::vector<ltrow> &rows, int norder = 1)
    {
        const int n = static_cast<int>(rows.size());
        ts.nlines = n;
        ts.norder = norder;
        for (darr *a : {&ts.wlf, &ts.wlc, &ts.dis, &ts.res})
            a->reset(darray(n));
        for (iarr *a : {&ts.sts, &ts.stp})
            a->reset(iarray(n));
        for (int i = 0; i < n; ++i) {
            ts.wlf[i] = rows[i].wavec;
            ts.wlc[i] = rows[i].ident;
            ts.dis[i] = rows[i].pixel;
            ts.sts[i] = rows[i].select;
            ts.stp[i] = rows[i].nlinsol;
            if (ts.sts[i])
                ts.res[i] = (ts.wlf[i] - ts.wlc[i]) * LT_C / ts.wlc[i];
        }
    }
};

TEST(Tolerance, GridStatistics)
{
    // Within 0.01: rows 0 and 2 (NLinSol 2 counts, Select 0 does not matter)
    // and the row whose Pixel is negative (the ratio is signed), not the
    // NLinSol 0 row nor the row at 0.02.
    ltrow negative = lt_line(1, 30, 0.005);
    negative.pixel = -negative.pixel;
    rec r({lt_line(1, 10, 0.005), lt_line(1, 99, 0.005, 0), lt_line(1, 20, 0.01, 2, 0), lt_line(1, 40, 0.02),
           negative},
          2);
    double nav = -1, rms = -1;
    ASSERT_EQ(UVES_tolstat(r.ts, 0.0100001, &nav, &rms), 1);
    // Select 0 leaves the residual of row 2 at 0: rms of {10, 0, 30}, over
    // two orders.
    EXPECT_EQ(nav, 1.5);
    EXPECT_NEAR(rms, std::sqrt(700.0 / 3), 1e-6);
    ASSERT_EQ(UVES_tolstat(r.ts, 0.03, &nav, &rms), 1);
    EXPECT_EQ(nav, 2.0);
}

TEST(Tolerance, GridStatisticsFailures)
{
    set_progname("Vexolan");
    rec r({lt_line(1, 10, 0.02)});
    rec none({});
    const struct {
        const linetab *ts;
        double t;
        std::string err;
    } cases[] = {
        {&r.ts, 0.0, "UVES_tolstat(): Tolerance value entered (=0.000000)\nis invalid"},
        {&r.ts, -0.01, "UVES_tolstat(): Tolerance value entered (=-0.010000)\nis invalid"},
        {&r.ts, 0.01,
         "UVES_tolstat(): No lines can be found with residuals\n\tless than or equal to tolerance entered "
         "(=0.010000)"},
        {&none.ts, 0.5,
         "UVES_tolstat(): No lines can be found with residuals\n\tless than or equal to tolerance entered "
         "(=0.500000)"},
    };
    for (const auto &c : cases) {
        double nav = -1, rms = -1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(UVES_tolstat(*c.ts, c.t, &nav, &rms), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), lt_error(c.err));
        EXPECT_EQ(nav, -1);
        EXPECT_EQ(rms, -1);
    }
}

// n rows at pix pixels with residuals +v, -v, +v, ...
void group(std::vector<ltrow> *rows, int n, double pix, double v, int nlinsol = 1)
{
    for (int i = 0; i < n; ++i)
        rows->push_back(lt_line(1, i % 2 ? -v : v, pix, nlinsol));
}

struct branch {
    const char *what;
    int mode;
    std::string ptol;
    std::vector<std::vector<double>> groups;  // {count, pixels, residual}
    int flag;
    double sug;
};

// Blue chip, BINY 1, 437 nm: navmin 13, rmsmax 35. One order, so the mean
// lines per order is the line count. ptol 0.04: grid 0.010 ... 0.040.
const branch BRANCHES[] = {
    {"1: too few lines", 1, "0.04", {{12, 0.005, 10}}, 0, 0.0},
    {"1: rms limit reached with lines enough", 1, "0.04", {{13, 0.005, 10}, {4, 0.018, 200}}, 1, 0.020},
    {"1: rms limit reached too early", 1, "0.04", {{5, 0.005, 100}, {8, 0.022, 1}}, 1, 0.025},
    {"1: rms limit never reached", 1, "0.04", {{1, 0.005, 0}, {12, 0.027, 10}}, 1, 0.030},
    {"1: lines never enough on the grid", 1, "0.045", {{8, 0.005, 10}, {5, 0.5, 1}}, 1, 0.040},
    {"2: too few lines, no rise", 2, "0.04", {{12, 0.005, 10}}, 1, 0.040},
    {"2: too few lines, one step", 2, "0.04", {{6, 0.005, 10}, {6, 0.035, 10}}, 1, 0.045},
    {"2: too few lines, two steps", 2, "0.04", {{2, 0.005, 10}, {9, 0.035, 10}}, 1, 0.050},
    {"2: too few lines, three steps", 2, "0.04", {{4, 0.005, 10}, {6, 0.035, 10}}, 1, 0.055},
    {"2: rms too high from the first point", 2, "0.04", {{13, 0.005, 100}}, 1, 0.040},
    {"2: rms too high, every grid rms below", 2, "0.045", {{13, 0.005, 10}, {2, 0.5, 500}}, 1, 0.045},
    {"2: rms too high, lines enough below it", 2, "0.04", {{13, 0.005, 10}, {3, 0.012, 300}}, 1, 0.010},
    {"2: rms too high, lines enough later", 2, "0.04", {{5, 0.005, 10}, {3, 0.012, 300}, {5, 0.022, 1}}, 1, 0.025},
    {"2: rms too high, lines never enough", 2, "0.045", {{5, 0.005, 10}, {3, 0.012, 300}, {5, 0.5, 1}}, 1, 0.040},
    {"2: rms fine and room to grow", 2, "0.04", {{13, 0.005, 10}, {2, 0.035, 20}}, 1, 0.045},
    {"2: rms fine, no room to grow", 2, "0.04", {{14, 0.005, 20}, {14, 0.035, 44}}, 1, 0.040},
    {"2: rms fine, falling", 2, "0.04", {{14, 0.005, 20}, {14, 0.035, 1}}, 1, 0.040},
    {"3: lines enough", 3, "0.04", {{13, 0.005, 10}}, 1, 0.040},
    {"3: one step", 3, "0.04", {{6, 0.005, 10}, {6, 0.035, 10}}, 1, 0.045},
    {"3: two steps", 3, "0.04", {{2, 0.005, 10}, {9, 0.035, 10}}, 1, 0.050},
    {"3: three steps", 3, "0.04", {{4, 0.005, 10}, {6, 0.035, 10}}, 1, 0.055},
    {"3: more than three steps", 3, "0.04", {{7, 0.005, 10}, {3, 0.035, 10}}, 0, 0.040},
    {"3: no rise", 3, "0.04", {{12, 0.005, 10}}, 0, 0.040},
};

// The flag and the suggestion, the last two fields of the one decision line.
std::string decision(const run_result &r)
{
    std::istringstream in(r.out);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.size() != 10 || std::count(r.out.begin(), r.out.end(), '\n') != 1 || r.out.back() != '\n')
        return "not one decision line: " + r.out;
    return words[8] + " " + words[9];
}

std::string flagsug(int flag, double sug)
{
    char s[32];
    std::snprintf(s, sizeof s, "%d %.3f", flag, sug);
    return s;
}

ltspec branchtable(const std::vector<std::vector<double>> &groups, const std::string &ptol)
{
    ltspec t;
    t.orders(100, 100);
    t.params({{"degree", "4"}, {"tolerance", ptol}});
    for (const auto &g : groups)
        group(&t.rows, static_cast<int>(g[0]), g[1], g[2]);
    return t;
}

TEST(Tolerance, DecisionBranches)
{
    for (const branch &b : BRANCHES) {
        tempdir dir;
        run_result r = vexolan_on(dir, branchtable(b.groups, b.ptol), {"-tolm", std::to_string(b.mode)});
        EXPECT_EQ(r.status, 1) << b.what;
        EXPECT_EQ(r.err, "") << b.what;
        EXPECT_EQ(decision(r), flagsug(b.flag, b.sug)) << b.what << "\n" << r.out;
    }
}

TEST(Tolerance, WholeLine)
{
    // 13 rows at 0.005 pixel with +10, -10, ...: 7 of +10, 6 of -10, mean
    // 10/13; sum of squares 1300 - 100/13, rms sqrt((1300 - 100/13) / 12)
    // = 10.3775 for the order and for the table.
    tempdir dir;
    ltspec t = branchtable({{13, 0.005, 10}}, "0.04");
    t.set("HIERARCH ESO DET WIN1 BINX", 'i', "2");
    run_result r = vexolan_on(dir, t, {"-tolm", "3"});
    EXPECT_EQ(r.out, "437 1 2  0.040   13  13.00   10.3775   10.3775 1  0.040\n");
    EXPECT_EQ(r.err, "");
}

TEST(Tolerance, GridEndsWhereTruncationSays)
{
    // Lines enough only beyond the grid: mode 1 suggests the last trial tolerance.
    const struct {
        const char *ptol;
        double last;
    } cases[] = {{"0.016", 0.015}, {"0.02", 0.02}, {"0.025", 0.025}, {"0.03", 0.025}, {"0.045", 0.04},
                 {"0.05", 0.05},   {"0.06", 0.055}, {"0.07", 0.07},   {"0.1", 0.1}};
    for (const auto &c : cases) {
        tempdir dir;
        run_result r = vexolan_on(dir, branchtable({{8, 0.005, 10}, {5, 0.5, 1}}, c.ptol), {"-tolm", "1"});
        EXPECT_EQ(decision(r), flagsug(1, c.last)) << c.ptol;
    }
}

TEST(Tolerance, SolutionToleranceTooSmall)
{
    for (const char *ptol : {"0.015", "0.01", "-0.5"}) {
        for (const char *mode : {"1", "2", "3", "5"}) {
            tempdir dir;
            run_result r = vexolan_on(dir, branchtable({{13, 0.005, 10}}, ptol), {"-tolm", mode});
            char want[256];
            std::snprintf(want, sizeof want, "%f", std::strtod(ptol, nullptr));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, lt_fatal(std::string("Tolerance used in polynomial solution (=") + want +
                                      ") in file\n\tt.fits\n\tis less than or too similar to minimum allowed "
                                      "(=0.010000)"))
                << ptol << " mode " << mode;
            EXPECT_EQ(r.out, "");
        }
    }
    // Mode 0 does not look at it.
    tempdir dir;
    run_result r = vexolan_on(dir, branchtable({{13, 0.005, 10}}, "0.015"), {"-verb", "0"});
    EXPECT_EQ(r.out, "437 1 1  0.015   13  13.00   10.3775   10.3775\n");
}

TEST(Tolerance, SolutionToleranceAbsurd)
{
    // 1e7 pixels would be two thousand million trials, each a pass over the
    // table, in three arrays of 16 GB.
    for (const char *ptol : {"1e300", "1e7", "50.01"}) {
        tempdir dir;
        run_result r = vexolan_on(dir, branchtable({{13, 0.005, 10}}, ptol), {"-tolm", "1"});
        EXPECT_EQ(r.status, 1) << ptol;
        EXPECT_EQ(r.out, "") << ptol;
        EXPECT_EQ(r.err, lt_fatal(std::string("Tolerance used in polynomial solution (=") +
                                  (ptol[1] == 'e' ? std::to_string(std::strtod(ptol, nullptr)) : "50.010000") +
                                  ") in file\n\tt.fits\n\tcannot give a grid of trial tolerances"))
            << ptol;
    }
    // Ten thousand trials are still made.
    tempdir dir;
    run_result r = vexolan_on(dir, branchtable({{13, 0.005, 10}}, "50"), {"-tolm", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, 10), "437 1 1 50");
}

TEST(Tolerance, NoLineWithinTheFirstTrial)
{
    const std::string err =
        lt_error("UVES_tolstat(): No lines can be found with residuals\n\tless than or equal to tolerance entered "
                 "(=0.010000)") +
        lt_fatal("Error returned from UVES_tolstat() when\n\tcomputing for tolerance = 0.010000");
    for (const char *mode : {"1", "2", "3", "5"}) {
        for (bool rows : {true, false}) {
            tempdir dir;
            ltspec t = branchtable(rows ? std::vector<std::vector<double>>{{13, 0.012, 10}}
                                        : std::vector<std::vector<double>>{},
                                   "0.04");
            // Rows with NLinSol 0 within the tolerance do not count.
            group(&t.rows, 3, 0.001, 10, 0);
            run_result r = vexolan_on(dir, t, {"-tolm", mode});
            EXPECT_EQ(r.status, 1) << mode;
            EXPECT_EQ(r.err, err) << mode;
            EXPECT_EQ(r.out, "") << mode;
        }
    }
}

TEST(Tolerance, ModesAboveThreePrintNothing)
{
    for (const char *mode : {"4", "5", "17"}) {
        tempdir dir;
        run_result r = vexolan_on(dir, branchtable({{13, 0.005, 10}}, "0.04"), {"-tolm", mode});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
    }
}

// Sample standard deviation, for choosing residuals against rmsmax.
double sdev(const std::vector<double> &v)
{
    double m = 0;
    for (double x : v)
        m += x / static_cast<double>(v.size());
    double s = 0;
    for (double x : v)
        s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

struct setting {
    const char *what;
    std::string path, object, biny;
    double grat1, grat2;
    int navmin;
    double rmsmax;
};

ltspec settingtable(const setting &s)
{
    ltspec t;
    t.orders(100, 100);
    t.params({{"degree", "4"}, {"tolerance", "0.04"}});
    t.set("HIERARCH ESO INS PATH", 's', s.path);
    t.set("OBJECT", 's', s.object);
    t.set("HIERARCH ESO DET WIN1 BINY", 'i', s.biny);
    t.set("HIERARCH ESO INS GRAT1 WLEN", 'd', std::to_string(s.grat1));
    t.set("HIERARCH ESO INS GRAT2 WLEN", 'd', std::to_string(s.grat2));
    return t;
}

TEST(Tolerance, TargetsFromTheTable)
{
    const setting settings[] = {
        {"blue below 425", "BLUE", "LINE_TABLE_BLUE", "1", 424, 564, 12, 40},
        {"blue at 425", "BLUE", "LINE_TABLE_BLUE", "1", 425, 564, 13, 35},
        {"redl below 700", "RED", "LINE_TABLE_REDL", "1", 437, 699, 17, 30},
        {"redl at 700", "RED", "LINE_TABLE_REDL", "1", 437, 700, 15, 35},
        {"redu on a blue wavelength", "BLUE", "REDU", "1", 437, 860, 15, 35},
        {"redu binned 2 above", "RED", "LINE_TABLE_REDU", "2", 437, 760, 10, 70},
        {"blue binned 3", "BLUE", "LINE_TABLE_BLUE", "3", 390, 564, 9, 110},
        {"redl binned 4 at 700", "RED", "LINE_TABLE_REDL", "4", 437, 700, 10, 100},
    };
    for (const setting &s : settings) {
        // Mode 3 without rise over the grid: flag 1 exactly when the lines
        // reach navmin.
        for (int lines : {s.navmin, s.navmin - 1}) {
            ltspec t = settingtable(s);
            group(&t.rows, lines, 0.005, 10);
            tempdir dir;
            run_result r = vexolan_on(dir, t, {"-tolm", "3"});
            EXPECT_EQ(decision(r), flagsug(lines >= s.navmin, 0.04)) << s.what << " lines " << lines;
        }
        // Mode 1 with lines enough at the first trial: it stops there exactly
        // when that rms reaches rmsmax, else at 0.020, where far lines raise it.
        for (double f : {1.03, 0.97}) {
            std::vector<double> unit;
            for (int i = 0; i < s.navmin; ++i)
                unit.push_back(i % 2 ? -1.0 : 1.0);
            ltspec t = settingtable(s);
            group(&t.rows, s.navmin, 0.005, f * s.rmsmax / sdev(unit));
            group(&t.rows, 4, 0.018, 5000);
            tempdir dir;
            run_result r = vexolan_on(dir, t, {"-tolm", "1"});
            EXPECT_EQ(decision(r), flagsug(1, f > 1 ? 0.010 : 0.020)) << s.what << " rms factor " << f;
        }
    }
}

// A Pixel value for which |d| / Pixel is exactly t, found from the same
// expression the mask uses; beyond gives a ratio just above t instead.
double edge_pixel(double d, double t, bool beyond)
{
    double p = std::fabs(d) / t;
    for (int i = 0; i < 8 && std::fabs(d) / p != t; ++i)
        p = std::nextafter(p, std::fabs(d) / p > t ? HUGE_VAL : 0.0);
    EXPECT_EQ(std::fabs(d) / p, t) << d << " " << t;
    if (beyond)
        while (!(std::fabs(d) / p > t))
            p = std::nextafter(p, 0.0);
    return p;
}

TEST(Tolerance, RowExactlyAtTheTrialTolerance)
{
    set_progname("Vexolan");
    // Differences that are exact in binary, one of them negative.
    const struct {
        double ident, wavec;
    } lines[] = {{4096.0, 4096.5}, {5000.0, 4999.75}, {299792458.0 / 65536, 299792458.0 / 65536 + 35.0 / 65536}};
    for (const auto &l : lines) {
        for (int j = 0; j < 7; ++j) {
            const double t = j * 0.005 + 0.01;
            for (bool beyond : {false, true}) {
                ltrow row;
                row.ident = l.ident;
                row.wavec = l.wavec;
                row.pixel = edge_pixel(l.wavec - l.ident, t, beyond);
                rec r({row});
                double nav = -1, rms = -1;
                testing::internal::CaptureStderr();
                const int ok = UVES_tolstat(r.ts, t, &nav, &rms);
                const std::string err = testing::internal::GetCapturedStderr();
                EXPECT_EQ(ok, beyond ? 0 : 1) << l.ident << " t " << t << " beyond " << beyond;
                EXPECT_EQ(nav, beyond ? -1.0 : 1.0) << l.ident << " t " << t;
                EXPECT_EQ(err == "", !beyond) << err;
            }
        }
    }
}

TEST(Tolerance, OnlyRowAtTheFirstTrialToleranceIsEnough)
{
    // The one fitted row lies exactly at 0.010 pixel: the run finds it at the
    // first trial instead of failing there.
    ltspec t = branchtable({}, "0.02");
    ltrow row;
    row.ident = 4096.0;
    row.wavec = 4096.5;
    row.pixel = edge_pixel(0.5, 0.01, false);
    t.rows = {row};
    tempdir dir;
    run_result r = vexolan_on(dir, t, {"-tolm", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // L 1 below 13, nav flat at 1 over the grid: flag 0 and ptol.
    EXPECT_EQ(r.out, "437 1 1  0.020    1   1.00    0.0000    0.0000 0  0.020\n");
}

// The decision on a grid of four points (last index 3, so a rise of 3 is a
// slope of exactly 1), with navmin 13, rmsmax 35 and ptol 0.04. Each case
// sits exactly on one comparison, so that < and <= there give other answers.
struct edgecase {
    const char *what;
    int mode;
    int nfit;  // one order: L is nfit
    double trms;
    double nav[4], rms[4];
    int flag;
    double sug;
};

const double P = 0.04;
double T(int j) { return j * 0.005 + 0.01; }

const edgecase EDGES[] = {
    {"1: L equal to navmin has lines enough", 1, 13, 10, {13, 13, 13, 13}, {10, 20, 30, 40}, 1, T(3)},
    {"1: rms equal to rmsmax is reached", 1, 13, 10, {13, 13, 13, 13}, {10, 35, 50, 60}, 1, T(1)},
    {"1: nav equal to navmin where rms is reached", 1, 13, 10, {13, 13, 14, 15}, {10, 40, 50, 60}, 1, T(1)},
    {"1: nav equal to navmin without rms reached", 1, 13, 10, {12, 13, 14, 15}, {10, 20, 30, 34}, 1, T(1)},
    {"2: L below, slope exactly 0", 2, 12, 10, {12, 12, 12, 12}, {10, 10, 10, 10}, 1, P},
    {"2: L below, L + s equal to navmin", 2, 12, 10, {10, 10.5, 11, 13}, {10, 10, 10, 10}, 1, P + 0.005},
    {"2: L below, 2s + L equal to navmin", 2, 11, 10, {10, 10.5, 11, 13}, {10, 10, 10, 10}, 1, P + 0.01},
    {"2: L equal to navmin is not below", 2, 13, 20, {13, 13, 13, 16}, {10, 10, 10, 10}, 1, P},
    {"2: trms equal to rmsmax is not above", 2, 13, 35, {13, 13, 13, 13}, {10, 40, 50, 60}, 1, P},
    {"2: rms equal to rmsmax is not below", 2, 13, 40, {13, 13, 13, 13}, {10, 35, 50, 60}, 1, T(0)},
    {"2: first rms equal to rmsmax", 2, 13, 40, {13, 13, 13, 13}, {35, 10, 50, 60}, 1, P},
    {"2: nav equal to navmin at the last rms below", 2, 13, 40, {13, 13, 14, 15}, {10, 20, 40, 50}, 1, T(1)},
    {"2: nav equal to navmin after the last rms below", 2, 13, 40, {12, 13, 14, 15}, {10, 40, 50, 60}, 1, T(1)},
    {"2: trms + s equal to rmsmax", 2, 13, 33, {13, 13, 13, 13}, {10, 12, 14, 16}, 1, P + 0.005},
    {"2: rms slope exactly 0", 2, 13, 20, {13, 13, 13, 13}, {10, 10, 10, 10}, 1, P},
    {"3: L equal to navmin", 3, 13, 10, {13, 13, 13, 13}, {10, 10, 10, 10}, 1, P},
    {"3: L + s equal to navmin", 3, 12, 10, {10, 10.5, 11, 13}, {10, 10, 10, 10}, 1, P + 0.005},
    {"3: 2s + L equal to navmin", 3, 11, 10, {10, 10.5, 11, 13}, {10, 10, 10, 10}, 1, P + 0.01},
    {"3: 3s + L equal to navmin", 3, 10, 10, {10, 10.5, 11, 13}, {10, 10, 10, 10}, 1, P + 0.015},
};

TEST(Tolerance, DecisionAtEachEdge)
{
    const double tol[4] = {T(0), T(1), T(2), T(3)};
    for (const edgecase &c : EDGES) {
        linetab ts;
        ts.norder = 1;
        ts.nfit = c.nfit;
        ts.trms = c.trms;
        ts.ptol = P;
        const toldecision d = UVES_toldecide(c.mode, ts, {13, 35}, tol, c.nav, c.rms, 4);
        EXPECT_EQ(d.flag, c.flag) << c.what;
        EXPECT_EQ(d.sug, c.sug) << c.what;
    }
}

TEST(Tolerance, FirstTrialRmsExactlyAtTheLimit)
{
    // Blue, BINY 1, 437 nm: rmsmax 35. With Ident c / 2^16 a shift of
    // v / 2^16 is a residual of exactly v m/s, so six +35, six -35 and one 0
    // have an rms of exactly 35 at the first trial. Far lines raise it at 0.020.
    const double ident = 299792458.0 / 65536;
    ltspec t = branchtable({}, "0.04");
    for (int i = 0; i < 13; ++i) {
        ltrow row;
        row.ident = ident;
        const double v = i == 12 ? 0.0 : i % 2 ? -35.0 : 35.0;
        row.wavec = ident + v / 65536;
        row.pixel = v != 0.0 ? 35.0 / 65536 / 0.005 : 0.03;
        t.rows.push_back(row);
    }
    group(&t.rows, 4, 0.018, 5000);
    tempdir dir;
    run_result r = vexolan_on(dir, t, {"-tolm", "1"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(decision(r), flagsug(1, 0.010)) << r.out;
}

TEST(Tolerance, OrderCountWarningInEveryMode)
{
    // One order; a first (or last) row of Y 2 is of no order but fitted: 14
    // lines, trms over {0, +10, -10, ...} 9.9725, the order's rms 10.3775.
    const std::string warn = "Vexolan: WARNING: Number of orders represented in file\n\tt.fits\n\t(=2) is larger "
                             "than the number considered in the wavelength calibration\n\tprocess (=1). This "
                             "indicates some inconsistency in this file.\n";
    const std::string line = "437 1 1  0.040   14  14.00   10.3775    9.9725 1 ";
    const struct {
        const char *mode;
        bool last;
        std::string out;
    } cases[] = {
        {"1", false, line + " 0.010\n"}, {"2", false, line + " 0.040\n"}, {"3", false, line + " 0.040\n"},
        {"3", true, line + " 0.040\n"},  {"5", false, ""},
    };
    for (const auto &c : cases) {
        ltspec t = branchtable({{13, 0.005, 10}}, "0.04");
        const ltrow stray = lt_line(2, 0);
        if (c.last)
            t.rows.push_back(stray);
        else
            t.rows.insert(t.rows.begin(), stray);
        tempdir dir;
        run_result r = vexolan_on(dir, t, {"-tolm", c.mode});
        EXPECT_EQ(r.status, 1) << c.mode;
        EXPECT_EQ(r.err, warn) << c.mode;
        EXPECT_EQ(r.out, c.out) << c.mode << " last " << c.last;
    }
}

TEST(Tolerance, WarningComesBeforeTheBranchFails)
{
    // The order-count test belongs to the statistics, before the solution's
    // tolerance is looked at; the tolerance check comes before any trial.
    const std::string warn = "Vexolan: WARNING: Number of orders represented in file\n\tt.fits\n\t(=2) is larger "
                             "than the number considered in the wavelength calibration\n\tprocess (=1). This "
                             "indicates some inconsistency in this file.\n";
    const std::string small = lt_fatal("Tolerance used in polynomial solution (=0.015000) in file\n\tt.fits\n\tis "
                                       "less than or too similar to minimum allowed (=0.010000)");
    const struct {
        const char *what;
        bool stray;
        double pix;  // of the fitted rows: beyond 0.010 leaves the first trial empty
        std::string err;
    } cases[] = {
        {"warning, then tolerance too small", true, 0.005, warn + small},
        {"tolerance too small before an empty first trial", false, 0.012, small},
        {"both", true, 0.012, warn + small},
    };
    for (const auto &c : cases) {
        ltspec t = branchtable({{13, c.pix, 10}}, "0.015");
        if (c.stray)
            t.rows.insert(t.rows.begin(), lt_line(2, 10, c.pix));
        tempdir dir;
        run_result r = vexolan_on(dir, t, {"-tolm", "1"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

}  // namespace
