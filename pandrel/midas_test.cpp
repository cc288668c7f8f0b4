// The MIDAS script of one exposure, written out and held against the full text.
#include "midas.h"

#include <gtest/gtest.h>

#include "redscr_fixture.h"

namespace {

using namespace redscr_fixture;

// The raw string starts right after its parenthesis, so there is no empty first line, and it ends
// with a newline. Two lines stand before the body. In a name such as d437_1x1.tbl the underscore
// is the blue tag between setting and binning, while in bias_437_01_b.cat the infix is _437_01_
// and the letter b.
const std::string BLUE_437 = R"(!!! hd1/reduce_437_01.prg: MIDAS Reduction Script by Pandrel
!!! Not including STANDARDS on request
!!! Block 00
create/icat bias_437_01_b.cat bias_cal_437_01_*_b.bdf
create/icat flat_437_01_b.cat flat_cal_437_01_*_b.bdf
create/icat thar_437_01_b.cat thar_wav_437_01_01_b.bdf
create/icat sci_437_01_b.cat hd1_sci_437_01_b.bdf
!!! Block 01
set/echelle NBORDI=36
orderp/uves thar_ord_437_01_01_b.bdf ord_437_01_b.cat
pred/uves thar_fmt_437_01_01_b.bdf thar.tbl pred_437_01_b.cat 40,40 0,0 ?
master/uves bias_437_01_b.cat mbias_437_01_b.cat
set/echelle NBORDI=0
!!! Block 02
create/icat ref_437_01_b.cat d437_1x1.tbl ESO.PRO.CATG
add/icat ref_437_01_b.cat o437_1x1.tbl
add/icat ref_437_01_b.cat b437_1x1.tbl
add/icat ref_437_01_b.cat l437BLUE.tbl
add/icat ref_437_01_b.cat thar.tbl
add/icat ref_437_01_b.cat mbias_437_01_b.cat
!!! Block 03
write/descr d437_1x1.tbl TOL 0.065
wavec/uves thar_437_01_b.cat wav_437_01_b.cat ref_437_01_b.cat auto
add/icat ref_437_01_b.cat l437_1x1_*.tbl
!!! Block 04
master/uves flat_437_01_b.cat + ref_437_01_b.cat bmeasure=median
add/icat ref_437_01_b.cat mf437_1x1_s10_b.bdf
!!! Block 05
reduce/uves sci_437_01_b.cat redu_sci_437_01_b.cat ref_437_01_b.cat e o median
!!! Block 06
outdisk/fits wfxb_hd1_sci_437_01_b.bdf wfxb_hd1_sci_437_01_b.fits
outdisk/fits errwhd1_sci_437_01_b.bdf errwhd1_sci_437_01_b.fits
outdisk/fits fxb_hd1_sci_437_01_b.bdf fxb_hd1_sci_437_01_b.fits
outdisk/fits err_hd1_sci_437_01_b.bdf err_hd1_sci_437_01_b.fits
outdisk/fits x2_thar_wav_437_01_01_b.bdf thar_hd1_sci_437_01_b.fits
outdisk/fits l437_1x1_2.tbl wpol_hd1_sci_437_01_b.fits
$mv -f pm_437_EEV.ps phmod_437_01_b.ps
$mv -f resol_l437_1x1_2.tbl.ps resol_437_01_b.ps
$mv -f disp_res_l437_1x1_2.tbl.dat vexolan_437_01_b.dat
)";

