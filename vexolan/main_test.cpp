// Vexolan from outside: its command line, and the pipeline's own line table
// against figures worked out here from the table's columns.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "testtable.h"

namespace {

// The whole help text, compared byte for byte. The program name appears twice in it, so both
// places follow the name the program was started under.
std::string usage_text(const std::string &name)
{
    return "\n" + name +
           ": Read in the wavelength calibration results from the CPL\n\tuves_cal_wavecal command and display some "
           "relevant information\n"
           "\nUsage: " +
           name +
           " [OPTIONS] [INPUT FITS FILE]\n"
           "\nOptions:\n"
           "  -h, -help        : Print this message.\n"
           "  -tolm = 0        : Tolerance-finding mode (0=none, 1=first iteration, 2=second\n"
           "                         3=check).\n"
           "  -verb = 2        : Verbosity level (2=all, 1=some, 0=minimal).\n"
           "\n";
}

// One order, 13 fitted lines: a report and a decision line that show which
// way the run went.
ltspec small()
{
    // 13 lines in one order, 7 at +10 m/s and 6 at -10. The mean is 10/13 = 0.769, the squared
    // deviations sum to 1292.3, and divided by 12 the root is 10.3775. With a single order the
    // mean of the per-order rms equals the total rms, so the number stands twice in the report.
    ltspec t;
    t.orders(100, 100);
    t.params({{"degree", "4"}, {"tolerance", "0.04"}});
    for (int i = 0; i < 13; ++i)
        t.rows.push_back(lt_line(1, i % 2 ? -10 : 10));
    return t;
}
// Wavelength, the two binning factors, tolerance, fitted lines, lines per order (13 / 1), mean
// per-order rms and total rms. Widths and blanks count, as the output is compared as text.
const std::string REPORT0 = "437 1 1  0.040   13  13.00   10.3775   10.3775\n";
// The tolerance modes print the same fields and add two more; in mode 3 the last one is the
// tolerance the table already has.
const std::string DECISION3 = "437 1 1  0.040   13  13.00   10.3775   10.3775 1  0.040\n";

// Usage goes to standard error with status 3, which sets it apart from the status 1 of other runs.
// It is shown for no input file, for an option with a missing or non-numeric value, and for a help
// option anywhere, even behind a file name that does not exist. The arguments are therefore read
// to the end before a file is looked at.
TEST(CommandLine, Usage)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-h"},
        {"-help"},
        {"t.fits", "-h"},
        {"t.fits", "missing.fits", "-help"},
        {"-verb", "two", "t.fits"},
        {"t.fits", "-verb"},
        {"-tolm"},
        {"-tolm", "x1", "t.fits"},
        {"-verb", "1"},
    };
    for (const auto &args : cases) {
        tempdir dir;
        // A good table is present in every case, so the usage text cannot be due to a missing
        // file.
        lt_write(small(), dir / "t.fits");
        run_result r = vexolan(dir, args);
        EXPECT_EQ(r.status, 3) << testing::PrintToString(args);
        EXPECT_EQ(r.err, usage_text("Vexolan")) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
    }
    run_spec s;
    s.program = built_program("Vexolan");
    // The name passed as argv[0] differs from the real program path. The text must show vx, the
    // part after the last slash, and not the name of the executable.
    s.argv0 = "/usr/local/bin/vx";
    s.args = {"-help"};
    run_result r = run_program(s);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, usage_text("vx"));
}

// Options may stand before or after the file, and the first plain word is the input: a second
// name, even of a missing file, and an unknown option behind it are ignored. A mode of -1 acts
// like 0. Mode 3 prints its decision line alone, at verbosity 1 as well as at the default.
TEST(CommandLine, Runs)
{
    // 58 letters and ".fits" make 63 characters, the longest name accepted; one more is refused in
    // InputNameFailures.
    const std::string name63 = std::string(58, 'n') + ".fits";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-tolm", "3", "t.fits"}, DECISION3},
        {{"-verb", "0", "t.fits", "missing.fits"}, REPORT0},
        {{"t.fits", "-verb", "0", "-tolm", "-1"}, REPORT0},
        {{"-tolm", "0", "-verb", "0", "t.fits", "-x"}, REPORT0},
        {{"-verb", "0", name63}, REPORT0},
        {{"t.fits", "-tolm", "3", "-verb", "1"}, DECISION3},
        // The value is read as a number at the start of the word.
        {{"-tolm", "3rd", "t.fits"}, DECISION3},
    };
    ASSERT_EQ(name63.size(), 63u);
    for (const auto &c : cases) {
        tempdir dir;
        lt_write(small(), dir / "t.fits");
        lt_write(small(), dir / name63);
        run_result r = vexolan(dir, c.args);
        // A successful run ends with status 1, the same as a fatal one, so the empty error stream
        // is what shows that it went well.
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "") << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    }
}

