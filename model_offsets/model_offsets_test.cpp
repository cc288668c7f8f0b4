// model_offsets from outside, on the pipeline's own plot file and on plot files
// the tests write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "tempdir.h"

namespace {

// errormsg and nferrormsg ring the bell before the program name, so each expected error text has
// to start with this byte.
const std::string BEL = "\a";

// name is what progname should hold, that is argv[0] after its last slash; usage() writes the text
// to standard error and ends with status 3.
std::string usage_text(const std::string &name)
{
    return "\n" + name +
           ": Read the output from the CPL uves_cal_predict\n\tcommand to determine the offsets of the physical "
           "model.\n"
           "\nUsage: " + name + " [OPTIONS] [INPUT DATA FILE]\n"
           "\nOptions:\n  -h, -help        : Print this message.\n\n";
}

// msg comes without its newline, which vbody adds after the caller's text and which is added here
// in the same place.
std::string fatal(const std::string &msg) { return BEL + "model_offsets: FATAL ERROR: " + msg + "\n"; }

// line is one more than the number of line ends read: 1 for an empty file, 4 after three complete
// lines, and 3 when the third line lacks its end.
std::string no_header(int line, const std::string &file, const std::string &a, const std::string &b)
{
    return fatal("Reached end of file at line " + std::to_string(line) + " in file " + file +
                 ".\n\tWas expecting to find a line containing both the strings\n\t'" + a + "' and '" + b + "'");
}

// The header lines the prediction recipe writes before each inline data block.
std::string header(const char *xlabel, const char *ylabel)
{
    return std::string("set grid; set xlabel '") + xlabel + "'; set ylabel '" + ylabel +
           "';plot '-' t 'Central wavelength:  437.0  nm, slit:  8.0  arcsec, CCD: blue 11.8  C ' w points "
           "pointsize 1;\n";
}

// One data block: the model positions are made up, the differences given.
std::string block(const char *xlabel, const char *ylabel, const std::vector<std::string> &difs,
                  const std::string &end = "e\n")
{
    // An empty end leaves the block open, so that the next text or the end of the file follows the
    // last entry directly.
    std::string s = header(xlabel, ylabel);
    for (std::size_t i = 0; i < difs.size(); ++i)
        s += std::to_string(245.5 + 37.25 * static_cast<double>(i)) + " " + difs[i] + "\n";
    return s + end;
}

// The program needs XMOD with XDIF and YMOD with YDIF. The two mixed blocks between them each
// carry one label of either pair, so a search that matched a single label would stop at the wrong
// header.
std::string plot(const std::vector<std::string> &xdif, const std::vector<std::string> &ydif)
{
    return block("XMOD", "XDIF", xdif) + block("XMOD", "YDIF", ydif) + block("YMOD", "XDIF", xdif) +
           block("YMOD", "YDIF", ydif);
}

std::vector<std::string> lines_of(const std::string &text)
{
    // getline drops the line ends, so a final newline gives no extra empty element, while a last
    // line without one is still kept.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The second column of the block whose header names both labels, read here
// with streams and label tests of its own.
std::vector<double> column(const std::vector<std::string> &lines, const std::string &xlabel,
                           const std::string &ylabel)
{
    // The header must be present in lines, because the loop starts on the line after the one
    // found. It reads up to a line that is exactly "e", or to the end.
    std::vector<double> out;
    const std::string labels = "xlabel '" + xlabel + "'; set ylabel '" + ylabel + "'";
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.find(labels) != std::string::npos; });
    for (++it; it != lines.end() && *it != "e"; ++it) {
        std::istringstream in(*it);
        double mod, dif;
        in >> mod >> dif;
        out.push_back(dif);
    }
    return out;
}

// Takes its own copy, since sorting would disturb the caller's order, and needs at least one
// value. For 1, 2, 3, 4 the index c is 2 and the result is (2 + 3) / 2 = 2.5.
double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t c = v.size() / 2;
    return v.size() % 2 ? v[c] : (v[c - 1] + v[c]) / 2;
}

// Nearest half step with halves going up; below zero, the half step toward zero.
double half_step(double m) { return m >= 0 ? std::floor(2 * m + 0.5) / 2 : -std::floor(-2 * m) / 2; }