// One header line and then the body, with no standard-star line because standards are included.
// The tags are L and U here, as in d564L2x1.tbl, and the letters l and u. Ten lines name hr5: one
// per chip in Block 00 and four per chip in Block 06.
const std::string RED_564_STD = R"(!!! hd2/reduce_564_01.prg: MIDAS Reduction Script by Pandrel
!!! Block 00
create/icat bias_564_01_l.cat bias_cal_564_01_*_l.bdf
create/icat flat_564_01_l.cat flat_cal_564_01_*_l.bdf
create/icat thar_564_01_l.cat thar_wav_564_01_01_l.bdf
create/icat sci_564_01_l.cat hd2_sci_564_01_l.bdf
add/icat sci_564_01_l.cat hr5_std_564_01_01_l.bdf
create/icat bias_564_01_u.cat bias_cal_564_01_*_u.bdf
create/icat flat_564_01_u.cat flat_cal_564_01_*_u.bdf
create/icat thar_564_01_u.cat thar_wav_564_01_01_u.bdf
create/icat sci_564_01_u.cat hd2_sci_564_01_u.bdf
add/icat sci_564_01_u.cat hr5_std_564_01_01_u.bdf
!!! Block 01
set/echelle NBORDI=27
orderp/uves thar_ord_564_01_01_l.bdf ord_564_01_l.cat
pred/uves thar_fmt_564_01_01_l.bdf thar.tbl pred_564_01_l.cat 40,40 0,0 ?
master/uves bias_564_01_l.cat mbias_564_01_l.cat
set/echelle NBORDI=19
orderp/uves thar_ord_564_01_01_u.bdf ord_564_01_u.cat
pred/uves thar_fmt_564_01_01_u.bdf thar.tbl pred_564_01_u.cat 40,40 0,0 ?
master/uves bias_564_01_u.cat mbias_564_01_u.cat
set/echelle NBORDI=0
!!! Block 02
create/icat ref_564_01_l.cat d564L2x1.tbl ESO.PRO.CATG
add/icat ref_564_01_l.cat o564L2x1.tbl
add/icat ref_564_01_l.cat b564L2x1.tbl
add/icat ref_564_01_l.cat l564REDL.tbl
add/icat ref_564_01_l.cat thar.tbl
add/icat ref_564_01_l.cat mbias_564_01_l.cat
create/icat ref_564_01_u.cat d564U2x1.tbl ESO.PRO.CATG
add/icat ref_564_01_u.cat o564U2x1.tbl
add/icat ref_564_01_u.cat b564U2x1.tbl
add/icat ref_564_01_u.cat l564REDU.tbl
add/icat ref_564_01_u.cat thar.tbl
add/icat ref_564_01_u.cat mbias_564_01_u.cat
!!! Block 03
write/descr d564L2x1.tbl TOL 0.100
wavec/uves thar_564_01_l.cat wav_564_01_l.cat ref_564_01_l.cat auto
add/icat ref_564_01_l.cat l564L2x1_*.tbl
write/descr d564U2x1.tbl TOL 0.100
wavec/uves thar_564_01_u.cat wav_564_01_u.cat ref_564_01_u.cat auto
add/icat ref_564_01_u.cat l564U2x1_*.tbl
!!! Block 04
master/uves flat_564_01_l.cat + ref_564_01_l.cat bmeasure=median
add/icat ref_564_01_l.cat mf564_2x1_s07_l.bdf
master/uves flat_564_01_u.cat + ref_564_01_u.cat bmeasure=median
add/icat ref_564_01_u.cat mf564_2x1_s07_u.bdf
!!! Block 05
reduce/uves sci_564_01_l.cat redu_564_01_l.cat ref_564_01_l.cat e o median
reduce/uves sci_564_01_u.cat redu_564_01_u.cat ref_564_01_u.cat e o median
!!! Block 06
outdisk/fits wfxb_hd2_sci_564_01_l.bdf wfxb_hd2_sci_564_01_l.fits
outdisk/fits errwhd2_sci_564_01_l.bdf errwhd2_sci_564_01_l.fits
outdisk/fits fxb_hd2_sci_564_01_l.bdf fxb_hd2_sci_564_01_l.fits
outdisk/fits err_hd2_sci_564_01_l.bdf err_hd2_sci_564_01_l.fits
outdisk/fits x2_thar_wav_564_01_01_l.bdf thar_hd2_sci_564_01_l.fits
outdisk/fits l564L2x1_2.tbl wpol_hd2_sci_564_01_l.fits
outdisk/fits wfxb_hd2_sci_564_01_u.bdf wfxb_hd2_sci_564_01_u.fits
outdisk/fits errwhd2_sci_564_01_u.bdf errwhd2_sci_564_01_u.fits
outdisk/fits fxb_hd2_sci_564_01_u.bdf fxb_hd2_sci_564_01_u.fits
outdisk/fits err_hd2_sci_564_01_u.bdf err_hd2_sci_564_01_u.fits
outdisk/fits x2_thar_wav_564_01_01_u.bdf thar_hd2_sci_564_01_u.fits
outdisk/fits l564U2x1_2.tbl wpol_hd2_sci_564_01_u.fits
outdisk/fits wfxb_hr5_std_564_01_l.bdf wfxb_hr5_std_564_01_l.fits
outdisk/fits errwhr5_std_564_01_l.bdf errwhr5_std_564_01_l.fits
outdisk/fits fxb_hr5_std_564_01_l.bdf fxb_hr5_std_564_01_l.fits
outdisk/fits err_hr5_std_564_01_l.bdf err_hr5_std_564_01_l.fits
outdisk/fits wfxb_hr5_std_564_01_u.bdf wfxb_hr5_std_564_01_u.fits
outdisk/fits errwhr5_std_564_01_u.bdf errwhr5_std_564_01_u.fits
outdisk/fits fxb_hr5_std_564_01_u.bdf fxb_hr5_std_564_01_u.fits
outdisk/fits err_hr5_std_564_01_u.bdf err_hr5_std_564_01_u.fits
$mv -f pm_564_EEV.ps phmod_564_01_l.ps
$mv -f pm_564_MIT.ps phmod_564_01_u.ps
$mv -f resol_l564L2x1_2.tbl.ps resol_564_01_l.ps
$mv -f resol_l564U2x1_2.tbl.ps resol_564_01_u.ps
$mv -f disp_res_l564L2x1_2.tbl.dat vexolan_564_01_l.dat
$mv -f disp_res_l564U2x1_2.tbl.dat vexolan_564_01_u.dat
)";

