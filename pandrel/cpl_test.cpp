// The CPL script of one exposure, written out and held against the full text.
#include "cpl.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "redscr_fixture.h"

namespace {

using namespace redscr_fixture;

// Expected text for the unbinned blue 437 exposure written without standards. The raw string
// starts straight after the parenthesis and ends with a newline, so it has 26 lines: the title,
// the standards remark and 24 lines of body. Quotes, $$ and globs stand as the shell will see
// them. The text is also the source of blue_open(), so a change here moves the threshold test as
// well.
const std::string BLUE_437 = R"(# hd1/reduce_437_01.cpl: CPL Reduction Script by Pandrel
# Not including STANDARDS on request
kestrov.csh 437_01
dulvane.csh 437_01
#esorex uves_cal_predict --plotter='cat > gnuplot_437_01_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_437_01_pred.sof
quennar.py 437_01 -x -p phmod_437_01_b.ps XDIF YDIF XMOD YMOD
esorex uves_cal_orderpos reduce_437_01_ord.sof
esorex uves_cal_mbias reduce_437_01_bias.sof
esorex uves_cal_mflat reduce_437_01_flat.sof
esorex uves_cal_wavecal --degree=6 --tolerance=0.195 --minlines=0 --maxlines=0 reduce_437_01_wav1.sof
esorex uves_obs_scired --debug reduce_437_01_sci.sof
ferrimo.csh 437_01 0.065 6 nlines 0 0
#esorex uves_cal_wavecal --debug --extract.method=weighted --plotter='cat > gnuplot_437_01_$$.gp' --degree=6 --tolerance=0.065 --minlines=0 --maxlines=0 reduce_437_01_wav2.sof
Vexolan linetable_blue.fits > vexolan_437_01_b.dat
quennar.py 437_01 -x -p resol_437_01_b.ps WaveC Resol X Ynew
esorex uves_obs_scired --debug reduce_437_01_sci.sof
harlesk.csh 437_01
/bin/mv -f wfxb_blue.fits wfxb_hd1_sci_437_01_b.fits
/bin/mv -f errwfxb_blue.fits errwhd1_sci_437_01_b.fits
/bin/mv -f fxb_blue.fits fxb_hd1_sci_437_01_b.fits
/bin/mv -f errfxb_blue.fits err_hd1_sci_437_01_b.fits
/bin/mv -f spectrum_blue_0_2.fits thar_hd1_sci_437_01_b.fits
/bin/mv -f spectrum_noise_blue_0_2.fits errthar_hd1_sci_437_01_b.fits
/bin/mv -f linetable_blue.fits wpol_hd1_sci_437_01_b.fits
/bin/mv -f esorex.log esorex_437_01.log
/bin/rm -f reduce_437_01_*.sof *_blue*
)";