// Runs the built program as a separate process and checks its status and both output streams.
// gtest makes a new fixture object for each test, so tests do not share dir; the cases inside one
// test do, and each writes plot.gp again before its run.
class ModelOffsets : public testing::Test {
  protected:
    tempdir dir;
    // An empty cwd stands for the test's own directory, which lets tests pass bare file names.
    // argv0 is separate from the path that is run, because the program takes the name in its
    // messages from argv[0].
    run_result run(std::vector<std::string> args, std::string cwd = "", std::string argv0 = "model_offsets")
    {
        run_spec s;
        s.program = built_program("model_offsets");
        s.argv0 = argv0;
        s.args = std::move(args);
        s.cwd = cwd.empty() ? dir.path : cwd;
        return run_program(s);
    }
    run_result run_on(const std::string &text)
    {
        write_file(dir / "plot.gp", text);
        return run({"plot.gp"});
    }
    // A normal end has status 1, just like a fatal error, so the status alone does not show
    // success: the empty error stream and the exact result line do.
    void expect_result(const run_result &r, const std::string &line, const std::string &what = "")
    {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(r.out, line) << what;
    }
    // Standard output must stay empty, since the result line is printed only after both medians
    // have been found.
    void expect_fatal(const run_result &r, const std::string &err, const std::string &what = "")
    {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, err) << what;
        EXPECT_EQ(r.out, "") << what;
    }
};

TEST_F(ModelOffsets, PipelinePlotFile)
{
    const std::string data = testdata_dir();
    const std::string file = "predict_plot_blue_437.gp";
    const std::vector<std::string> lines = lines_of(read_file(data + "/" + file));
    const std::vector<double> xdif = column(lines, "XMOD", "XDIF");
    const std::vector<double> ydif = column(lines, "YMOD", "YDIF");
    // These are assertions that stop the test, because median_of needs a filled vector. They also
    // keep a header that column matched wrongly from passing as a short but agreeing result.
    ASSERT_GT(xdif.size(), 100u);
    ASSERT_EQ(ydif.size(), xdif.size());
    char want[64];
    std::snprintf(want, sizeof want, "%zu %4.1f %4.1f\n", xdif.size(), half_step(median_of(xdif)),
                  half_step(median_of(ydif)));
    // Run beside the file, so the name stays short wherever the tree lies.
    expect_result(run({file}, data), want);
}

TEST_F(ModelOffsets, HalfStepRounding)
{
    // The expected texts are four characters wide, as %4.1lf prints them. 1.24 gives floor(2.98) /
    // 2 = 1.0 and 1.25 gives floor(3.0) / 2 = 1.5; -1.6 moves toward zero to -1.5, and -0.3
    // becomes a zero without a minus sign.
    const struct {
        const char *median;
        const char *offset;
    } cases[] = {
        {"1.24", " 1.0"}, {"1.25", " 1.5"}, {"1.74", " 1.5"},  {"1.75", " 2.0"},  {"0", " 0.0"},
        {"-1.4", "-1.0"}, {"-1.6", "-1.5"}, {"-0.3", " 0.0"}, {"-0.5", "-0.5"}, {"0.26", " 0.5"},
    };
    for (const auto &c : cases) {
        // The median is the middle value, read from the file as it stands there.
        const std::vector<std::string> difs = {"-7.5", c.median, "9.25"};
        expect_result(run_on(plot(difs, difs)), std::string("3 ") + c.offset + " " + c.offset + "\n", c.median);
    }
}

TEST_F(ModelOffsets, ResultLineOfFiftySevenEntries)
{
    std::vector<std::string> xdif, ydif;
    for (int i = 0; i < 57; ++i) {
        // Spread about medians of 1.6 and -1.2, in no particular order.
        const int k = (i * 23) % 57 - 28;
        xdif.push_back(std::to_string(1.6 + 0.05 * k));
        ydif.push_back(std::to_string(-1.2 - 0.03 * k));
    }
    expect_result(run_on(plot(xdif, ydif)), "57  1.5 -1.0\n");
}

TEST_F(ModelOffsets, EvenCountTakesTheMeanOfTheMiddleTwo)
{
    // Sorted, X is 1, 2, 3, 4: the mean 2.5 is printed, where the lower or upper middle value
    // would give 2.0 or 3.0. For Y the mean is -0.75, which goes toward zero to -0.5.
    expect_result(run_on(plot({"3", "1", "4", "2"}, {"-1", "-0.5", "-1", "-0.5"})), "4  2.5 -0.5\n");
}