// The scripts above with the values that vary left open: the blue one
// without standards, the red one without its standard-star lines.
std::string blue_open()
{
    // The keys NBORDI=36 and TOL 0.065 include the word before the number, so the closing NBORDI=0
    // of Block 01 stays fixed text. Setting, directory and binning occur in many lines, and all of
    // these must become placeholders, or a script for another exposure couldn't match.
    return replaced(BLUE_437, {{"!!! Not including STANDARDS on request", "@STD@"},
                               {"NBORDI=36", "NBORDI=@NL@"},
                               {"TOL 0.065", "TOL @TOL@"},
                               {"1x1", "@BIN@"},
                               {"s10", "@SLIT@"},
                               {"437", "@SET@"},
                               {"hd1", "@DIR@"}});
}

std::string red_open()
{
    // Dropping the lines with hr5 leaves the header and 66 body lines; the standard-star line,
    // absent from the full text, then goes in as the second. Each chip has its own placeholder for
    // NBORDI, since the two values differ.
    return replaced(with_second_line(without_lines(RED_564_STD, {"hr5"}), "@STD@"), {{"NBORDI=27", "NBORDI=@NL@"},
                                                                                     {"NBORDI=19", "NBORDI=@NU@"},
                                                                                     {"TOL 0.100", "TOL @TOL@"},
                                                                                     {"2x1", "@BIN@"},
                                                                                     {"s07", "@SLIT@"},
                                                                                     {"564", "@SET@"},
                                                                                     {"hd2", "@DIR@"}});
}

// Writes the script of a single record and returns its text. The path is built with a fixed _01,
// so the record must be one whose script gets that number.
std::string midas(const UVES_scihead &s, int redstd)
{
    // Declared first so that it is still alive when the script is read back in the return
    // statement.
    scriptdir d;
    write_scripts({s}, redstd);
    return read_file(s.head.type + "/reduce_" + s.head.setting + "_01.prg");
}