TEST(CommandLine, InputNameFailures)
{
    // Two names of 64 characters, one past the limit. The first exists and is called too long; the
    // second does not and is called missing. Existence is thus checked before length.
    const std::string name64 = std::string(59, 'n') + ".fits";
    const std::string missing64 = std::string(59, 'm') + ".fits";
    const struct {
        std::vector<std::string> args;
        std::string msg;
    } cases[] = {
        {{"missing.fits"}, "Input file missing.fits does not exist"},
        {{"-x", "t.fits"}, "Input file -x does not exist"},
        {{"-TOLM", "1", "t.fits"}, "Input file -TOLM does not exist"},
        {{"missing.fits", "t.fits"}, "Input file missing.fits does not exist"},
        {{name64}, "Input file name too long: " + name64},
        {{missing64}, "Input file " + missing64 + " does not exist"},
        {{"."}, "Cannot open input FITS file ."},
    };
    ASSERT_EQ(name64.size(), 64u);
    for (const auto &c : cases) {
        tempdir dir;
        lt_write(small(), dir / "t.fits");
        lt_write(small(), dir / name64);
        run_result r = vexolan(dir, c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, lt_fatal(c.msg)) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
    }
}

// Writing to /dev/full fails for lack of space. Output to a file is buffered, so the error may
// surface only when the buffer is flushed; the program has to check for it at the end and not just
// at each print.
TEST(CommandLine, LostReportIsAnError)
{
    tempdir dir;
    lt_write(small(), dir / "t.fits");
    run_spec s;
    s.program = "/bin/sh";
    // The word after the command string becomes $0 in the shell, which passes the program path
    // without quoting trouble. exec replaces the shell, so the status is Vexolan's own. Only
    // standard output is redirected, and the message still reaches r.err.
    s.args = {"-c", "exec \"$0\" t.fits >/dev/full", built_program("Vexolan")};
    s.cwd = dir.path;
    run_result r = run_program(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, lt_fatal("Cannot write the report to standard output"));
}

// ---- the pipeline's line table ----

const std::string REAL = "linetable_blue_437.fits";

// A copy of a real table with its OBJECT card set to value, in dir.
void copy_with_object(const std::string &file, const tempdir &dir, const std::string &value)
{
    namespace fs = std::filesystem;
    fs::copy_file(testdata_dir() + "/" + file, dir / file);
    // copy_file carries the permissions over, so a copy of read-only test data could not be opened
    // for writing without this.
    fs::permissions(dir / file, fs::perms::owner_write, fs::perm_options::add);
    fitsfile *f = nullptr;
    int status = 0;
    // CFITSIO calls return at once when status already holds an error, so one check after the last
    // call covers them all.
    ffopen(&f, (dir / file).c_str(), READWRITE, &status);
    ffukys(f, "OBJECT", value.c_str(), nullptr, &status);
    ffclos(f, &status);
    // ASSERT_EQ works only in a function returning void, and it leaves this function alone, not
    // the calling test.
    ASSERT_EQ(status, 0) << file;
}