TEST_F(ModelOffsets, BlocksInEitherOrder)
{
    // The medians are 1.0 and 2.4, and 2.4 rounds to 2.5, so exchanged blocks would show in the
    // result. In the case with one header for both, the same rows serve as X and as Y, and text
    // after the second number is ignored.
    const std::vector<std::string> xdif = {"0.9", "1.1", "1.0"}, ydif = {"2.2", "2.6", "2.4"};
    const std::string y = block("YMOD", "YDIF", ydif);
    const struct {
        const char *what;
        std::string text;
        const char *want;
    } cases[] = {
        {"Y first", "# predicted positions\n" + y + block("XMOD", "XDIF", xdif), "3  1.0  2.5\n"},
        {"X to the end of the file", y + block("XMOD", "XDIF", xdif, ""), "3  1.0  2.5\n"},
        {"last line without its end", y + block("XMOD", "XDIF", {"0.9", "1.1"}, "") + "0.0 1.0", "3  1.0  2.5\n"},
        {"Y to the end of the file", block("XMOD", "XDIF", xdif) + block("YMOD", "YDIF", ydif, ""),
         "3  1.0  2.5\n"},
        {"labels anywhere, in either order",
         "plot '-' t 'XDIF against XMOD'\n0 0.9\n1 1.1\n2 1.0\nend\nYDIF YMOD\n0 2.2\n1 2.6\n2 2.4\n",
         "3  1.0  2.5\n"},
        {"one header for both", "XMOD XDIF YMOD YDIF\n0 0.9 x\n1 1.1\n2 1.0\ne\n", "3  1.0  1.0\n"},
    };
    for (const auto &c : cases)
        expect_result(run_on(c.text), c.want, c.what);
}

TEST_F(ModelOffsets, FormatErrorsNameTheirLine)
{
    // Lines count from 1 and include headers and comments. An empty line, a single number, a word
    // in the first column and a header inside an open block are all errors, and so is an "e" after
    // a space or tab, because an end line must have it in the first column.
    const std::string x = header("XMOD", "XDIF"), y = header("YMOD", "YDIF");
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"# plot\n" + x + "1 0.5\n\n2 0.6\ne\n" + y + "1 1\n2 2\ne\n", 4},
        {x + "1 0.5\n2\n3 0.6\ne\n" + y + "1 1\n2 2\ne\n", 3},
        {x + "1 0.5\n e\n" + y + "1 1\ne\n", 3},
        {x + "1 0.5\n2 0.6\n" + y + "1 1\n2 2\ne\n", 4},
        {x + "1 0.5\nx 0.6\ne\n", 3},
        {x + "1 0.5\n2 0.6\ne\n" + y + "1 1\n\n", 7},
        {x + "1 0.5\n2 0.6\ne\n" + y + "1 1\n2\ne\n", 7},
        {x + "1 0.5\n2 0.6\ne\n" + y + "1 1\n\te\n", 7},
    };
    for (const auto &c : cases)
        expect_fatal(run_on(c.text), fatal("Incorrect format in line " + std::to_string(c.line) + " of file plot.gp"),
                     c.text);
}

TEST_F(ModelOffsets, EndLineIsAnyLineBeginningWithE)
{
    const std::string x = header("XMOD", "XDIF"), y = header("YMOD", "YDIF");
    expect_result(run_on(x + "1 0.5\n2 0.5\n3 0.5\nend of data\n" + y + "1 1\n2 1\n3 1\ne\n"), "3  0.5  1.0\n");
    // Numbers with an exponent are data, not end lines.
    expect_result(run_on(x + "1e2 5e-1\n2 0.5\ne\n" + y + "1 1\n2 1\neof\n"), "2  0.5  1.0\n");
}

TEST_F(ModelOffsets, HeaderNotFound)
{
    const std::string x = header("XMOD", "XDIF"), y = header("YMOD", "YDIF");
    // The same headers without their newline. A header counts only when its line is complete, so
    // one that ends the file this way is reported as not found.
    const std::string yline = y.substr(0, y.size() - 1), xline = x.substr(0, x.size() - 1);
    const struct {
        std::string text;
        std::string err;
    } cases[] = {
        {"", no_header(1, "plot.gp", "XMOD", "XDIF")},
        {"set grid\n1 2\n3 4\n", no_header(4, "plot.gp", "XMOD", "XDIF")},
        {header("XMOD", "YDIF") + "1 2\ne\n", no_header(4, "plot.gp", "XMOD", "XDIF")},
        // The header as the last line, without its line end.
        {"set grid\n1 2\n" + xline, no_header(3, "plot.gp", "XMOD", "XDIF")},
        {x + "1 2\ne\n", no_header(4, "plot.gp", "YMOD", "YDIF")},
        {x + "1 2\ne\n" + header("YMOD", "XDIF") + "1 2\ne\n" + yline, no_header(7, "plot.gp", "YMOD", "YDIF")},
        // Case counts.
        {x + "1 2\ne\nymod ydif\n1 2\ne\n", no_header(7, "plot.gp", "YMOD", "YDIF")},
    };
    for (const auto &c : cases)
        expect_fatal(run_on(c.text), c.err, c.text);
}

