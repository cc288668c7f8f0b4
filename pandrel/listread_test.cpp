// The run sequence from outside: what Pandrel takes for a FITS file and for a
// list, the list's line rules, the progress lines of debug mode and the
// reference-frame warnings.
#include "listread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "readtest.h"

namespace {

// These lines are compared as one joined text, so their order in a sum is the order a run must
// print them in. INFO_LIST holds the name in.list, so it fits only a run whose list has that name.
const std::string INFO_LIST = "INFO: Input file in.list read successfully ...\n";
const std::string INFO_READ = "INFO: All FITS files read successfully ...\n";
const std::string INFO_CALS = "INFO: Search for relevant calibration frames conducted successfully ...\n";

// Expected stderr when line n, counted from 1, is refused as a path. The file is given as it stood
// on the command line, not made absolute.
std::string invalid_line(int n, const std::string &file)
{
    return fatal_text("FITS file path invalid on line " + std::to_string(n) + " in file\n\t" + file +
                      ".\n\tYou must use absolute path names - FITS file names must begin with '/'.");
}

// Each test gets a fresh directory. The tests write a file there and then name it without a path,
// so the run has to take place in that directory.
class RunSequence : public testing::Test {
  protected:
    tempdir dir;
    // A blue bias at the time, written under the name; its absolute path.
    std::string bias(const std::string &name, double mjd = 56446.66)
    {
        gen_frame f = gen_default(GEN_BIAS);
        gen_set_time(f, mjd);
        put_frame(f, dir / name);
        return dir / name;
    }
    run_result run(const std::vector<std::string> &args) { return run_pandrel(dir, args); }
    // The first column of each line of the header-info file.
    std::vector<std::string> infofiles(const std::string &name = "Pandrel.info")
    {
        // Lines are kept in file order, so comparing the result also checks the time order of the
        // records. On a line without a blank, find gives npos and the whole line is taken.
        std::vector<std::string> files;
        std::istringstream in(read_file(dir / name));
        for (std::string line; std::getline(in, line);)
            files.push_back(line.substr(0, line.find(' ')));
        return files;
    }
};

TEST_F(RunSequence, EmptyInputAndUnreadableFirstLine)
{
    write_file(dir / "empty.txt", "");
    run_result r = run({"-d", "empty.txt"});
    // Status 1 is also what main returns at a normal end, so the status cannot tell failure from
    // success. The text on stderr does that, here and in the tests below.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal_text("Problem reading file empty.txt on line 1"));
    EXPECT_EQ(r.out, "");
    // A directory opens, but reading it fails.
    std::filesystem::create_directory(dir / "sub");
    r = run({"-d", "sub"});
    EXPECT_EQ(r.err, fatal_text("Problem reading file sub on line 1"));
}

TEST_F(RunSequence, SimpleAndTwoBlanksMakeAFitsFile)
{
    // The first two texts begin with SIMPLE and two blanks, so they go to the header reader, which
    // fails to open them. The second shows that these eight characters are enough, even without a
    // new line. The other three are read as lists, and their first line fails because it does not
    // begin with '/'.
    const struct {
        const char *text;
        std::string err;
    } cases[] = {
        {"SIMPLE  = T\nnot a FITS file\n", fatal_text("UVES_rfitshead(): Cannot open FITS file in.txt")},
        {"SIMPLE  ", fatal_text("UVES_rfitshead(): Cannot open FITS file in.txt")},
        {"SIMPLE = T\n", invalid_line(1, "in.txt")},
        {"SIMPLE\n", invalid_line(1, "in.txt")},
        {"simple  = T\n", invalid_line(1, "in.txt")},
    };
    for (const auto &c : cases) {
        write_file(dir / "in.txt", c.text);
        run_result r = run({"-d", "in.txt"});
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
    }
}

TEST_F(RunSequence, CompressedFileOnlyThroughAList)
{
    const std::string gz = bias("b.fits.gz");
    // A gzip file begins with the bytes 1f 8b. Without this check the test could pass on an
    // uncompressed file and show nothing.
    ASSERT_EQ(read_file(gz).substr(0, 2), "\x1f\x8b");
    run_result r = run({"-d", "b.fits.gz"});
    EXPECT_EQ(r.err, invalid_line(1, "b.fits.gz"));
    // Named directly, the compressed bytes do not begin with SIMPLE, so the file was taken for a
    // list. As a line of a list its content is not tested that way, and the path goes on to the
    // header reader.
    write_file(dir / "in.list", gz + "\n");
    r = run({"-d", "-info", "-redscr", "in.list"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(infofiles(), std::vector<std::string>{"b.fits.gz"});
}

TEST_F(RunSequence, ListLineRules)
{
    const std::string b = bias("b.fits");
    const std::string x126 = "/" + std::string(125, 'x');
    const std::string x127 = "/" + std::string(126, 'x');
    const struct {
        const char *name;
        std::string list, err;
    } cases[] = {
        {"blank line", b + "\n\n" + b + "\n", invalid_line(2, "in.list")},
        {"blank last line", b + "\n" + b + "\n\n", invalid_line(3, "in.list")},
        {"blanks only", b + "\n \t\n", invalid_line(2, "in.list")},
        {"relative path", b + "\n" + b + "\nb.fits\n", invalid_line(3, "in.list")},
        {"leading blank", " " + b + "\n", invalid_line(1, "in.list")},
        {"126 characters are one line", x126 + "\n", fatal_text("UVES_rfitshead(): Cannot open FITS file " + x126)},
        {"127 characters leave the new line", x127 + "\n", invalid_line(2, "in.list")},
        {"the rest of a long line", x127 + "abc.fits\n", invalid_line(2, "in.list")},
        {"a rest that begins with '/'", x127 + "/abc.fits\n", fatal_text("UVES_rfitshead(): Cannot open FITS file " + x127)},
        {"a path that is no file", b + "\n/no/such.fits\n", fatal_text("UVES_rfitshead(): Cannot open FITS file /no/such.fits")},
    };
    for (const auto &c : cases) {
        write_file(dir / "in.list", c.list);
        run_result r = run({"-d", "in.list"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST_F(RunSequence, FirstWordsOfEveryLineAreRecords)
{
    // The later exposure, b2, stands first in the list, so the order found in the info file can
    // come only from the sort.
    const std::string b1 = bias("b1.fits", 56446.61), b2 = bias("b2.fits", 56446.62);
    // Further words, a tab, the same path twice, a last line without new line.
    write_file(dir / "in.list", b2 + "  further words\n" + b1 + "\tx\n" + b2);
    run_result r = run({"-info", "-d", "in.list"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, INFO_LIST + INFO_READ + INFO_CALS);
    // A path listed twice stays two records. Nothing removes duplicates.
    EXPECT_EQ(infofiles(), (std::vector<std::string>{"b1.fits", "b2.fits", "b2.fits"}));
}

TEST_F(RunSequence, SingleFileNamedWithoutSlash)
{
    // The absolute path returned is not used: a file named on the command line may be relative,
    // while a line of a list may not.
    bias("b.fits");
    run_result r = run({"-info", "-d", "b.fits"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // INFO_LIST is missing because no list was read.
    EXPECT_EQ(r.out, INFO_READ + INFO_CALS);
    EXPECT_EQ(infofiles(), std::vector<std::string>{"b.fits"});
}

TEST_F(RunSequence, NameWithBangIsRefused)
{
    // The frame does exist, so the run gets past the access() check on the input name. The refusal
    // comes from faskropen().
    bias("!b.fits");
    run_result r = run({"-d", "!b.fits"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal_text("faskropen(): Cannot open file !b.fits for reading"));
}

TEST_F(RunSequence, DebugModeReportsAndCreatesNoDirectory)
{
    // A science frame gives -list and -macmap an object to work on. With only the bias both would
    // loop over nothing.
    gen_frame sci = gen_default(GEN_SCI);
    put_frame(sci, dir / "s.fits");
    // The / binds tighter than +, so dir / "s.fits" is a whole path before the texts are joined.
    write_file(dir / "in.list", bias("b.fits") + "\n" + dir / "s.fits" + "\n");
    run_result r = run(NOCALS + std::vector<std::string>{"-macmap", "-info", "-list", "-d", "in.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, INFO_LIST + INFO_READ + INFO_CALS +
                         "INFO: Created lists of relevant files for each object successfully ...\n"
                         "INFO: Created map of case-sensitive vs. insensitive object\n\tnames and file indices "
                         "successfully ...\n");
    // The header-info file is written in debug mode too. Only the links and the reduction scripts
    // are left out there.
    EXPECT_EQ(infofiles(), (std::vector<std::string>{"b.fits", "s.fits"}));
    // This looks at the top level of the test directory only, which is where an object directory
    // would appear.
    for (const auto &e : std::filesystem::directory_iterator(dir.path))
        EXPECT_FALSE(e.is_directory()) << e.path();
}

TEST_F(RunSequence, ReferenceFrameWarningsUnlessRedscr)
{
    write_file(dir / "in.list", bias("b.fits") + "\n");
    // The order is ThAr, atmospheric lines, flux standard, the same as that of the warnings below
    // and of the checks in UVES_checkparams.
    const std::vector<std::string> refs = {"/no/thar.tfits", "", "/no/flst.tfits"};
    const std::string warnings =
        warn_text("ThAr laboratory frame\n\t/no/thar.tfits\n\tdoes not exist. Will write reduction preparation "
                  "scripts regardless.") +
        warn_text("Atmospheric line reference frame\n\t\n\tdoes not exist. Will write reduction preparation scripts "
                  "regardless.") +
        warn_text("Flux standard reference frame\n\t/no/flst.tfits\n\tdoes not exist. Will write reduction "
                  "preparation scripts regardless.");
    // The four cases cross the two switches: -d decides only about the progress lines on stdout,
    // -redscr only about the warnings on stderr.
    const struct {
        std::vector<std::string> args;
        std::string err, out;
    } cases[] = {
        {{"-d", "in.list"}, warnings, INFO_LIST + INFO_READ + INFO_CALS},
        {{"in.list"}, warnings, ""},
        {{"-d", "-redscr", "in.list"}, "", INFO_LIST + INFO_READ + INFO_CALS},
        {{"-redscr", "in.list"}, "", ""},
    };
    for (const auto &c : cases) {
        run_result r = run_pandrel(dir, c.args, refs);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    }
}

// With no science record the stages get a count of 0 and have no object to write for. Debug mode
// is off here, so the link and script stages are called as well, and they too must end quietly.
TEST_F(RunSequence, NightWithoutScienceEndsNormally)
{
    write_file(dir / "in.list", bias("b1.fits") + "\n" + bias("b2.fits", 56446.5) + "\n");
    run_result r = run({"-macmap", "-list", "in.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}

TEST(QsortMjd, OrderAndNotANumber)
{
    UVES_head a, b;
    const double nan = std::nan("");
    // A NaN makes every ordered comparison and == false. The result is -1 for (nan, 1) and for (1,
    // nan) alike, so the comparator alone does not say which of the two comes first. The sort test
    // below does.
    const struct {
        double x, y;
        int expect;
    } cases[] = {{2, 1, 1}, {1, 2, -1}, {1, 1, 0}, {nan, 1, -1}, {1, nan, -1}, {nan, nan, -1}};
    for (const auto &c : cases) {
        a.mjd = c.x;
        b.mjd = c.y;
        EXPECT_EQ(qsort_mjd(&a, &b), c.expect) << c.x << " " << c.y;
    }
}

TEST(QsortMjd, SortIsAscendingWithNotANumberFirst)
{
    std::vector<UVES_head> heads(6);
    const double mjds[] = {3, std::nan(""), 1, 2, std::nan(""), 0.5};
    // Forty characters are more than the common std::string implementations keep inside the
    // object, so each name owns heap memory and a bytewise swap of records would show. The letter
    // marks the starting place: 0.5 stood at index 5 and carries 'f', 3 stood at index 0 and
    // carries 'a'.
    for (std::size_t i = 0; i < heads.size(); ++i) {
        heads[i].mjd = mjds[i];
        heads[i].file = std::string(40, static_cast<char>('a' + i)); // moved, not copied byte by byte
    }
    UVES_sortmjd(heads);
    // NaN is not equal to itself, so EXPECT_EQ could not check these two.
    EXPECT_TRUE(std::isnan(heads[0].mjd) && std::isnan(heads[1].mjd));
    EXPECT_EQ(heads[2].mjd, 0.5);
    EXPECT_EQ(heads[2].file, std::string(40, 'f'));
    EXPECT_EQ(heads[5].mjd, 3);
    EXPECT_EQ(heads[5].file, std::string(40, 'a'));
}

} // namespace

namespace {

// A whole generated night, padded headers and image data included, read and
// written to the header-info file with every kind of exposure in it.
TEST(GeneratedNight, EveryKindReadInTimeOrder)
{
    for (const std::vector<std::string> &extra : {std::vector<std::string>{}, {"-pad", "300", "-data", "16", "12"}}) {
        tempdir dir;
        run_spec g;
        g.program = built_program("gennight");
        g.args = std::vector<std::string>{"-seed", "5"} + extra + std::vector<std::string>{"raw"};
        // The generator runs inside the test directory, so its relative argument raw becomes the
        // directory whose night.list is read below.
        g.cwd = dir.path;
        ASSERT_EQ(run_program(g).status, 0);
        run_result r = run_pandrel(dir, {"-info", "-d", "-redscr", "raw/night.list"});
        EXPECT_EQ(r.status, 1);
        // Warnings are allowed here, only a fatal message is not.
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        // The 47 characters end just before "ly". The number depends on the length of the list's
        // name and must change with it.
        EXPECT_EQ(r.out.substr(0, 47), "INFO: Input file raw/night.list read successful");
        std::istringstream info(read_file(dir / "Pandrel.info"));
        std::set<std::string> kinds;
        std::string last, line;
        int n = 0;
        for (; std::getline(info, line); ++n) {
            std::istringstream words(line);
            std::string file, type, catg;
            words >> file >> type >> catg;
            // Calibrations are told apart by type. For a science frame the type is the target's
            // name, which would put a word per target into the set, so the category stands for it.
            kinds.insert(catg == "cal" ? type : catg);
            // The empty start value sorts before any name, so the first line passes.
            EXPECT_LE(last, file); // the archive names sort as their times
            last = file;
        }
        EXPECT_EQ(kinds, (std::set<std::string>{"aqu", "bias", "flat", "fmt", "ord", "sci", "std", "tst", "wav"}));
        const std::string list = read_file(dir / "raw/night.list");
        // One line per new line in the list: no frame was lost or doubled. This counts on the last
        // line of the list ending with a new line too.
        EXPECT_EQ(n, std::count(list.begin(), list.end(), '\n'));
    }
}

} // namespace