// The tables as the pipeline wrote them: OBJECT is the arc's "LAMP,WAVE" and
// the chip comes from the product category. Each must read exactly as a copy
// whose OBJECT names the chip, in every mode.
TEST(RealTable, ChipFromTheProductCategory)
{
    const struct {
        std::string file, catg;
    } tables[] = {
        {REAL, "LINE_TABLE_BLUE"},
        {"linetable_redl_580.fits", "LINE_TABLE_REDL"},
        {"linetable_redu_580.fits", "LINE_TABLE_REDU"},
    };
    // Verbosity 0 to 3 and tolerance modes 1 to 3, so a chip-dependent choice in any of them would
    // show as a difference between the two runs.
    const std::vector<std::vector<std::string>> modes = {
        {"-verb", "2"}, {"-verb", "1"}, {"-verb", "0"}, {"-verb", "3"},
        {"-tolm", "1"}, {"-tolm", "2"}, {"-tolm", "3"},
    };
    for (const auto &t : tables) {
        tempdir dir;
        // The category text goes into OBJECT, where the chip is found directly; the original has
        // to take the fallback path to reach the same chip.
        copy_with_object(t.file, dir, t.catg);
        // A copy of each entry, not a reference, since the file name is appended to it.
        for (std::vector<std::string> args : modes) {
            const std::string what = t.file + " " + args[0] + " " + args[1];
            args.push_back(t.file);
            // Run where the table lies, by its plain name, without changing it.
            run_spec s;
            s.program = built_program("Vexolan");
            s.argv0 = "Vexolan";
            s.args = args;
            // The program refuses names of 64 characters or more, so a full path to the test data
            // might not be accepted.
            s.cwd = testdata_dir();
            const run_result real = run_program(s);
            const run_result copy = vexolan(dir, args);
            EXPECT_EQ(real.status, 1) << what;
            EXPECT_EQ(real.err, "") << what;
            // Verbosity 3 is the one mode that prints nothing. In the others the output must not
            // be empty, or the comparison below could pass on two empty strings.
            EXPECT_EQ(real.out.empty(), args[1] == "3" && args[0] == "-verb") << what;
            EXPECT_EQ(real.status, copy.status) << what;
            EXPECT_EQ(real.err, copy.err) << what;
            EXPECT_EQ(real.out, copy.out) << what;
        }
    }
}

// The columns the figures need, read here with CFITSIO.
struct realcols {
    std::vector<int> y, select, nlinsol;
    std::vector<double> ident, wavec, pixel;
    // The pipeline's own count of fitted lines from the header, held against the count made from
    // the columns.
    int qc_nlinsol = 0;
};

// type has to fit T, TINT with int and TDOUBLE with double, since CFITSIO writes through an
// untyped pointer. The result goes out through v because ASSERT_EQ needs a function returning
// void.
template <typename T> void readcol(fitsfile *f, const char *name, int type, std::vector<T> *v, long nrows)
{
    int status = 0, col = 0, anynul = 0;
    ffgcno(f, CASEINSEN, const_cast<char *>(name), &col, &status);
    v->assign(nrows, T{});
    T nul{};
    ffgcv(f, type, col, 1, 1, nrows, &nul, v->data(), &anynul, &status);
    ASSERT_EQ(status, 0) << name;
}

realcols read_real(const std::string &path)
{
    realcols rc;
    fitsfile *f = nullptr;
    int status = 0, type = 0;
    long nrows = 0;
    ffopen(&f, path.c_str(), READONLY, &status);
    // The QC card is read while the file is still at the primary header; after the move to HDU 5
    // the lookup would search the table's header instead.
    ffgky(f, TINT, "HIERARCH ESO QC NLINSOL", &rc.qc_nlinsol, nullptr, &status);
    ffmahd(f, 5, &type, &status);
    ffgnrw(f, &nrows, &status);
    EXPECT_EQ(status, 0);
    readcol(f, "Y", TINT, &rc.y, nrows);
    readcol(f, "Select", TINT, &rc.select, nrows);
    readcol(f, "NLinSol", TINT, &rc.nlinsol, nrows);
    readcol(f, "Ident", TDOUBLE, &rc.ident, nrows);
    readcol(f, "WaveC", TDOUBLE, &rc.wavec, nrows);
    readcol(f, "Pixel", TDOUBLE, &rc.pixel, nrows);
    ffclos(f, &status);
    return rc;
}