TEST(MidasBody, BlueWithoutStandards)
{
    const std::string text = midas(science("hd1", "437"), 0);
    EXPECT_EQ(text, BLUE_437);
    // Header, standard-star line and a body of 37 lines.
    EXPECT_EQ(lines_of(text).size(), 2u + 37u);
}

TEST(MidasBody, BlueWithStandardsAddsLine6AndLines36To39)
{
    const auto lines = lines_of(midas(with_standard(science("hd1", "437"), "hr5"), 1));
    // An ASSERT, since the indexing and iterator arithmetic below would run past the end of a
    // shorter script.
    ASSERT_EQ(lines.size(), 1u + 42u); // standards on: no standard-star line
    EXPECT_EQ(lines[1], "!!! Block 00");
    EXPECT_EQ(lines[1 + 5], "add/icat sci_437_01_b.cat hr5_std_437_01_01_b.bdf");
    EXPECT_EQ(lines[1 + 34], "outdisk/fits l437_1x1_2.tbl wpol_hd1_sci_437_01_b.fits");
    const std::vector<std::string> std_lines(lines.begin() + 1 + 35, lines.begin() + 1 + 39);
    EXPECT_EQ(std_lines, (std::vector<std::string>{
                             "outdisk/fits wfxb_hr5_std_437_01_b.bdf wfxb_hr5_std_437_01_b.fits",
                             "outdisk/fits errwhr5_std_437_01_b.bdf errwhr5_std_437_01_b.fits",
                             "outdisk/fits fxb_hr5_std_437_01_b.bdf fxb_hr5_std_437_01_b.fits",
                             "outdisk/fits err_hr5_std_437_01_b.bdf err_hr5_std_437_01_b.fits",
                         }));
    EXPECT_EQ(lines[1 + 39], "$mv -f pm_437_EEV.ps phmod_437_01_b.ps");
}

TEST(MidasBody, StandardsChosenButNotAskedForLeaveThemOut)
{
    // The record has a standard but the flag is 0, and the flag decides: the text must be the same
    // as for a record without one.
    const std::string text = midas(with_standard(science("hd1", "437"), "hr5"), 0);
    EXPECT_EQ(text, BLUE_437);
    EXPECT_EQ(text.find("hr5"), std::string::npos);
}

TEST(MidasBody, Red564BothChipsInOrderWithStandards)
{
    // The 2 and 1 are the binning that appears as 2x1 in file names, and it also gives a TOL of
    // 0.100 instead of 0.065. Comparing the whole text checks the order of the steps for both
    // chips at once.
    EXPECT_EQ(midas(with_standard(science("hd2", "564", 1, "red", 2, 1, "s07"), "hr5"), 1), RED_564_STD);
}

TEST(MidasBody, Red860Block01)
{
    const auto lines = lines_of(midas(science("hd3", "860", 1, "red"), 0));
    // If the heading isn't found, at equals the number of lines, so the ASSERT below fails before
    // any iterator is moved out of range.
    const auto at = std::find(lines.begin(), lines.end(), "!!! Block 01") - lines.begin();
    ASSERT_LT(at + 10, static_cast<long>(lines.size()));
    // Eleven lines: the heading, nine commands and the next heading, which shows that nothing more
    // follows in the block.
    const std::vector<std::string> block(lines.begin() + at, lines.begin() + at + 11);
    // The two NBORDI=0 lines have different sources. The first is the lower chip's value for
    // setting 860, the second the fixed reset after both chips; the 10 between them belongs to the
    // upper chip.
    EXPECT_EQ(block, (std::vector<std::string>{
                         "!!! Block 01",
                         "set/echelle NBORDI=0",
                         "orderp/uves thar_ord_860_01_01_l.bdf ord_860_01_l.cat",
                         "pred/uves thar_fmt_860_01_01_l.bdf thar.tbl pred_860_01_l.cat 40,40 0,0 ?",
                         "master/uves bias_860_01_l.cat mbias_860_01_l.cat",
                         "set/echelle NBORDI=10",
                         "orderp/uves thar_ord_860_01_01_u.bdf ord_860_01_u.cat",
                         "pred/uves thar_fmt_860_01_01_u.bdf thar.tbl pred_860_01_u.cat 40,40 0,0 ?",
                         "master/uves bias_860_01_u.cat mbias_860_01_u.cat",
                         "set/echelle NBORDI=0",
                         "!!! Block 02",
                     }));
    // Without standards the red body is 66 lines.
    EXPECT_EQ(lines.size(), 2u + 66u);
}

} // namespace

