// Object-level scripts, Makefiles, the per-exposure headers and the rules
// that leave a script without a body or without standard stars.
#include "redscr.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "redscr_fixture.h"

namespace {

using namespace redscr_fixture;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Turns a tolerance into text with three decimals, so that a computed value is compared with
// "0.195" without regard to its last binary digits.
std::string f3(double x)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.3lf", x);
    return buf;
}

// The rows sit on both sides of each step. Blue tolerances change between 424 and 425, the line
// limits between 419 and 420 and between 359 and 360, and the degree between 380 and 381. The red
// degrees change between 699 and 700, and the upper one again between 779 and 780.
TEST(RedscrValues, Thresholds)
{
    const struct {
        const char *setting;
        bool blue;
        int biny;
        // Unbinned, wav1 is three times tol and wav2 equals it: 0.065 gives 0.195 and 0.065. From
        // BINY 2 on, tol is larger and the factors are 1.5 and 0.5: 0.100 gives 0.150 and 0.050.
        const char *tol, *wav1, *wav2;
        // Blue rows fill degree and the line limits, red rows ldegree and udegree; the fields of
        // the other arm must stay 0. A binned blue exposure has no line limits either, as the two
        // rows for 390 show.
        int lnbordi, unbordi, degree, minlines, maxlines, ldegree, udegree;
    } cases[] = {
        {"425", true, 1, "0.065", "0.195", "0.065", 0, 0, 6, 0, 0, 0, 0},
        {"424", true, 1, "0.075", "0.225", "0.075", 0, 0, 6, 0, 0, 0, 0},
        {"420", true, 1, "0.075", "0.225", "0.075", 0, 0, 6, 0, 0, 0, 0},
        {"419", true, 1, "0.075", "0.225", "0.075", 0, 0, 6, 3500, 5000, 0, 0},
        {"400", true, 1, "0.075", "0.225", "0.075", 0, 0, 6, 3500, 5000, 0, 0},
        {"399", true, 1, "0.075", "0.225", "0.075", 39, 0, 6, 3500, 5000, 0, 0},
        {"381", true, 1, "0.075", "0.225", "0.075", 39, 0, 6, 3500, 5000, 0, 0},
        {"380", true, 1, "0.075", "0.225", "0.075", 39, 0, 5, 3500, 5000, 0, 0},
        {"360", true, 1, "0.075", "0.225", "0.075", 39, 0, 5, 3500, 5000, 0, 0},
        {"359", true, 1, "0.075", "0.225", "0.075", 39, 0, 5, 0, 0, 0, 0},
        {"390", true, 1, "0.075", "0.225", "0.075", 39, 0, 6, 3500, 5000, 0, 0},
        {"390", true, 2, "0.120", "0.180", "0.060", 39, 0, 6, 0, 0, 0, 0},
        {"437", true, 1, "0.065", "0.195", "0.065", 36, 0, 6, 0, 0, 0, 0},
        {"437", true, 2, "0.100", "0.150", "0.050", 36, 0, 6, 0, 0, 0, 0},
        {"437", true, 3, "0.100", "0.150", "0.050", 36, 0, 6, 0, 0, 0, 0},
        {"437", true, 4, "0.100", "0.150", "0.050", 36, 0, 6, 0, 0, 0, 0},
        {"437.0", true, 1, "0.065", "0.195", "0.065", 0, 0, 6, 0, 0, 0, 0}, // the text is matched whole
        {"520", false, 1, "0.065", "0.195", "0.065", 30, 0, 0, 0, 0, 6, 6},
        {"564", false, 1, "0.065", "0.195", "0.065", 27, 19, 0, 0, 0, 6, 6},
        {"600", false, 1, "0.065", "0.195", "0.065", 0, 0, 0, 0, 0, 6, 6},
        {"699", false, 1, "0.065", "0.195", "0.065", 0, 0, 0, 0, 0, 6, 6},
        {"700", false, 1, "0.065", "0.195", "0.065", 0, 0, 0, 0, 0, 5, 5},
        {"750", false, 1, "0.065", "0.195", "0.065", 30, 0, 0, 0, 0, 5, 5},
        {"760", false, 1, "0.065", "0.195", "0.065", 0, 0, 0, 0, 0, 5, 5},
        {"779", false, 1, "0.065", "0.195", "0.065", 0, 0, 0, 0, 0, 5, 5},
        {"780", false, 1, "0.065", "0.195", "0.065", 0, 0, 0, 0, 0, 5, 4},
        {"860", false, 1, "0.065", "0.195", "0.065", 0, 10, 0, 0, 0, 5, 4},
        {"860", false, 2, "0.100", "0.150", "0.050", 0, 10, 0, 0, 0, 5, 4},
        // A BINY below 1 is taken as 1 for the CPL tolerances too.
        {"437", true, 0, "0.065", "0.195", "0.065", 36, 0, 6, 0, 0, 0, 0},
        {"437", true, -1, "0.065", "0.195", "0.065", 36, 0, 6, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // UVES_redderive() works on a partly filled record: setting and blue are its input and
        // have to be set first, the rest is what the test reads back.
        UVES_redvals v;
        v.setting = c.setting;
        v.blue = c.blue;
        double w = 0;
        // The number comes from the same text, so "437" and "437.0" give equal wavelengths and
        // differ only in the string. That alone takes lnbordi from 36 to 0.
        std::sscanf(c.setting, "%lf", &w);
        UVES_redderive(v, w, c.biny);
        const std::string where = std::string(c.setting) + " BINY " + std::to_string(c.biny);
        EXPECT_EQ(f3(v.tolerance), c.tol) << where;
        EXPECT_EQ(f3(v.wav1tol), c.wav1) << where;
        EXPECT_EQ(f3(v.wav2tol), c.wav2) << where;
        EXPECT_EQ(v.lnbordi, c.lnbordi) << where;
        EXPECT_EQ(v.unbordi, c.unbordi) << where;
        EXPECT_EQ(v.degree, c.degree) << where;
        EXPECT_EQ(v.minlines, c.minlines) << where;
        EXPECT_EQ(v.maxlines, c.maxlines) << where;
        EXPECT_EQ(v.ldegree, c.ldegree) << where;
        EXPECT_EQ(v.udegree, c.udegree) << where;
    }
}

TEST(RedscrValues, NamingValues)
{
    set_progname("Pandrel");
    // Sequence number 2 and binning 2 by 1 come back below as "02" and "2x1".
    UVES_scihead s = science("hd1", "437", 2, "blue", 2, 1);
    // Standards are asked for here, yet stdon must stay false, since it also needs a standard star
    // in the header.
    const UVES_redvals v = UVES_rednames(s, 1);
    EXPECT_EQ(v.directory, "hd1");
    EXPECT_EQ(v.number, "02");
    EXPECT_EQ(v.infix, "_437_02_");
    EXPECT_EQ(v.stem, "437_02");
    EXPECT_EQ(v.binning, "2x1");
    EXPECT_TRUE(v.blue);
    EXPECT_FALSE(v.stdon); // no standard star chosen
    // The number is padded to two digits but not cut to two: 2 gives "02" and 100 stays "100".
    s.seqno = 100;
    EXPECT_EQ(UVES_rednames(s, 0).stem, "437_100");
    s.arm = "Blue"; // only the exact text is the blue arm
    EXPECT_FALSE(UVES_rednames(s, 0).blue);
}

// Letters, digits and the marks . _ + - pass bare; a slash or a byte outside ASCII already brings
// quotes. A single quote cannot stand inside single quotes, so it closes them, adds \' and opens
// them again. The make column differs only in the dollar sign, which is doubled because make
// expands the recipe before the shell sees it. An empty value stays empty and so gives no word.
TEST(RedscrShell, QuotingTable)
{
    const struct {
        const char *value, *shell, *make;
    } cases[] = {
        {"hd1", "hd1", "hd1"},
        {"hds12345ma", "hds12345ma", "hds12345ma"},
        {"A.b_c+d-e9", "A.b_c+d-e9", "A.b_c+d-e9"},
        {"", "", ""},
        {"a;b", "'a;b'", "'a;b'"},
        {"a'b", "'a'\\''b'", "'a'\\''b'"},
        {"'", "''\\'''", "''\\'''"},
        {"a b", "'a b'", "'a b'"},
        {"*?[x]", "'*?[x]'", "'*?[x]'"},
        {"`id`", "'`id`'", "'`id`'"},
        {"$(id)", "'$(id)'", "'$$(id)'"},
        {"a|b&c>d<e", "'a|b&c>d<e'", "'a|b&c>d<e'"},
        {"~x", "'~x'", "'~x'"},
        {"#x", "'#x'", "'#x'"},
        {"a\\b", "'a\\b'", "'a\\b'"},
        {"a\"b", "'a\"b'", "'a\"b'"},
        {"a/b", "'a/b'", "'a/b'"},
        {"\xc3\xa9", "'\xc3\xa9'", "'\xc3\xa9'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UVES_shquote(c.value), c.shell) << c.value;
        EXPECT_EQ(UVES_makequote(c.value), c.make) << c.value;
    }
}

// Checks the quoting against a real shell, where the table above compares text only.
TEST(RedscrShell, QuotedValueIsOneLiteralWordToTheShell)
{
    for (const char *value : {"a;b", "a'b", "''", "*?", "`touch pwned`", "$(touch pwned)", "a|b&c", "~", "!x", "a b"}) {
        tempdir d;
        run_spec s;
        s.program = "/bin/sh";
        // printf repeats its format for each further argument, so "a b" without quotes would print
        // [a][b] in place of [a b].
        s.args = {"-c", "printf '[%s]' " + UVES_shquote(value)};
        s.cwd = d.path;
        const run_result r = run_program(s);
        EXPECT_EQ(r.status, 0) << value;
        EXPECT_EQ(r.out, std::string("[") + value + "]");
        // A command substitution that ran would leave the file pwned in this otherwise empty
        // directory.
        EXPECT_EQ(entries(d.path), std::vector<std::string>{}) << value;
    }
}

// Recipe lines must start with a tab. The pattern reduce_*_*_*.sof takes reduce_437_01_ord.sof,
// while the scripts, such as reduce_437_01.cpl, match none of the patterns and are kept.
const std::string MAKE_REDUN =
    "redun:\n\t/bin/rm -f gnuplot* reduce_*_*_*.sof *_blue* *_red[lu]*\n\t/bin/rm -f *~ *.bdf *.tbl *.tfits *.cat "
    "*.ascii *.fmt *.KEY *.plt *.lst disp_res*.dat *free*.dat resolution*.dat middummclear.prg dat.dat\n\n";
// Starts with the same two commands as redun and goes on to the linked reference files and the
// products. The grep -v spares the info_ files when the other .dat files are removed.
const std::string MAKE_CLEAN =
    "clean:\n\t/bin/rm -f gnuplot* reduce_*_*_*.sof *_blue* *_red[lu]*\n\t/bin/rm -f *~ *.bdf *.tbl *.tfits *.cat "
    "*.ascii *.fmt *.KEY *.plt *.lst disp_res*.dat *free*.dat resolution*.dat middummclear.prg dat.dat\n\t/bin/rm -f "
    "atmoexan.fits thargood.fits flxstd.fits\n\t/bin/rm -f *.ps *fxb*.fits err*.fits thar*sci*.fits thar*sky*.fits "
    "wpol*.fits `ls *.dat | grep -v \"info_\"`\n\n";

// One exposure without standards gives the smallest full set of object files, and their text is
// compared whole.
TEST(RedscrObject, PreparationScriptsAndMakefile)
{
    scriptdir d;
    ASSERT_EQ(write_scripts({science("hd1", "437")}, 0), 1);
    // In MIDAS a leading $ hands the line to the operating system. The CPL script below has the
    // same three links without it and none of the MIDAS commands that follow.
    EXPECT_EQ(read_file("hd1/reduce_prep.prg"), "!!! hd1/reduce_prep.prg: MIDAS Reduction Preparation by Pandrel\n"
                                                "!!! Block 00\n"
                                                "$ln -s /ref/thargood_3.tfits thargood.fits\n"
                                                "$ln -s /ref/atmoexan.tfits atmoexan.fits\n"
                                                "$ln -s /ref/flxstd.tfits flxstd.fits\n"
                                                "indisk/fits thargood.fits thar.tbl\n"
                                                "!!! Block 01\n"
                                                "create/icat images.cat *.fits\n"
                                                "split/uves images.cat\n");
    EXPECT_EQ(read_file("hd1/reduce_prep.cpl"), "# hd1/reduce_prep.cpl: CPL Reduction Preparation by Pandrel\n"
                                                "ln -s /ref/thargood_3.tfits thargood.fits\n"
                                                "ln -s /ref/atmoexan.tfits atmoexan.fits\n"
                                                "ln -s /ref/flxstd.tfits flxstd.fits\n");
    // These lengths check the expected texts themselves, so a slip in the long literals shows up
    // separately from a change in the Makefile that is written.
    EXPECT_EQ(MAKE_REDUN.size(), 204u);
    EXPECT_EQ(MAKE_CLEAN.size(), 364u);
    EXPECT_EQ(read_file("hd1/Makefile"),
              MAKE_REDUN + MAKE_CLEAN +
                  "tardir:\n\tgtar -zcf ../hd1.tar.gz ../hd1/*.fits ../hd1/vexolan_*.dat ../hd1/info_*.dat "
                  "../hd1/phmod_*.ps ../hd1/resol_*.ps ../hd1/reduce_*.prg ../hd1/reduce_*.cpl ../hd1/reduce_*.sof "
                  "../hd1/esorex_*.log ../hd1/Makefile\n");
    // Five files belong to the object and two to its one exposure.
    EXPECT_EQ(entries("hd1"), (std::vector<std::string>{"Makefile", "reduce_437_01.cpl", "reduce_437_01.prg",
                                                         "reduce_master.cpl", "reduce_master.prg", "reduce_prep.cpl",
                                                         "reduce_prep.prg"}));
}

// The headers carry the last part of the program's path, so /opt/uves/bin/MyPandrel appears as
// MyPandrel.
TEST(RedscrObject, HeadersNameTheProgramAsStarted)
{
    scriptdir d;
    // The name goes into the files as they are written, so it has to be set before
    // write_scripts().
    set_progname("/opt/uves/bin/MyPandrel");
    write_scripts({science("hd1", "437")}, 0);
    const struct {
        const char *file, *first;
    } cases[] = {
        {"hd1/reduce_prep.prg", "!!! hd1/reduce_prep.prg: MIDAS Reduction Preparation by MyPandrel"},
        {"hd1/reduce_prep.cpl", "# hd1/reduce_prep.cpl: CPL Reduction Preparation by MyPandrel"},
        {"hd1/reduce_master.prg", "!!! hd1/reduce_master.prg: MIDAS Reduction Master by MyPandrel"},
        {"hd1/reduce_master.cpl", "# hd1/reduce_master.cpl: CPL Reduction Master by MyPandrel"},
        {"hd1/reduce_437_01.prg", "!!! hd1/reduce_437_01.prg: MIDAS Reduction Script by MyPandrel"},
        {"hd1/reduce_437_01.cpl", "# hd1/reduce_437_01.cpl: CPL Reduction Script by MyPandrel"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lines_of(read_file(c.file)).at(0), c.first);
}

// The preparation script comes first, because it makes the links to the reference files; the
// exposures then follow in the order of their records.
TEST(RedscrObject, MasterScriptsNameEveryExposureOfTheObjectInTimeOrder)
{
    scriptdir d;
    write_scripts({science("hd1", "437"), science("hd1", "564", 1, "red")}, 0);
    EXPECT_EQ(read_file("hd1/reduce_master.prg"), "!!! hd1/reduce_master.prg: MIDAS Reduction Master by Pandrel\n"
                                                  "@@ reduce_prep.prg\n"
                                                  "@@ reduce_437_01.prg\n"
                                                  "@@ reduce_564_01.prg\n");
    EXPECT_EQ(read_file("hd1/reduce_master.cpl"), "# hd1/reduce_master.cpl: CPL Reduction Master by Pandrel\n"
                                                  "source reduce_prep.cpl\n"
                                                  "source reduce_437_01.cpl\n"
                                                  "source reduce_564_01.cpl\n");
}

// The records of two objects alternate here, so an object's exposures have to be gathered from the
// whole list and not from a run of neighbours.
TEST(RedscrObject, InterleavedObjectsEachGetTheirOwnFiles)
{
    scriptdir d;
    // Lacking bias frames, this exposure gets an empty script, yet the master script of hd2 must
    // still name it.
    UVES_scihead nobias = science("hd2", "437", 2);
    nobias.bias_cnt = 0;
    CaptureStderr();
    write_scripts({science("hd1", "437"), science("hd2", "437"), science("hd1", "437", 2), nobias,
                   science("hd1", "390")},
                  0);
    // Ends the capture and drops the warning about the bias frames, whose text other tests check.
    GetCapturedStderr();
    // 390_01 comes last although its number is the smallest: the order is that of the records, not
    // of the settings.
    EXPECT_EQ(read_file("hd1/reduce_master.cpl"), "# hd1/reduce_master.cpl: CPL Reduction Master by Pandrel\n"
                                                  "source reduce_prep.cpl\n"
                                                  "source reduce_437_01.cpl\n"
                                                  "source reduce_437_02.cpl\n"
                                                  "source reduce_390_01.cpl\n");
    EXPECT_EQ(read_file("hd2/reduce_master.prg"), "!!! hd2/reduce_master.prg: MIDAS Reduction Master by Pandrel\n"
                                                  "@@ reduce_prep.prg\n"
                                                  "@@ reduce_437_01.prg\n"
                                                  "@@ reduce_437_02.prg\n");
    EXPECT_EQ(lines_of(read_file("hd2/reduce_prep.prg")).at(0),
              "!!! hd2/reduce_prep.prg: MIDAS Reduction Preparation by Pandrel");
    // Five object files and two scripts for each of the two exposures.
    EXPECT_EQ(entries("hd2").size(), 9u);
}

// A count of zero or below returns 1, the same value as a successful run.
TEST(RedscrObject, NoRecordsWritesNothing)
{
    scriptdir d;
    // With the directory in place an attempt to write would succeed and show up in the listing.
    mkdir("hd1", 0755);
    const UVES_scihead s = science("hd1", "437");
    EXPECT_EQ(UVES_wredscr(&s, 0, 1, THAR, ATMO, FLST), 1);
    EXPECT_EQ(UVES_wredscr(&s, -1, 1, THAR, ATMO, FLST), 1);
    EXPECT_EQ(entries("hd1"), std::vector<std::string>{});
}

// Builds the whole warning for target hd1 and sequence number 01, which are fixed in the text. The
// script argument is the .prg path; the matching .cpl gets no warning of its own.
std::string empty_warning(const char *type, const std::string &script, const std::string &setting = "437")
{
    return std::string("Pandrel: WARNING: UVES_wredscr(): No ") + type + " frames found for\n\thd1_sci_" + setting +
           "_01.fits\n\tWriting empty reduction script " + script + ".\n";
}

// When several types are missing, one is reported and the rest are passed over: without FMT and
// WAV frames the message names WAV, and without BIAS and FLAT it names BIAS.
TEST(RedscrMissing, FirstMissingTypeOnlyGivesTwoLineScripts)
{
    const struct {
        // Pointers to the frame counters to clear, so that one loop can make any mix of missing
        // types.
        std::vector<int UVES_scihead::*> zero;
        const char *type;
        int redstd; // no standard-star line, whichever outcome it would have had
    } cases[] = {
        {{&UVES_scihead::bias_cnt}, "BIAS", 0},
        {{&UVES_scihead::bias_cnt}, "BIAS", 1},
        {{&UVES_scihead::bias_cnt, &UVES_scihead::std_cnt}, "BIAS", 1},
        {{&UVES_scihead::flat_cnt}, "FLAT", 0},
        {{&UVES_scihead::wav_cnt}, "WAV", 1},
        {{&UVES_scihead::ord_cnt}, "ORD", 0},
        {{&UVES_scihead::fmt_cnt}, "FMT", 1},
        {{&UVES_scihead::bias_cnt, &UVES_scihead::flat_cnt}, "BIAS", 0},
        {{&UVES_scihead::fmt_cnt, &UVES_scihead::wav_cnt, &UVES_scihead::std_cnt}, "WAV", 1},
    };
    const struct {
        const char *arm, *setting;
    } arms[] = {{"blue", "437"}, {"red", "564"}};
    for (const auto &c : cases)
        for (const auto &a : arms) {
            scriptdir d;
            // The standard star is present at first, so a standards line in the output could not
            // be put down to a bare header.
            UVES_scihead s = with_standard(science("hd1", a.setting, 1, a.arm), "hr5");
            for (auto m : c.zero)
                s.*m = 0;
            const std::string base = std::string("hd1/reduce_") + a.setting + "_01";
            CaptureStderr();
            write_scripts({s}, c.redstd);
            // The comparison is exact, so a second warning, say about missing STD frames when
            // std_cnt is cleared too, would fail here.
            EXPECT_EQ(GetCapturedStderr(), empty_warning(c.type, base + ".prg", a.setting)) << c.type << " " << a.arm;
            EXPECT_EQ(read_file(base + ".prg"), "!!! " + base + ".prg: MIDAS Reduction Script by Pandrel\n!!! Cannot "
                                                "write script: No " + c.type + " frames found\n");
            EXPECT_EQ(read_file(base + ".cpl"),
                      "# " + base + ".cpl: CPL Reduction Script by Pandrel\n# Cannot write script: No " + c.type +
                          " frames found\n");
            // The object's files come all the same, and name the empty script.
            EXPECT_EQ(entries("hd1").size(), 7u);
            EXPECT_EQ(lines_of(read_file("hd1/reduce_master.prg")).at(2),
                      std::string("@@ reduce_") + a.setting + "_01.prg");
        }
}

// The first record gives the header and the reason, two lines; the second must still give a full
// CPL script of 26 lines.
TEST(RedscrMissing, AnEmptyScriptDoesNotStopTheNext)
{
    scriptdir d;
    UVES_scihead first = science("hd1", "437");
    first.ord_cnt = 0;
    CaptureStderr();
    write_scripts({first, science("hd1", "437", 2)}, 0);
    EXPECT_EQ(GetCapturedStderr(), empty_warning("ORD", "hd1/reduce_437_01.prg"));
    EXPECT_EQ(lines_of(read_file("hd1/reduce_437_01.cpl")).size(), 2u);
    EXPECT_EQ(lines_of(read_file("hd1/reduce_437_02.cpl")).size(), 26u);
}

// redstd 0 leaves standards out without a warning, whether or not there are any. With redstd 1 the
// frame count decides between a warning and a full standards part.
TEST(RedscrStandards, ThreeOutcomes)
{
    const struct {
        int redstd;
        int std_cnt;
        const char *warning, *midas, *cpl;
        bool stdon;
    } cases[] = {
        {0, 0, "", "!!! Not including STANDARDS on request", "# Not including STANDARDS on request", false},
        {0, 1, "", "!!! Not including STANDARDS on request", "# Not including STANDARDS on request", false},
        {1, 0,
         "Pandrel: WARNING: UVES_wredscr(): No STD frames found for\n\thd1_sci_437_01.fits\n\tNot including "
         "standards in reduction script hd1/reduce_437_01.prg.\n",
         "!!! No STD frames found.", "# No STD frames found.", false},
        {1, 1, "", "!!! Block 00", "kestrov.csh 437_01", true},
    };
    for (const auto &c : cases) {
        scriptdir d;
        UVES_scihead s = science("hd1", "437");
        s.std_cnt = c.std_cnt;
        // The star's name is set along with the count, so that finding it in the script shows that
        // the standards part was written.
        s.stdname = c.std_cnt ? "hr5" : "";
        CaptureStderr();
        write_scripts({s}, c.redstd);
        EXPECT_EQ(GetCapturedStderr(), c.warning);
        const std::string prg = read_file("hd1/reduce_437_01.prg"), cpl = read_file("hd1/reduce_437_01.cpl");
        EXPECT_EQ(lines_of(prg).at(1), c.midas);
        EXPECT_EQ(lines_of(cpl).at(1), c.cpl);
        EXPECT_EQ(prg.find("hr5") != std::string::npos, c.stdon);
        EXPECT_EQ(cpl.find("uves_cal_response") != std::string::npos, c.stdon);
        // With standards the MIDAS script is four lines longer, even though the note line is gone.
        EXPECT_EQ(lines_of(prg).size(), c.stdon ? 43u : 39u);
    }
}

// EXPECT_EXIT reads its message as a regular expression, which is why the parentheses and dots in
// the texts below are escaped. The caret makes this the first thing on stderr, with the bell
// character in front.
const char *FATAL = "^\aPandrel: FATAL ERROR: ";

// The wavelength is converted after the header and the standards note have gone out, so both
// scripts exist with those two lines when the program exits.
TEST(RedscrFatal, CentralWavelengthThatCannotBeRead)
{
    for (const char *setting : {"abc", ""}) {
        scriptdir d;
        UVES_scihead s = science("hd1", setting);
        s.head.setting = setting;
        // The statement runs in a child process, so its exit does not end the test and the files
        // it wrote can be read afterwards.
        EXPECT_EXIT(write_scripts({s}, 0), testing::ExitedWithCode(1),
                    std::string(FATAL) + "UVES_wredscr\\(\\): Cannot convert central wavelength\n\t\\(='" + setting +
                        "'\\) from a string to a double for hd1_sci_" + setting + "_01\\.fits\n$");
        // The empty setting leaves two underscores in a row: hd1/reduce__01.prg.
        const std::string base = std::string("hd1/reduce_") + setting + "_01";
        EXPECT_EQ(read_file(base + ".prg"),
                  "!!! " + base + ".prg: MIDAS Reduction Script by Pandrel\n!!! Not including STANDARDS on request\n");
        EXPECT_EQ(read_file(base + ".cpl"),
                  "# " + base + ".cpl: CPL Reduction Script by Pandrel\n# Not including STANDARDS on request\n");
    }
}

// The cases follow the order in which the files are opened: both preparation scripts, both master
// scripts, the Makefile, then the scripts of the exposure. Changing that order changes the lists
// below.
TEST(RedscrFatal, FilesThatCannotBeOpened)
{
    // A directory in the way of a file makes its opening fail, also as root.
    const struct {
        const char *blocker;
        std::string message;
        // What hd1 holds after the exit: the files opened earlier and the blocking directory
        // itself.
        std::vector<std::string> left;
    } cases[] = {
        {"hd1/reduce_prep.prg",
         "UVES_wredscr\\(\\): Cannot open reduction preparation\n\tscript file hd1/reduce_prep\\.prg for writing\n$",
         {"reduce_prep.prg"}},
        {"hd1/reduce_prep.cpl",
         "UVES_wredscr\\(\\): Cannot open reduction preparation\n\tscript file hd1/reduce_prep\\.cpl for writing\n$",
         {"reduce_prep.cpl", "reduce_prep.prg"}},
        {"hd1/reduce_master.prg",
         "UVES_wredscr\\(\\): Cannot open reduction master\n\tscript file hd1/reduce_master\\.prg for writing\n$",
         {"reduce_master.prg", "reduce_prep.cpl", "reduce_prep.prg"}},
        {"hd1/reduce_master.cpl",
         "UVES_wredscr\\(\\): Cannot open reduction master\n\tscript file hd1/reduce_master\\.cpl for writing\n$",
         {"reduce_master.cpl", "reduce_master.prg", "reduce_prep.cpl", "reduce_prep.prg"}},
        {"hd1/Makefile", "UVES_wredscr\\(\\): Cannot open Makefile for writing\n$",
         {"Makefile", "reduce_master.cpl", "reduce_master.prg", "reduce_prep.cpl", "reduce_prep.prg"}},
        {"hd1/reduce_437_01.prg",
         "UVES_wredscr\\(\\): Cannot open reduction script file\n\thd1/reduce_437_01\\.prg for writing\n$",
         {"Makefile", "reduce_437_01.prg", "reduce_master.cpl", "reduce_master.prg", "reduce_prep.cpl",
          "reduce_prep.prg"}},
        {"hd1/reduce_437_01.cpl",
         "UVES_wredscr\\(\\): Cannot open reduction script file\n\thd1/reduce_437_01\\.cpl for writing\n$",
         {"Makefile", "reduce_437_01.cpl", "reduce_437_01.prg", "reduce_master.cpl", "reduce_master.prg",
          "reduce_prep.cpl", "reduce_prep.prg"}},
    };
    for (const auto &c : cases) {
        scriptdir d;
        // The target directory has to exist before the blocker can be made inside it.
        mkdir("hd1", 0755);
        mkdir(c.blocker, 0755);
        EXPECT_EXIT(write_scripts({science("hd1", "437")}, 0), testing::ExitedWithCode(1), FATAL + c.message);
        EXPECT_EQ(entries("hd1"), c.left) << c.blocker;
    }
}

// Opening /dev/full works and writing to it fails with "No space left on device". Buffered output
// may meet that error as late as the flush or close, so those results have to be checked as well
// as the writes.
TEST(RedscrFatal, FailedWriteIsFatalNamingTheFile)
{
    for (const char *file : {"reduce_prep.prg", "reduce_prep.cpl", "reduce_master.prg", "reduce_master.cpl",
                             "Makefile", "reduce_437_01.prg", "reduce_437_01.cpl"}) {
        scriptdir d;
        mkdir("hd1", 0755);
        // The link stands under the script's own name, so the message must show that path and not
        // the device.
        ASSERT_EQ(symlink("/dev/full", (std::string("hd1/") + file).c_str()), 0);
        EXPECT_EXIT(write_scripts({science("hd1", "437")}, 0), testing::ExitedWithCode(1),
                    std::string(FATAL) + "Cannot write to file hd1/" + file + ": No space left on device\n$");
    }
}

// UVES_wredscr() is called directly and nothing has made hd1, so opening the first file,
// reduce_prep.prg, already fails.
TEST(RedscrFatal, MissingObjectDirectory)
{
    scriptdir d;
    const UVES_scihead s = science("hd1", "437");
    EXPECT_EXIT(UVES_wredscr(&s, 1, 0, THAR, ATMO, FLST), testing::ExitedWithCode(1),
                std::string(FATAL) +
                    "UVES_wredscr\\(\\): Cannot open reduction preparation\n\tscript file hd1/reduce_prep\\.prg for "
                    "writing\n$");
}

// A path may have 63 characters at most. "/reduce_master.prg" takes 18, so a target of 45 just
// fits and one of 46 makes 64. Setting 4370 adds one character to the exposure script's name,
// which takes a target of 45 over the limit as well. The limit also holds for the name of a
// standard star.
TEST(RedscrFatal, NamesTooLongOrUnwritableAreRefusedBeforeAnythingIsWritten)
{
    const std::string dir45(45, 'd'), dir46(46, 'd');
    {
        scriptdir d;
        write_scripts({science(dir45, "437")}, 0);
        // The longest name allowed must work all the way through to the last script.
        EXPECT_EQ(read_file(dir45 + "/reduce_437_01.cpl").size() > 0, true);
        EXPECT_EQ((dir45 + "/reduce_master.prg").size(), 63u);
    }
    const struct {
        // Goes second in the list, behind a sound record for hd1.
        UVES_scihead bad;
        // Some messages are given only up to the point where the case is clear; those without a
        // closing $ match any text after it.
        std::string message;
    } cases[] = {
        {science(dir46, "437"), "UVES_wredscr\\(\\): Name " + dir46 +
                                    "/reduce_master\\.prg\n\tmade for target " + dir46 +
                                    " of FITS file\n\t/raw/" + dir46 + "_437\\.fits\n\tis longer than 63 characters\n$"},
        {science(dir45, "4370"), "UVES_wredscr\\(\\): Name " + dir45 + "/reduce_4370_01\\.prg\n\tmade for target"},
        {with_standard(science("hd2", "437"), std::string(64, 's')),
         "UVES_wredscr\\(\\): Name s{64}\n\tmade for target hd2 of FITS file\n\t/raw/hd2_437\\.fits\n\tis longer "
         "than 63 characters\n$"},
        {science("a\nb", "437"), "UVES_wredscr\\(\\): Target name a\nb\n\tfor FITS file\n\t/raw/a\nb_437\\.fits\n\t"
                                 "cannot be written into a reduction script\n$"},
        {with_standard(science("hd2", "437"), "x\ry"), "UVES_wredscr\\(\\): Target name x\ry\n\tfor FITS file"},
        {science("", "437"), "UVES_wredscr\\(\\): Target name \n\tfor FITS file\n\t/raw/_437\\.fits\n\tcannot be "
                             "written into a reduction script\n$"},
        {science("..", "437"), "UVES_wredscr\\(\\): Target name \\.\\. of FITS file\n\t/raw/\\.\\._437\\.fits\n\t"
                               "cannot be used as a file or directory name\n$"},
    };
    for (const auto &c : cases) {
        scriptdir d;
        mkdir("hd1", 0755);
        EXPECT_EXIT(write_scripts({science("hd1", "437"), c.bad}, 0), testing::ExitedWithCode(1),
                    FATAL + c.message);
        // The sound record comes first, yet nothing of it is on disk, so the names of all records
        // have to be checked before the first file is opened.
        EXPECT_EQ(entries("hd1"), std::vector<std::string>{});
    }
}

} // namespace