// Standard deviation with n - 1 in the divisor. Fewer than two values give 0, which avoids a
// division by zero: {10, -10} gives the root of 200 / 1, or 14.14, while {10} gives 0.
double sample_sd(const std::vector<double> &v)
{
    if (v.size() < 2)
        return 0.0;
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    double ss = 0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

// What the report must say, from the columns: 31 orders, 124 down to 94.
struct figures {
    // res has one entry per table row, while lines and orms have one per relative order, with
    // order r at index r - 1.
    std::vector<double> res;
    std::vector<int> lines;
    std::vector<double> orms;
    int nfit = 0;
    double trms = 0, mrms = 0;
};

// Computes the expected figures from the columns, independently of the program's code. Three row
// selections must be kept apart: nfit wants Select and NLinSol both nonzero, the line count of an
// order wants NLinSol nonzero, and the rms values take only rows with NLinSol exactly 1.
figures work_out(const realcols &rc)
{
    figures f;
    const std::size_t n = rc.y.size();
    std::vector<double> used;
    for (std::size_t i = 0; i < n; ++i) {
        // The wavelength error as a velocity in m/s: fitted 400.00002 against catalogue 400 is
        // 5e-8 of the speed of light, about 15 m/s. Rows not selected get 0, and such a row still
        // enters the rms if its NLinSol is 1.
        f.res.push_back(rc.select[i] ? (rc.wavec[i] - rc.ident[i]) * 299792458.0 / rc.ident[i] : 0.0);
        f.nfit += rc.select[i] && rc.nlinsol[i];
        if (rc.nlinsol[i] == 1)
            used.push_back(f.res[i]);
    }
    f.trms = sample_sd(used);
    int present = 0;
    double sum = 0;
    for (int r = 1; r <= 31; ++r) {
        auto first = std::find(rc.y.begin(), rc.y.end(), r);
        std::vector<double> v;
        int lines = 0;
        if (first != rc.y.end()) {
            ++present;
            // Follows the first unbroken run of rows of this order. Rows of the same order after a
            // gap would not be counted, so the table is taken as grouped by order.
            for (std::size_t i = first - rc.y.begin(); i < n && rc.y[i] == r; ++i) {
                lines += rc.nlinsol[i] != 0;
                if (rc.nlinsol[i] == 1)
                    v.push_back(f.res[i]);
            }
        }
        f.lines.push_back(lines);
        f.orms.push_back(lines ? sample_sd(v) : 0.0);
        sum += f.orms.back();
    }
    // Divides by the orders that have at least one row, not by 31. An order with rows but no
    // fitted line adds 0 to the sum and still counts in the divisor.
    f.mrms = present ? sum / present : 0.0;
    return f;
}

// Declared apart from the definition to carry the attribute, which lets the compiler check the
// arguments against the format string.
std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    // Text beyond 511 characters would be cut, so long tables are put together from one call per
    // row.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Gives each test its own copy of the blue table, with the columns and expected figures already
// worked out from that same copy.
class RealTableCopy : public testing::Test {
  protected:
    tempdir dir;
    realcols rc;
    figures fig;
    void SetUp() override
    {
        // A failed assertion inside copy_with_object returns from that function only. The wrapper
        // stops SetUp too, before a missing or half-changed file is read.
        ASSERT_NO_FATAL_FAILURE(copy_with_object(REAL, dir, "LINE_TABLE_BLUE"));
        rc = read_real(dir / REAL);
        fig = work_out(rc);
    }
    run_result run(std::vector<std::string> args)
    {
        args.push_back(REAL);
        return vexolan(dir, args);
    }
};

TEST_F(RealTableCopy, ReportAtEachVerbosity)
{
    // A check of the columns against the pipeline's own count.
    ASSERT_EQ(fig.nfit, rc.qc_nlinsol);
    // Here the divisor is the full range of 31 orders, unlike in the mean rms, which counts only
    // orders with rows.
    const double lpo = fig.nfit / 31.0;
    const std::string solution = " CENTRAL WAVELENGTH: 437\n BINNING: 1x1\n TOLERANCE:  0.065\n DEGREE: 6\n";
    std::string table = " SEQ.NO  SPECTRAL  NO.LINES     STD.DEV.\n          ORDER                   M/S\n ------  "
                        "--------  --------    ---------\n";
    // Orders run downwards, so row i shows 124 - i: the first is 124 and the last, i = 30, is 94.
    for (int i = 0; i < 31; ++i)
        table += fmt("     %2d       %3d       %3d    %9.4lf\n", i + 1, 124 - i, fig.lines[i], fig.orms[i]);
    table += " ---------------------------------------\n";
    const std::string totals = fmt(" TOTAL NUM. LINES:     %4d\n MEAN RMS RESIDUAL PER ORD:    %9.4lf\n MEAN LINES PER "
                                   "ORD: %6.2lf\n MEAN RMS RESIDUAL:            %9.4lf\n",
                                   fig.nfit, fig.mrms, lpo, fig.trms);
    // Verbosity 1 leaves out just the per-order table, 0 puts the figures on one line, and 3
    // prints nothing.
    const struct {
        const char *verb;
        std::string out;
    } cases[] = {
        {"2", solution + table + totals},
        {"1", solution + totals},
        {"0", fmt("437 1 1  0.065 %4d %6.2lf %9.4lf %9.4lf\n", fig.nfit, lpo, fig.mrms, fig.trms)},
        {"3", ""},
    };
    for (const auto &c : cases) {
        run_result r = run({"-verb", c.verb});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "") << c.verb;
        EXPECT_EQ(r.out, c.out) << c.verb;
    }
}