namespace {

// Whole scripts on either side of each threshold: nothing but the values
// that the threshold moves may change.
TEST(MidasBody, WholeScriptsAtTheThresholds)
{
    // The full text expected when standards are asked for but the record has none. It names the
    // science file and the script, so it fits just the hd2 case at setting 564.
    const std::string nostd_warning = "Pandrel: WARNING: UVES_wredscr(): No STD frames found for\n\t"
                                      "hd2_sci_564_01.fits\n\tNot including standards in reduction script "
                                      "hd2/reduce_564_01.prg.\n";
    const char *not_asked = "!!! Not including STANDARDS on request";
    // Neighbouring settings bracket each step. From 425 to 424 TOL goes from 0.065 to 0.075, or
    // from 0.100 to 0.120 when BINY is 2; from 400 to 399 NBORDI goes from 0 to 39. The blue 2x1
    // case at 437 keeps NBORDI at 36 and raises TOL to 0.100. The red cases show 0 and 0 at 600
    // against 27 and 19 at 564.
    const struct {
        UVES_scihead s;
        int redstd;
        // nu is the upper chip's NBORDI; it is empty in the blue cases, whose script has no such
        // line.
        const char *stdline, *nl, *nu, *tol;
        // Everything expected in the error output; empty means that no warning may appear.
        std::string warning;
    } cases[] = {
        {science("hd1", "425"), 0, not_asked, "0", "", "0.065", ""},
        {science("hd1", "424"), 0, not_asked, "0", "", "0.075", ""},
        {science("hd1", "400"), 0, not_asked, "0", "", "0.075", ""},
        {science("hd1", "399"), 0, not_asked, "39", "", "0.075", ""},
        {science("hd1", "425", 1, "blue", 2, 2, "s07"), 0, not_asked, "0", "", "0.100", ""},
        {science("hd1", "424", 1, "blue", 2, 2, "s07"), 0, not_asked, "0", "", "0.120", ""},
        {science("hd1", "437", 1, "blue", 2, 1), 0, not_asked, "36", "", "0.100", ""},
        {science("hd2", "600", 1, "red"), 0, not_asked, "0", "0", "0.065", ""},
        {science("hd2", "564", 1, "red"), 1, "!!! No STD frames found.", "27", "19", "0.065", nostd_warning},
    };
    for (const auto &c : cases) {
        const UVES_head &h = c.s.head;
        // Chooses the template, and with it whether a value for the upper chip is needed.
        const bool blue = c.s.arm == "blue";
        // The binning is written BINY first, so a record with BINY 2 and BINX 1 must give 2x1.
        std::vector<replacement> values = {{"@STD@", c.stdline},
                                           {"@NL@", c.nl},
                                           {"@TOL@", c.tol},
                                           {"@BIN@", std::to_string(h.biny) + "x" + std::to_string(h.binx)},
                                           {"@SLIT@", c.s.slit},
                                           {"@SET@", h.setting},
                                           {"@DIR@", h.type}};
        // The blue template has no @NU@ to fill.
        if (!blue)
            values.push_back({"@NU@", c.nu});
        // Yields both the script and the error output, so that one run serves both checks.
        const written w = write_alone(c.s, c.redstd);
        // Shown on failure, since the cases share one test and the line number alone wouldn't tell
        // them apart.
        const std::string where = c.s.arm + " " + h.setting + " BINY " + std::to_string(h.biny);
        // The whole script is compared, so a threshold that also changed some other line would be
        // noticed.
        EXPECT_EQ(w.prg, replaced(blue ? blue_open() : red_open(), values)) << where;
        EXPECT_EQ(w.err, c.warning) << where;
    }
}

} // namespace