TEST_F(ModelOffsets, MoreOrFewerYEntries)
{
    const std::string x = header("XMOD", "XDIF") + "1 0.5\n2 0.6\n3 0.7\ne\n";
    const std::string y = header("YMOD", "YDIF");
    // The number in brackets is the X count, which is the limit for Y: the fourth Y row triggers
    // the message whether or not an end line follows. Messages are compared byte for byte,
    // spelling included.
    const std::string more = fatal("There appears to be more YMOD/YDIF data entries\n\tthan XMOD/XDIF entires (=3)");
    const struct {
        std::string text;
        std::string err;
    } cases[] = {
        {x + y + "1 1\n2 1\n3 1\n4 1\ne\n", more},
        {x + y + "1 1\n2 1\n3 1\n4 1\n", more},
        // The count is checked before the format of the line after it.
        {x + y + "1 1\n2 1\n3 1\n4 1\nbad\n", more},
        {x + y + "1 1\n2 1\ne\n", fatal("There appears to be fewer YMOD/YDIF data entries\n\t(=2) than XMOD/XDIF "
                                        "entires (=3)")},
        {x + y + "e\n", fatal("There appears to be fewer YMOD/YDIF data entries\n\t(=0) than XMOD/XDIF "
                              "entires (=3)")},
    };
    for (const auto &c : cases)
        expect_fatal(run_on(c.text), c.err, c.text);
    // Exactly as many, up to the end of the file.
    expect_result(run_on(x + y + "1 1\n2 1\n3 1"), "3  0.5  1.0\n");
}

TEST_F(ModelOffsets, EmptyXBlock)
{
    const std::string x = header("XMOD", "XDIF") + "e\n", y = header("YMOD", "YDIF");
    expect_fatal(run_on(x + y + "1 1\ne\n"),
                 fatal("There appears to be more YMOD/YDIF data entries\n\tthan XMOD/XDIF entires (=0)"));
    // With both blocks empty the counts agree and reading succeeds, so the failure comes from
    // median(): its own non-fatal message first, then the fatal one from main. Both lines begin
    // with the bell.
    const std::string zero = BEL + "model_offsets: ERROR: median(): Number of data points passed is zero\n" +
                             fatal("Error determining median value of xdif");
    expect_fatal(run_on(x + y + "e\n"), zero);
    // A header that is the last line, with its line end, opens an empty block.
    expect_fatal(run_on(y + "e\n" + header("XMOD", "XDIF")), zero);
}

TEST_F(ModelOffsets, UsageCases)
{
    // The file must exist for the cases that name it first, because scanargs tests the first name
    // for access before it reaches the help option. Names after the first are not tested, so
    // "nothere" does not prevent the usage text.
    write_file(dir / "plot.gp", plot({"1"}, {"1"}));
    const std::vector<std::vector<std::string>> cases = {
        {}, {"-h"}, {"-help"}, {"plot.gp", "-help"}, {"plot.gp", "nothere", "-h"},
    };
    for (const auto &args : cases) {
        run_result r = run(args);
        EXPECT_EQ(r.status, 3) << testing::PrintToString(args);
        EXPECT_EQ(r.err, usage_text("model_offsets")) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
    }
    // Only the part after the last slash may appear in the text, although the program run is still
    // the built one.
    run_result r = run({"-h"}, "", "./bin/predoffs");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, usage_text("predoffs"));
}

TEST_F(ModelOffsets, CommandLineNames)
{
    const std::string text = plot({"1"}, {"-1"});
    // The longest name accepted has 63 characters, so these lengths lie on either side of the
    // limit. name64 does no harm as a later argument, but is fatal as the first.
    const std::string name63(63, 'p'), name64(64, 'q'), gone64(64, 'g');
    write_file(dir / name63, text);
    write_file(dir / name64, text);
    write_file(dir / "plot.gp", text);
    const std::string want = "1  1.0 -1.0\n";
    expect_result(run({name63}), want);
    expect_result(run({"plot.gp", "nothere", name64}), want);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"nothere"}, fatal("Input file nothere does not exist")},
        {{"-x", "plot.gp"}, fatal("Input file -x does not exist")},
        {{name64}, fatal("Input file name too long: " + name64)},
        // The access test comes first.
        {{gone64}, fatal("Input file " + gone64 + " does not exist")},
    };
    for (const auto &c : cases)
        expect_fatal(run(c.args), c.err, testing::PrintToString(c.args));
}

TEST_F(ModelOffsets, ResultThatCannotBeWritten)
{
    write_file(dir / "plot.gp", plot({"1"}, {"1"}));
    run_spec s;
    s.program = "/bin/sh";
    // The shell is needed for the redirection. Its $0 is the path of the program, and exec
    // replaces the shell, so the status is the program's own. Writes to /dev/full fail for lack of
    // space; the short result line waits in the stream's buffer, so the error appears when
    // outclose flushes it.
    s.args = {"-c", "exec \"$0\" plot.gp > /dev/full", built_program("model_offsets")};
    s.cwd = dir.path;
    run_result r = run_program(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal("Cannot write to file standard output: No space left on device"));
}

} // namespace