// Trial tolerances and their statistics, from the columns.
struct trial {
    // The tolerance in pixels, the average number of lines per order within it, and their rms in
    // m/s.
    double tol, nav, rms;
};

std::vector<trial> grid(const realcols &rc, const figures &fig, double ptol)
{
    std::vector<trial> g;
    // Trials run from 0.010 to the table's tolerance in steps of 0.005. For 0.065 the quotient is
    // 11, plus one for the start, so 12. The cast cuts off fractions, and a quotient rounded just
    // below 11 would lose the last trial; the caller asserts the size for that reason.
    const int ngrid = static_cast<int>((ptol - 0.01) / 0.005) + 1;
    for (int j = 0; j < ngrid; ++j) {
        const double t = 0.01 + 0.005 * j;
        std::vector<double> v;
        // Pixel holds the size of one pixel in wavelength units, so the division turns the error
        // into pixels. The test is cumulative: a line within 0.010 is also in every wider trial.
        // Any nonzero NLinSol counts here, not only 1.
        for (std::size_t i = 0; i < rc.y.size(); ++i)
            if (rc.nlinsol[i] && std::fabs(rc.wavec[i] - rc.ident[i]) / rc.pixel[i] <= t)
                v.push_back(fig.res[i]);
        g.push_back({t, v.size() / 31.0, sample_sd(v)});
    }
    return g;
}

TEST_F(RealTableCopy, ToleranceModes)
{
    // Table tolerance, the lines wanted per order and the rms limit in m/s. N and R hold for this
    // setting only; another table would need its own values.
    const double P = 0.065, N = 13, R = 35;  // blue, BINY 1, 437 nm
    const std::vector<trial> g = grid(rc, fig, P);
    ASSERT_EQ(g.size(), 12u);
    const double L = fig.nfit / 31.0;
    ASSERT_GE(L, N);  // the table has lines enough: the upper branches apply
    ASSERT_LE(fig.trms, R);

    // Mode 1: the first trial with rms at the limit, if it has lines enough;
    // else the first with lines enough.
    auto rmsfull = std::find_if(g.begin(), g.end(), [&](const trial &t) { return t.rms >= R; });
    auto navfull = std::find_if(g.begin(), g.end(), [&](const trial &t) { return t.nav >= N; });
    // If no trial has enough lines either, the widest trial is taken. The check on rmsfull against
    // end() has to come first, since end() must not be dereferenced.
    double s1 = rmsfull != g.end() && rmsfull->nav >= N ? rmsfull->tol
                : navfull != g.end()                    ? navfull->tol
                                                        : g.back().tol;
    // Mode 2 with rms within the limit: one step up when the rms rise over
    // the grid still leaves room.
    const double rise = (g.back().rms - g.front().rms) / (g.size() - 1);
    const double s2 = rise > 0 && fig.trms + rise <= R ? P + 0.005 : P;

    // The fields common to the three modes, which are those of the verbosity 0 line without its
    // line break.
    const std::string head = fmt("437 1 1  0.065 %4d %6.2lf %9.4lf %9.4lf", fig.nfit, L, fig.mrms, fig.trms);
    const struct {
        const char *mode;
        std::string out;
    } cases[] = {
        {"1", head + fmt(" 1 %6.3lf\n", s1)},
        {"2", head + fmt(" 1 %6.3lf\n", s2)},
        {"3", head + fmt(" 1 %6.3lf\n", P)},
    };
    for (const auto &c : cases) {
        run_result r = run({"-tolm", c.mode});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "") << c.mode;
        EXPECT_EQ(r.out, c.out) << c.mode;
    }
}

}  // namespace