// Expected text for a red exposure with standards. There is no remark on the second line; instead
// the body gains the uves_cal_response line and the three-line warning, giving 45 lines in all.
// The two chips have different degrees here, 5 for redl and 4 for redu, and red_open() relies on
// that to tell them apart.
const std::string RED_860_STD = R"(# hd3/reduce_860_02.cpl: CPL Reduction Script by Pandrel
kestrov.csh 860_02
dulvane.csh 860_02 redl
#esorex uves_cal_predict --process_chip=redl --plotter='cat > gnuplot_860_02_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_860_02_pred.sof
quennar.py 860_02 -x -p phmod_860_02_l.ps XDIF YDIF XMOD YMOD
dulvane.csh 860_02 redu
#esorex uves_cal_predict --process_chip=redu --plotter='cat > gnuplot_860_02_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_860_02_pred.sof
quennar.py 860_02 -x -p phmod_860_02_u.ps XDIF YDIF XMOD YMOD
esorex uves_cal_orderpos --process_chip=redl reduce_860_02_ord.sof
esorex uves_cal_orderpos --process_chip=redu reduce_860_02_ord.sof
esorex uves_cal_mbias reduce_860_02_bias.sof
esorex uves_cal_mflat reduce_860_02_flat.sof
esorex uves_cal_wavecal --process_chip=redl --degree=5 --tolerance=0.150 --minlines=0 --maxlines=0 reduce_860_02_wav1.sof
esorex uves_cal_wavecal --process_chip=redu --degree=4 --tolerance=0.150 --minlines=0 --maxlines=0 reduce_860_02_wav1.sof
esorex uves_cal_response reduce_860_02_std.sof
esorex uves_obs_scired --debug reduce_860_02_sci.sof
ferrimo.csh 860_02 0.050 5 redl nlines 0 0
#esorex uves_cal_wavecal --debug --process_chip=redl --extract.method=weighted --plotter='cat > gnuplot_860_02_$$.gp' --degree=5 --tolerance=0.050 --minlines=0 --maxlines=0 reduce_860_02_wav2.sof
Vexolan linetable_redl.fits > vexolan_860_02_l.dat
quennar.py 860_02 -x -p resol_860_02_l.ps WaveC Resol X Ynew
ferrimo.csh 860_02 0.050 4 redu nlines 0 0
#esorex uves_cal_wavecal --debug --process_chip=redu --extract.method=weighted --plotter='cat > gnuplot_860_02_$$.gp' --degree=4 --tolerance=0.050 --minlines=0 --maxlines=0 reduce_860_02_wav2.sof
Vexolan linetable_redu.fits > vexolan_860_02_u.dat
quennar.py 860_02 -x -p resol_860_02_u.ps WaveC Resol X Ynew
esorex uves_obs_scired --debug reduce_860_02_sci.sof
harlesk.csh 860_02
/bin/mv -f wfxb_redl.fits wfxb_hd3_sci_860_02_l.fits
/bin/mv -f errwfxb_redl.fits errwhd3_sci_860_02_l.fits
/bin/mv -f fxb_redl.fits fxb_hd3_sci_860_02_l.fits
/bin/mv -f errfxb_redl.fits err_hd3_sci_860_02_l.fits
/bin/mv -f spectrum_redl_0_2.fits thar_hd3_sci_860_02_l.fits
/bin/mv -f spectrum_noise_redl_0_2.fits errthar_hd3_sci_860_02_l.fits
/bin/mv -f linetable_redl.fits wpol_hd3_sci_860_02_l.fits
/bin/mv -f wfxb_redu.fits wfxb_hd3_sci_860_02_u.fits
/bin/mv -f errwfxb_redu.fits errwhd3_sci_860_02_u.fits
/bin/mv -f fxb_redu.fits fxb_hd3_sci_860_02_u.fits
/bin/mv -f errfxb_redu.fits err_hd3_sci_860_02_u.fits
/bin/mv -f spectrum_redu_0_2.fits thar_hd3_sci_860_02_u.fits
/bin/mv -f spectrum_noise_redu_0_2.fits errthar_hd3_sci_860_02_u.fits
/bin/mv -f linetable_redu.fits wpol_hd3_sci_860_02_u.fits
/bin/mv -f esorex.log esorex_860_02.log
# WARNING: Pandrel has not yet been updated to copy the pipeline
#   products for standard stars to files with standardized names. Please
#   contact the author if you require a certain naming convention here.
/bin/rm -f reduce_860_02_*.sof *_red[lu]*
)";

// The scripts above with the values that vary left open: the blue one
// without standards, the red one without its standard-star lines.
std::string blue_open()
{
    // The order of the pairs matters. The ferrimo pair searches for text holding 437 and puts 437
    // back, so it must come before the pair that turns 437 into @SET@; the other way round it
    // would find nothing and the line would keep 0.065 6 and 0 0. The _01 is not opened, so this
    // template fits sequence number 1 alone.
    return replaced(BLUE_437, {{"# Not including STANDARDS on request", "@STD@"},
                               {"ferrimo.csh 437_01 0.065 6 nlines 0 0",
                                "ferrimo.csh 437_01 @W2@ @DEG@ nlines @MIN@ @MAX@"},
                               {"--degree=6", "--degree=@DEG@"},
                               {"--tolerance=0.195", "--tolerance=@W1@"},
                               {"--tolerance=0.065", "--tolerance=@W2@"},
                               {"--minlines=0 --maxlines=0", "--minlines=@MIN@ --maxlines=@MAX@"},
                               {"437", "@SET@"},
                               {"hd1", "@DIR@"}});
}

// Built from the 860 script because its degrees differ: 5 can become @LD@ and 4 @UD@ by plain text
// replacement. In a script where both chips have degree 6 the two could not be separated this way.
// The line limits stay at 0 and the sequence number at _02, so a case using this template needs
// both.
std::string red_open()
{
    // Four lines go: the response recipe and the three lines of the warning, which appear only
    // when a standard was found. What remains is the title and 40 lines of body.
    const std::string nostd =
        without_lines(RED_860_STD, {"uves_cal_response", "# WARNING", "#   products", "#   contact"});
    // A script without standard-star lines carries a remark under its title, so @STD@ is put in as
    // line two. The ferrimo pairs include the chip name because the degree there is a bare number;
    // the leading blank keeps the match to the whole argument.
    return replaced(with_second_line(nostd, "@STD@"), {{" 0.050 5 redl", " @W2@ @LD@ redl"},
                                                       {" 0.050 4 redu", " @W2@ @UD@ redu"},
                                                       {"--degree=5", "--degree=@LD@"},
                                                       {"--degree=4", "--degree=@UD@"},
                                                       {"--tolerance=0.150", "--tolerance=@W1@"},
                                                       {"--tolerance=0.050", "--tolerance=@W2@"},
                                                       {"860", "@SET@"},
                                                       {"hd3", "@DIR@"}});
}
// An object named like an arm: the clean-up glob would catch its renamed
// products, so they wait in keep_437_01_ while it runs.
const std::string BLUESTAR_437 = R"(# bluestar/reduce_437_01.cpl: CPL Reduction Script by Pandrel
# Not including STANDARDS on request
kestrov.csh 437_01
dulvane.csh 437_01
#esorex uves_cal_predict --plotter='cat > gnuplot_437_01_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_437_01_pred.sof
quennar.py 437_01 -x -p phmod_437_01_b.ps XDIF YDIF XMOD YMOD
esorex uves_cal_orderpos reduce_437_01_ord.sof
esorex uves_cal_mbias reduce_437_01_bias.sof
esorex uves_cal_mflat reduce_437_01_flat.sof
esorex uves_cal_wavecal --degree=6 --tolerance=0.195 --minlines=0 --maxlines=0 reduce_437_01_wav1.sof
esorex uves_obs_scired --debug reduce_437_01_sci.sof
ferrimo.csh 437_01 0.065 6 nlines 0 0
#esorex uves_cal_wavecal --debug --extract.method=weighted --plotter='cat > gnuplot_437_01_$$.gp' --degree=6 --tolerance=0.065 --minlines=0 --maxlines=0 reduce_437_01_wav2.sof
Vexolan linetable_blue.fits > vexolan_437_01_b.dat
quennar.py 437_01 -x -p resol_437_01_b.ps WaveC Resol X Ynew
esorex uves_obs_scired --debug reduce_437_01_sci.sof
harlesk.csh 437_01
/bin/mv -f wfxb_blue.fits wfxb_bluestar_sci_437_01_b.fits
/bin/mv -f errwfxb_blue.fits errwbluestar_sci_437_01_b.fits
/bin/mv -f fxb_blue.fits fxb_bluestar_sci_437_01_b.fits
/bin/mv -f errfxb_blue.fits err_bluestar_sci_437_01_b.fits
/bin/mv -f spectrum_blue_0_2.fits thar_bluestar_sci_437_01_b.fits
/bin/mv -f spectrum_noise_blue_0_2.fits errthar_bluestar_sci_437_01_b.fits
/bin/mv -f linetable_blue.fits wpol_bluestar_sci_437_01_b.fits
/bin/mv -f esorex.log esorex_437_01.log
/bin/mkdir keep_437_01_
/bin/touch keep_437_01_bluestar_sci_
/bin/mv -f *bluestar_sci_* keep_437_01_
/bin/rm -f reduce_437_01_*.sof *_blue*
/bin/mv -f keep_437_01_/*bluestar_sci_* .
/bin/rm -f keep_437_01_bluestar_sci_
/bin/rmdir keep_437_01_
)";

// The red arm's, with standards: the comment still stands right before the
// clean-up line, and the directory is quoted wherever it goes.
const std::string REDL_564_STD = R"(# redl;x/reduce_564_03.cpl: CPL Reduction Script by Pandrel
kestrov.csh 564_03
dulvane.csh 564_03 redl
#esorex uves_cal_predict --process_chip=redl --plotter='cat > gnuplot_564_03_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_564_03_pred.sof
quennar.py 564_03 -x -p phmod_564_03_l.ps XDIF YDIF XMOD YMOD
dulvane.csh 564_03 redu
#esorex uves_cal_predict --process_chip=redu --plotter='cat > gnuplot_564_03_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_564_03_pred.sof
quennar.py 564_03 -x -p phmod_564_03_u.ps XDIF YDIF XMOD YMOD
esorex uves_cal_orderpos --process_chip=redl reduce_564_03_ord.sof
esorex uves_cal_orderpos --process_chip=redu reduce_564_03_ord.sof
esorex uves_cal_mbias reduce_564_03_bias.sof
esorex uves_cal_mflat reduce_564_03_flat.sof
esorex uves_cal_wavecal --process_chip=redl --degree=6 --tolerance=0.195 --minlines=0 --maxlines=0 reduce_564_03_wav1.sof
esorex uves_cal_wavecal --process_chip=redu --degree=6 --tolerance=0.195 --minlines=0 --maxlines=0 reduce_564_03_wav1.sof
esorex uves_cal_response reduce_564_03_std.sof
esorex uves_obs_scired --debug reduce_564_03_sci.sof
ferrimo.csh 564_03 0.065 6 redl nlines 0 0
#esorex uves_cal_wavecal --debug --process_chip=redl --extract.method=weighted --plotter='cat > gnuplot_564_03_$$.gp' --degree=6 --tolerance=0.065 --minlines=0 --maxlines=0 reduce_564_03_wav2.sof
Vexolan linetable_redl.fits > vexolan_564_03_l.dat
quennar.py 564_03 -x -p resol_564_03_l.ps WaveC Resol X Ynew
ferrimo.csh 564_03 0.065 6 redu nlines 0 0
#esorex uves_cal_wavecal --debug --process_chip=redu --extract.method=weighted --plotter='cat > gnuplot_564_03_$$.gp' --degree=6 --tolerance=0.065 --minlines=0 --maxlines=0 reduce_564_03_wav2.sof
Vexolan linetable_redu.fits > vexolan_564_03_u.dat
quennar.py 564_03 -x -p resol_564_03_u.ps WaveC Resol X Ynew
esorex uves_obs_scired --debug reduce_564_03_sci.sof
harlesk.csh 564_03
/bin/mv -f wfxb_redl.fits wfxb_'redl;x'_sci_564_03_l.fits
/bin/mv -f errwfxb_redl.fits errw'redl;x'_sci_564_03_l.fits
/bin/mv -f fxb_redl.fits fxb_'redl;x'_sci_564_03_l.fits
/bin/mv -f errfxb_redl.fits err_'redl;x'_sci_564_03_l.fits
/bin/mv -f spectrum_redl_0_2.fits thar_'redl;x'_sci_564_03_l.fits
/bin/mv -f spectrum_noise_redl_0_2.fits errthar_'redl;x'_sci_564_03_l.fits
/bin/mv -f linetable_redl.fits wpol_'redl;x'_sci_564_03_l.fits
/bin/mv -f wfxb_redu.fits wfxb_'redl;x'_sci_564_03_u.fits
/bin/mv -f errwfxb_redu.fits errw'redl;x'_sci_564_03_u.fits
/bin/mv -f fxb_redu.fits fxb_'redl;x'_sci_564_03_u.fits
/bin/mv -f errfxb_redu.fits err_'redl;x'_sci_564_03_u.fits
/bin/mv -f spectrum_redu_0_2.fits thar_'redl;x'_sci_564_03_u.fits
/bin/mv -f spectrum_noise_redu_0_2.fits errthar_'redl;x'_sci_564_03_u.fits
/bin/mv -f linetable_redu.fits wpol_'redl;x'_sci_564_03_u.fits
/bin/mv -f esorex.log esorex_564_03.log
/bin/mkdir keep_564_03_
/bin/touch keep_564_03_'redl;x'_sci_
/bin/mv -f *'redl;x'_sci_* keep_564_03_
# WARNING: Pandrel has not yet been updated to copy the pipeline
#   products for standard stars to files with standardized names. Please
#   contact the author if you require a certain naming convention here.
/bin/rm -f reduce_564_03_*.sof *_red[lu]*
/bin/mv -f keep_564_03_/*'redl;x'_sci_* .
/bin/rm -f keep_564_03_'redl;x'_sci_
/bin/rmdir keep_564_03_
)";

// Writes the scripts of one exposure and returns its .cpl file as text. The path is built from the
// raw object name, even where the script lines quote it: the object redl;x with setting 564 and
// number 3 is read from redl;x/reduce_564_03.cpl.
std::string cpl(const UVES_scihead &s, int redstd)
{
    // The file is read through a relative path, so d has to stay in scope until read_file has
    // returned.
    scriptdir d;
    write_scripts({s}, redstd);
    char number[16];
    // At least two digits with a leading zero: 1 gives 01 and 12 gives 12, while 100 would give
    // 100. The buffer has ample room for these.
    std::snprintf(number, sizeof number, "%2.2d", s.seqno);
    return read_file(s.head.type + "/reduce_" + s.head.setting + "_" + number + ".cpl");
}

TEST(CplBody, BlueWithoutStandards)
{
    const std::string text = cpl(science("hd1", "437"), 0);
    EXPECT_EQ(text, BLUE_437);
    // Pins the count of 24 body lines apart from the text, since the tests below do their sums
    // with it.
    EXPECT_EQ(lines_of(text).size(), 2u + 24u);
}

TEST(CplBody, Red860AtBiny2WithStandards)
{
    // BINY 2 accounts for the tolerances 0.150 and 0.050, where an unbinned red 564 exposure has
    // 0.195 and 0.065. Comparing the whole text also fixes the order of the two chips within each
    // step.
    EXPECT_EQ(cpl(with_standard(science("hd3", "860", 2, "red", 2, 2, "s07"), "hr5"), 1), RED_860_STD);
}

TEST(CplBody, BlueWithStandardsResponseAfterWav1AndCommentBeforeCleanUp)
{
    const auto lines = lines_of(cpl(with_standard(science("hd1", "437"), "hr5"), 1));
    // One title line, then 24 ordinary body lines, the response line and the comment make 26
    // items; the comment takes two lines more than the one counted, so 29. This is an ASSERT
    // because the indexing below would run past the end of a shorter script.
    ASSERT_EQ(lines.size(), 1u + 26u + 2u); // the comment is three lines
    EXPECT_EQ(lines[1 + 7], "esorex uves_cal_wavecal --degree=6 --tolerance=0.195 --minlines=0 --maxlines=0 "
                            "reduce_437_01_wav1.sof");
    EXPECT_EQ(lines[1 + 8], "esorex uves_cal_response reduce_437_01_std.sof");
    EXPECT_EQ(lines[1 + 9], "esorex uves_obs_scired --debug reduce_437_01_sci.sof");
    // Five lines reach from the log's renaming through the three comment lines to the clean-up, so
    // the comparison shows that nothing slips in between them.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "/bin/mv -f esorex.log esorex_437_01.log",
                        "# WARNING: Pandrel has not yet been updated to copy the pipeline",
                        "#   products for standard stars to files with standardized names. Please",
                        "#   contact the author if you require a certain naming convention here.",
                        "/bin/rm -f reduce_437_01_*.sof *_blue*",
                    }));
}

TEST(CplBody, Blue390LineCountsAndTolerancesByBinning)
{
    // The same setting with and without binning along Y. Unbinned, the line search is limited to
    // 3500 to 5000 lines; with BINY 2 both limits are 0. In each row the first tolerance is three
    // times the second: 3 x 0.075 = 0.225 and 3 x 0.060 = 0.180.
    const struct {
        int biny;
        const char *wav1;
        const char *ferrimo;
    } cases[] = {
        {1, "esorex uves_cal_wavecal --degree=6 --tolerance=0.225 --minlines=3500 --maxlines=5000 "
            "reduce_390_01_wav1.sof",
         "ferrimo.csh 390_01 0.075 6 nlines 3500 5000"},
        {2, "esorex uves_cal_wavecal --degree=6 --tolerance=0.180 --minlines=0 --maxlines=0 reduce_390_01_wav1.sof",
         "ferrimo.csh 390_01 0.060 6 nlines 0 0"},
    };
    for (const auto &c : cases) {
        const auto lines = lines_of(cpl(science("hd1", "390", 1, "blue", c.biny), 0));
        ASSERT_EQ(lines.size(), 26u) << c.biny;
        EXPECT_EQ(lines[2 + 7], c.wav1);
        EXPECT_EQ(lines[2 + 9], c.ferrimo);
    }
}

TEST(CplBody, PredictAndSecondWavecalAreCommentsForBothArms)
{
    // One exposure of each arm, both without standards. The red one runs through two chips, so it
    // has each commented command twice.
    for (const UVES_scihead &s : {science("hd1", "437"), science("hd2", "564", 1, "red")}) {
        int comments = 0;
        // rfind with position 0 tests for a prefix. The live first calibration has no --debug
        // after its recipe name and no leading #, so it is not counted. Any line that is not
        // counted must not mention uves_cal_predict, which catches a prediction that has become a
        // live command.
        for (const std::string &l : lines_of(cpl(s, 0)))
            if (l.rfind("#esorex uves_cal_predict ", 0) == 0 || l.rfind("#esorex uves_cal_wavecal --debug ", 0) == 0)
                ++comments;
            else
                EXPECT_EQ(l.find("uves_cal_predict"), std::string::npos) << l;
        // Blue has one prediction and one second calibration; red has both for redl and redu, so 2
        // x 2 = 4. A second calibration written as a live command would show up here as a count
        // that is too low.
        EXPECT_EQ(comments, s.arm == "blue" ? 2 : 4);
    }
}

TEST(CplBody, ArmNamedBlueObjectKeepsItsProductsFromTheCleanUp)
{
    // The expected text sets the order: make the directory, touch a marker, move the matches in,
    // clean up, move them back, remove the marker and then the directory. The marker's own name
    // matches *bluestar_sci_*, so both moves have at least one file to work on even when no
    // product exists. It must be removed after the second move, which brings it back, and rmdir
    // needs the directory empty.
    EXPECT_EQ(cpl(science("bluestar", "437"), 0), BLUESTAR_437);
}

TEST(CplBody, ArmNamedRedObjectWithStandardsQuotedKeepLines)
{
    // Unquoted, the semicolon in the name would end the shell command. The quotes enclose just the
    // name, and the stars stay outside them so that *'redl;x'_sci_* still expands. The warning
    // sits between the move into the directory and the clean-up, not before the keep lines.
    EXPECT_EQ(cpl(with_standard(science("redl;x", "564", 3, "red"), "hr5"), 1), REDL_564_STD);
}

// The keep lines come exactly where the arm's clean-up glob matches a
// renamed product: a name that begins like the glob's arm word.
TEST(CplBody, KeepLinesOnlyWhereTheCleanUpWouldCatchAProduct)
{
    // A product name has an underscore before the object name, so *_blue* catches names that begin
    // with blue, and *_red[lu]* those that begin with redl or redu. Thus reduce is kept because of
    // its redu, while red gives _red_sci_, where the character after red is an underscore, and
    // xblue gives _xblue. The arm counts too: bluestar on the red arm needs no keeping. The names
    // with a quote or glob characters check that matching goes by the name itself, not its quoted
    // form.
    const struct {
        const char *directory;
        const char *arm;
        bool kept;
    } cases[] = {
        {"bluestar", "blue", true}, {"blue", "blue", true},     {"blue9", "blue", true},
        {"bluestar", "red", false}, {"blu", "blue", false},     {"xblue", "blue", false},
        {"hd1", "blue", false},     {"redlx", "blue", false},   {"redlx", "red", true},
        {"redu", "red", true},      {"reduce", "red", true},    {"red", "red", false},
        {"redx", "red", false},     {"redblue", "red", false},  {"xredl", "red", false},
        {"blue'x", "blue", true},   {"redu*?[x]", "red", true}, {"hd1", "red", false},
    };
    for (const auto &c : cases) {
        // Wrapping one side in std::string makes this a comparison of characters; two const char
        // pointers would be compared by address. Each arm gets a setting of its own, 437 or 564.
        const std::string text = cpl(science(c.directory, c.arm == std::string("blue") ? "437" : "564", 1, c.arm), 0);
        const auto lines = lines_of(text);
        // Two opening lines, 24 or 40 lines of body and, where products are kept, six more: mkdir,
        // touch, the two moves, rm and rmdir. A kept red script therefore has 2 + 40 + 6 = 48
        // lines.
        EXPECT_EQ(lines.size(), 2u + (c.arm == std::string("blue") ? 24u : 40u) + (c.kept ? 6u : 0u))
            << c.directory << " " << c.arm;
        EXPECT_EQ(text.find("keep_") != std::string::npos, c.kept) << c.directory << " " << c.arm;
        const std::string cleanup = c.arm == std::string("blue") ? "/bin/rm -f reduce_437_01_*.sof *_blue*"
                                                                 : "/bin/rm -f reduce_564_01_*.sof *_red[lu]*";
        // The clean-up must appear once as a whole line whether or not products are kept; the keep
        // lines go around it and do not replace it.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), cleanup), 1) << c.directory << " " << c.arm;
        // Without keep lines the clean-up ends the script; with them rmdir does.
        EXPECT_EQ(lines.back() == cleanup, !c.kept) << c.directory << " " << c.arm;
    }
}

} // namespace

namespace {

// Whole scripts on either side of each threshold: nothing but the values
// that the threshold moves may change.
TEST(CplBody, WholeScriptsAtTheThresholds)
{
    const char *not_asked = "# Not including STANDARDS on request";
    // Each row gives the values expected in the open template of its arm, and the fields of the
    // other arm stay empty. Blue rows need sequence number 1 and red rows 2, because the templates
    // leave _01 and _02 fixed. The object name must not begin like a clean-up glob's arm word
    // either, as the templates have no keep lines.
    const struct {
        UVES_scihead s;
        int redstd;
        const char *stdline;
        // First and second tolerance. From 425 down to 424 the pair rises from 0.195 and 0.065 to
        // 0.225 and 0.075. BINY 2 lowers it to 0.150 and 0.050 at 425, and the 437 row shows the
        // same with BINX left at 1.
        const char *w1, *w2;
        // The limits are 0 and 0 at 424 but 3500 and 5000 at 400 and 399, all three unbinned.
        const char *deg, *min, *max; // blue
        const char *ldeg, *udeg;     // red
    } cases[] = {
        {science("hd1", "425"), 0, not_asked, "0.195", "0.065", "6", "0", "0", "", ""},
        {science("hd1", "424"), 0, not_asked, "0.225", "0.075", "6", "0", "0", "", ""},
        {science("hd1", "400"), 0, not_asked, "0.225", "0.075", "6", "3500", "5000", "", ""},
        {science("hd1", "399"), 0, not_asked, "0.225", "0.075", "6", "3500", "5000", "", ""},
        {science("hd1", "425", 1, "blue", 2, 2, "s07"), 0, not_asked, "0.150", "0.050", "6", "0", "0", "", ""},
        {science("hd1", "424", 1, "blue", 2, 2, "s07"), 0, not_asked, "0.180", "0.060", "6", "0", "0", "", ""},
        {science("hd1", "437", 1, "blue", 2, 1), 0, not_asked, "0.150", "0.050", "6", "0", "0", "", ""},
        {science("hd3", "600", 2, "red"), 0, not_asked, "0.195", "0.065", "", "", "", "6", "6"},
        {science("hd3", "564", 2, "red"), 1, "# No STD frames found.", "0.195", "0.065", "", "", "", "6", "6"},
    };
    for (const auto &c : cases) {
        const UVES_head &h = c.s.head;
        const bool blue = c.s.arm == "blue";
        // These five placeholders occur in both templates; the rest depend on the arm. One that
        // got no value would stay in the expected text as @...@ and fail the comparison.
        std::vector<replacement> values = {{"@STD@", c.stdline}, {"@W1@", c.w1}, {"@W2@", c.w2},
                                           {"@SET@", h.setting}, {"@DIR@", h.type}};
        if (blue)
            values.insert(values.end(), {{"@DEG@", c.deg}, {"@MIN@", c.min}, {"@MAX@", c.max}});
        else
            values.insert(values.end(), {{"@LD@", c.ldeg}, {"@UD@", c.udeg}});
        const std::string where = c.s.arm + " " + h.setting + " BINY " + std::to_string(h.biny);
        // The whole script is compared, so a threshold that moved some other line as well would
        // fail here. The red 564 row asks for standards but has none: it expects the remark that
        // no frames were found, and neither the response line nor the warning.
        EXPECT_EQ(write_alone(c.s, c.redstd).cpl, replaced(blue ? blue_open() : red_open(), values)) << where;
    }
}

} // namespace
