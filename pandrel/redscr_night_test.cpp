// Pandrel run on a whole generated night, as a user runs it: the scripts of
// every science exposure where they belong, and two of them in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "gennight.h"
#include "redscr_fixture.h"
#include "run_program.h"
#include "tempdir.h"

namespace {

using redscr_fixture::entries;
using redscr_fixture::exists;
using redscr_fixture::lines_of;

// The first blue exposure of the first object, and the first red one of the
// second object (two chips, BINY 2).
const std::string BLUE_390 = R"(!!! hes0515m4414/reduce_390_01.prg: MIDAS Reduction Script by Pandrel-0.54
!!! Not including STANDARDS on request
!!! Block 00
create/icat bias_390_01_b.cat bias_cal_390_01_*_b.bdf
create/icat flat_390_01_b.cat flat_cal_390_01_*_b.bdf
create/icat thar_390_01_b.cat thar_wav_390_01_01_b.bdf
create/icat sci_390_01_b.cat hes0515m4414_sci_390_01_b.bdf
!!! Block 01
set/echelle NBORDI=39
orderp/uves thar_ord_390_01_01_b.bdf ord_390_01_b.cat
pred/uves thar_fmt_390_01_01_b.bdf thar.tbl pred_390_01_b.cat 40,40 0,0 ?
master/uves bias_390_01_b.cat mbias_390_01_b.cat
set/echelle NBORDI=0
!!! Block 02
create/icat ref_390_01_b.cat d390_1x1.tbl ESO.PRO.CATG
add/icat ref_390_01_b.cat o390_1x1.tbl
add/icat ref_390_01_b.cat b390_1x1.tbl
add/icat ref_390_01_b.cat l390BLUE.tbl
add/icat ref_390_01_b.cat thar.tbl
add/icat ref_390_01_b.cat mbias_390_01_b.cat
!!! Block 03
write/descr d390_1x1.tbl TOL 0.075
wavec/uves thar_390_01_b.cat wav_390_01_b.cat ref_390_01_b.cat auto
add/icat ref_390_01_b.cat l390_1x1_*.tbl
!!! Block 04
master/uves flat_390_01_b.cat + ref_390_01_b.cat bmeasure=median
add/icat ref_390_01_b.cat mf390_1x1_s10_b.bdf
!!! Block 05
reduce/uves sci_390_01_b.cat redu_sci_390_01_b.cat ref_390_01_b.cat e o median
!!! Block 06
outdisk/fits wfxb_hes0515m4414_sci_390_01_b.bdf wfxb_hes0515m4414_sci_390_01_b.fits
outdisk/fits errwhes0515m4414_sci_390_01_b.bdf errwhes0515m4414_sci_390_01_b.fits
outdisk/fits fxb_hes0515m4414_sci_390_01_b.bdf fxb_hes0515m4414_sci_390_01_b.fits
outdisk/fits err_hes0515m4414_sci_390_01_b.bdf err_hes0515m4414_sci_390_01_b.fits
outdisk/fits x2_thar_wav_390_01_01_b.bdf thar_hes0515m4414_sci_390_01_b.fits
outdisk/fits l390_1x1_2.tbl wpol_hes0515m4414_sci_390_01_b.fits
$mv -f pm_390_EEV.ps phmod_390_01_b.ps
$mv -f resol_l390_1x1_2.tbl.ps resol_390_01_b.ps
$mv -f disp_res_l390_1x1_2.tbl.dat vexolan_390_01_b.dat
)";

// The CPL script of the same exposure. The first wavecal runs at 0.225, three times the 0.075 that
// ferrimo.csh and the second wavecal take; degree 6 and the limits 3500 and 5000 are the same in
// all three. The "#esorex" lines are part of the expected text although a shell skips them. The
// order at the end matters: the closing rm deletes everything that matches *_blue*, so each
// product to be kept must have its new name by then.
const std::string BLUE_390_CPL = R"(# hes0515m4414/reduce_390_01.cpl: CPL Reduction Script by Pandrel-0.54
# Not including STANDARDS on request
kestrov.csh 390_01
dulvane.csh 390_01
#esorex uves_cal_predict --plotter='cat > gnuplot_390_01_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_390_01_pred.sof
quennar.py 390_01 -x -p phmod_390_01_b.ps XDIF YDIF XMOD YMOD
esorex uves_cal_orderpos reduce_390_01_ord.sof
esorex uves_cal_mbias reduce_390_01_bias.sof
esorex uves_cal_mflat reduce_390_01_flat.sof
esorex uves_cal_wavecal --degree=6 --tolerance=0.225 --minlines=3500 --maxlines=5000 reduce_390_01_wav1.sof
esorex uves_obs_scired --debug reduce_390_01_sci.sof
ferrimo.csh 390_01 0.075 6 nlines 3500 5000
#esorex uves_cal_wavecal --debug --extract.method=weighted --plotter='cat > gnuplot_390_01_$$.gp' --degree=6 --tolerance=0.075 --minlines=3500 --maxlines=5000 reduce_390_01_wav2.sof
Vexolan linetable_blue.fits > vexolan_390_01_b.dat
quennar.py 390_01 -x -p resol_390_01_b.ps WaveC Resol X Ynew
esorex uves_obs_scired --debug reduce_390_01_sci.sof
harlesk.csh 390_01
/bin/mv -f wfxb_blue.fits wfxb_hes0515m4414_sci_390_01_b.fits
/bin/mv -f errwfxb_blue.fits errwhes0515m4414_sci_390_01_b.fits
/bin/mv -f fxb_blue.fits fxb_hes0515m4414_sci_390_01_b.fits
/bin/mv -f errfxb_blue.fits err_hes0515m4414_sci_390_01_b.fits
/bin/mv -f spectrum_blue_0_2.fits thar_hes0515m4414_sci_390_01_b.fits
/bin/mv -f spectrum_noise_blue_0_2.fits errthar_hes0515m4414_sci_390_01_b.fits
/bin/mv -f linetable_blue.fits wpol_hes0515m4414_sci_390_01_b.fits
/bin/mv -f esorex.log esorex_390_01.log
/bin/rm -f reduce_390_01_*.sof *_blue*
)";

// Two chips: within a block, the lower chip's lines (letter l, tag L) come before the upper chip's
// (u, U), so d860L2x2.tbl stands where the blue script has d390_1x1.tbl with tag "_". Block 01
// sets NBORDI anew for each chip, 0 for the lower and 10 for the upper, and ends by setting it
// back to 0.
const std::string RED_860 = R"(!!! bdp17s3248/reduce_860_01.prg: MIDAS Reduction Script by Pandrel-0.54
!!! Not including STANDARDS on request
!!! Block 00
create/icat bias_860_01_l.cat bias_cal_860_01_*_l.bdf
create/icat flat_860_01_l.cat flat_cal_860_01_*_l.bdf
create/icat thar_860_01_l.cat thar_wav_860_01_01_l.bdf
create/icat sci_860_01_l.cat bdp17s3248_sci_860_01_l.bdf
create/icat bias_860_01_u.cat bias_cal_860_01_*_u.bdf
create/icat flat_860_01_u.cat flat_cal_860_01_*_u.bdf
create/icat thar_860_01_u.cat thar_wav_860_01_01_u.bdf
create/icat sci_860_01_u.cat bdp17s3248_sci_860_01_u.bdf
!!! Block 01
set/echelle NBORDI=0
orderp/uves thar_ord_860_01_01_l.bdf ord_860_01_l.cat
pred/uves thar_fmt_860_01_01_l.bdf thar.tbl pred_860_01_l.cat 40,40 0,0 ?
master/uves bias_860_01_l.cat mbias_860_01_l.cat
set/echelle NBORDI=10
orderp/uves thar_ord_860_01_01_u.bdf ord_860_01_u.cat
pred/uves thar_fmt_860_01_01_u.bdf thar.tbl pred_860_01_u.cat 40,40 0,0 ?
master/uves bias_860_01_u.cat mbias_860_01_u.cat
set/echelle NBORDI=0
!!! Block 02
create/icat ref_860_01_l.cat d860L2x2.tbl ESO.PRO.CATG
add/icat ref_860_01_l.cat o860L2x2.tbl
add/icat ref_860_01_l.cat b860L2x2.tbl
add/icat ref_860_01_l.cat l860REDL.tbl
add/icat ref_860_01_l.cat thar.tbl
add/icat ref_860_01_l.cat mbias_860_01_l.cat
create/icat ref_860_01_u.cat d860U2x2.tbl ESO.PRO.CATG
add/icat ref_860_01_u.cat o860U2x2.tbl
add/icat ref_860_01_u.cat b860U2x2.tbl
add/icat ref_860_01_u.cat l860REDU.tbl
add/icat ref_860_01_u.cat thar.tbl
add/icat ref_860_01_u.cat mbias_860_01_u.cat
!!! Block 03
write/descr d860L2x2.tbl TOL 0.100
wavec/uves thar_860_01_l.cat wav_860_01_l.cat ref_860_01_l.cat auto
add/icat ref_860_01_l.cat l860L2x2_*.tbl
write/descr d860U2x2.tbl TOL 0.100
wavec/uves thar_860_01_u.cat wav_860_01_u.cat ref_860_01_u.cat auto
add/icat ref_860_01_u.cat l860U2x2_*.tbl
!!! Block 04
master/uves flat_860_01_l.cat + ref_860_01_l.cat bmeasure=median
add/icat ref_860_01_l.cat mf860_2x2_s08_l.bdf
master/uves flat_860_01_u.cat + ref_860_01_u.cat bmeasure=median
add/icat ref_860_01_u.cat mf860_2x2_s08_u.bdf
!!! Block 05
reduce/uves sci_860_01_l.cat redu_860_01_l.cat ref_860_01_l.cat e o median
reduce/uves sci_860_01_u.cat redu_860_01_u.cat ref_860_01_u.cat e o median
!!! Block 06
outdisk/fits wfxb_bdp17s3248_sci_860_01_l.bdf wfxb_bdp17s3248_sci_860_01_l.fits
outdisk/fits errwbdp17s3248_sci_860_01_l.bdf errwbdp17s3248_sci_860_01_l.fits
outdisk/fits fxb_bdp17s3248_sci_860_01_l.bdf fxb_bdp17s3248_sci_860_01_l.fits
outdisk/fits err_bdp17s3248_sci_860_01_l.bdf err_bdp17s3248_sci_860_01_l.fits
outdisk/fits x2_thar_wav_860_01_01_l.bdf thar_bdp17s3248_sci_860_01_l.fits
outdisk/fits l860L2x2_2.tbl wpol_bdp17s3248_sci_860_01_l.fits
outdisk/fits wfxb_bdp17s3248_sci_860_01_u.bdf wfxb_bdp17s3248_sci_860_01_u.fits
outdisk/fits errwbdp17s3248_sci_860_01_u.bdf errwbdp17s3248_sci_860_01_u.fits
outdisk/fits fxb_bdp17s3248_sci_860_01_u.bdf fxb_bdp17s3248_sci_860_01_u.fits
outdisk/fits err_bdp17s3248_sci_860_01_u.bdf err_bdp17s3248_sci_860_01_u.fits
outdisk/fits x2_thar_wav_860_01_01_u.bdf thar_bdp17s3248_sci_860_01_u.fits
outdisk/fits l860U2x2_2.tbl wpol_bdp17s3248_sci_860_01_u.fits
$mv -f pm_860_EEV.ps phmod_860_01_l.ps
$mv -f pm_860_MIT.ps phmod_860_01_u.ps
$mv -f resol_l860L2x2_2.tbl.ps resol_860_01_l.ps
$mv -f resol_l860U2x2_2.tbl.ps resol_860_01_u.ps
$mv -f disp_res_l860L2x2_2.tbl.dat vexolan_860_01_l.dat
$mv -f disp_res_l860U2x2_2.tbl.dat vexolan_860_01_u.dat
)";

// Steps with --process_chip are written once for each chip, while mbias, mflat and scired carry no
// chip and serve both. The degree differs by chip, 5 for redl and 4 for redu. The tolerances are
// 0.150 for the first wavecal and 0.050 for the second, where the MIDAS script of this exposure
// has TOL 0.100. The final pattern *_red[lu]* clears what is left of both chips after the renames.
const std::string RED_860_CPL = R"(# bdp17s3248/reduce_860_01.cpl: CPL Reduction Script by Pandrel-0.54
# Not including STANDARDS on request
kestrov.csh 860_01
dulvane.csh 860_01 redl
#esorex uves_cal_predict --process_chip=redl --plotter='cat > gnuplot_860_01_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_860_01_pred.sof
quennar.py 860_01 -x -p phmod_860_01_l.ps XDIF YDIF XMOD YMOD
dulvane.csh 860_01 redu
#esorex uves_cal_predict --process_chip=redu --plotter='cat > gnuplot_860_01_$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce_860_01_pred.sof
quennar.py 860_01 -x -p phmod_860_01_u.ps XDIF YDIF XMOD YMOD
esorex uves_cal_orderpos --process_chip=redl reduce_860_01_ord.sof
esorex uves_cal_orderpos --process_chip=redu reduce_860_01_ord.sof
esorex uves_cal_mbias reduce_860_01_bias.sof
esorex uves_cal_mflat reduce_860_01_flat.sof
esorex uves_cal_wavecal --process_chip=redl --degree=5 --tolerance=0.150 --minlines=0 --maxlines=0 reduce_860_01_wav1.sof
esorex uves_cal_wavecal --process_chip=redu --degree=4 --tolerance=0.150 --minlines=0 --maxlines=0 reduce_860_01_wav1.sof
esorex uves_obs_scired --debug reduce_860_01_sci.sof
ferrimo.csh 860_01 0.050 5 redl nlines 0 0
#esorex uves_cal_wavecal --debug --process_chip=redl --extract.method=weighted --plotter='cat > gnuplot_860_01_$$.gp' --degree=5 --tolerance=0.050 --minlines=0 --maxlines=0 reduce_860_01_wav2.sof
Vexolan linetable_redl.fits > vexolan_860_01_l.dat
quennar.py 860_01 -x -p resol_860_01_l.ps WaveC Resol X Ynew
ferrimo.csh 860_01 0.050 4 redu nlines 0 0
#esorex uves_cal_wavecal --debug --process_chip=redu --extract.method=weighted --plotter='cat > gnuplot_860_01_$$.gp' --degree=4 --tolerance=0.050 --minlines=0 --maxlines=0 reduce_860_01_wav2.sof
Vexolan linetable_redu.fits > vexolan_860_01_u.dat
quennar.py 860_01 -x -p resol_860_01_u.ps WaveC Resol X Ynew
esorex uves_obs_scired --debug reduce_860_01_sci.sof
harlesk.csh 860_01
/bin/mv -f wfxb_redl.fits wfxb_bdp17s3248_sci_860_01_l.fits
/bin/mv -f errwfxb_redl.fits errwbdp17s3248_sci_860_01_l.fits
/bin/mv -f fxb_redl.fits fxb_bdp17s3248_sci_860_01_l.fits
/bin/mv -f errfxb_redl.fits err_bdp17s3248_sci_860_01_l.fits
/bin/mv -f spectrum_redl_0_2.fits thar_bdp17s3248_sci_860_01_l.fits
/bin/mv -f spectrum_noise_redl_0_2.fits errthar_bdp17s3248_sci_860_01_l.fits
/bin/mv -f linetable_redl.fits wpol_bdp17s3248_sci_860_01_l.fits
/bin/mv -f wfxb_redu.fits wfxb_bdp17s3248_sci_860_01_u.fits
/bin/mv -f errwfxb_redu.fits errwbdp17s3248_sci_860_01_u.fits
/bin/mv -f fxb_redu.fits fxb_bdp17s3248_sci_860_01_u.fits
/bin/mv -f errfxb_redu.fits err_bdp17s3248_sci_860_01_u.fits
/bin/mv -f spectrum_redu_0_2.fits thar_bdp17s3248_sci_860_01_u.fits
/bin/mv -f spectrum_noise_redu_0_2.fits errthar_bdp17s3248_sci_860_01_u.fits
/bin/mv -f linetable_redu.fits wpol_bdp17s3248_sci_860_01_u.fits
/bin/mv -f esorex.log esorex_860_01.log
/bin/rm -f reduce_860_01_*.sof *_red[lu]*
)";

// The night's science exposures by object: settings and running numbers in time order.
const struct {
    // Directory name as Pandrel forms it from the target name: NGC_6397-B12 becomes ngcu6397mb12.
    const char *dir;
    // Setting and two-digit number. The number counts within one setting of one object, hence
    // 390_01, 564_01, 390_02. Keep the time order: the expected master scripts are built by
    // walking this list.
    std::vector<std::string> scripts;
} OBJECTS[] = {
    {"hes0515m4414", {"390_01", "564_01", "390_02", "564_02"}},
    {"bdp17s3248", {"437_01", "860_01", "437_02", "860_02"}},
    {"ngcu6397mb12", {"437_01", "437_02"}},
    {"q0347m383", {"564_01", "564_02"}},
};

// Holds one generated night and runs the built program on it. SetUp writes the default night for
// each test; a test changes its surroundings by calling write_night again or by pointing out
// elsewhere, and run() and at() follow because they read root, out and list at the time of the
// call.
class PandrelNight : public testing::Test {
  protected:
    tempdir dir;
    std::string root; // raw frames, list, reference frames and out/ below it
    // Both the working directory of the program and the base of at(). It must exist before run().
    std::string out;
    std::string list;

    // The default options give the night that OBJECTS and the four full scripts describe, so a
    // change to the generator's defaults shows up as failures here.
    void SetUp() override { write_night(gen_plan_night(gen_night_opts{}), dir.path); }

    // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function:
    // from SetUp it keeps the test body from running, but a test that calls it directly carries on
    // after the call.
    void write_night(const std::vector<gen_planned> &plan, const std::string &where)
    {
        // All three paths are set again from where, so a second call moves the whole fixture to
        // the new night.
        root = where;
        out = root + "/out";
        list = root + "/night.list";
        mkdir(out.c_str(), 0755);
        std::string err;
        // The raw frames and the list are written together; a nonzero result puts the generator's
        // own message into the failure.
        ASSERT_EQ(gen_write_night(plan, root + "/raw", list, &err), 0) << err;
        // One byte of content is enough for these runs: what the tests check of a reference frame
        // is its path in reduce_prep.prg.
        for (const char *f : {"thar.tfits", "atmo.tfits", "flst.tfits"})
            write_file(root + "/" + f, "x");
    }

    // Hands back the result without judging it, so each test must check the status before it reads
    // any output.
    run_result run(std::vector<std::string> args)
    {
        run_spec s;
        s.program = built_program("Pandrel");
        // The scripts' headers show the last part of this path, "Pandrel-0.54". Changing it breaks
        // every expected header line and the full texts above.
        s.argv0 = "/opt/uves/bin/Pandrel-0.54";
        s.args = std::move(args);
        s.cwd = out;
        // Points the program at the night's own reference frames, so the expected link line can be
        // built from root.
        s.env = {{"PANDREL_THARFILE", root + "/thar.tfits"},
                 {"PANDREL_ATMOFILE", root + "/atmo.tfits"},
                 {"PANDREL_FLSTFILE", root + "/flst.tfits"}};
        return run_program(s);
    }

    std::string at(const std::string &name) const { return read_file(out + "/" + name); }
};

// The object directory's own scripts and Makefile, without links, information and SOF files.
std::vector<std::string> scripts_in(const std::string &dir)
{
    std::vector<std::string> names;
    // rfind with position 0 is a test for the prefix. reduce_390_01.prg passes, while
    // reduce_390_01_sci.sof is dropped for its ".sof". The result stays sorted because entries()
    // sorts.
    for (const std::string &e : entries(dir))
        if (e == "Makefile" || (e.rfind("reduce_", 0) == 0 && e.find(".sof") == std::string::npos))
            names.push_back(e);
    return names;
}

TEST_F(PandrelNight, EveryScriptWhereItBelongs)
{
    const run_result r = run({list});
    // Status 1, not 0, is what each run in these tests is expected to end with. Stopping here
    // avoids a long trail of failures about files that were not written.
    ASSERT_EQ(r.status, 1) << r.err;
    std::vector<std::string> dirs;
    for (const auto &o : OBJECTS) {
        dirs.push_back(o.dir);
        // Five files each object gets, however many exposures it has; the loop below adds two for
        // each exposure.
        std::vector<std::string> expected = {"Makefile", "reduce_master.cpl", "reduce_master.prg", "reduce_prep.cpl",
                                             "reduce_prep.prg"};
        // The master runs the prep script first, then the exposures' scripts in time order. The
        // text grows in the loop below, one line for each script.
        std::string master_prg = "!!! " + std::string(o.dir) + "/reduce_master.prg: MIDAS Reduction Master by "
                                 "Pandrel-0.54\n@@ reduce_prep.prg\n";
        std::string master_cpl = "# " + std::string(o.dir) + "/reduce_master.cpl: CPL Reduction Master by "
                                 "Pandrel-0.54\nsource reduce_prep.cpl\n";
        for (const std::string &s : o.scripts) {
            const std::string base = std::string(o.dir) + "/reduce_" + s;
            expected.push_back("reduce_" + s + ".prg");
            expected.push_back("reduce_" + s + ".cpl");
            EXPECT_EQ(lines_of(at(base + ".prg")).at(0), "!!! " + base + ".prg: MIDAS Reduction Script by Pandrel-0.54");
            EXPECT_EQ(lines_of(at(base + ".cpl")).at(0), "# " + base + ".cpl: CPL Reduction Script by Pandrel-0.54");
            master_prg += "@@ reduce_" + s + ".prg\n";
            master_cpl += "source reduce_" + s + ".cpl\n";
        }
        // Sorted only for the comparison with scripts_in(); the master texts keep the time order
        // they were built in.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(scripts_in(out + "/" + o.dir), expected) << o.dir;
        EXPECT_EQ(at(std::string(o.dir) + "/reduce_master.prg"), master_prg);
        EXPECT_EQ(at(std::string(o.dir) + "/reduce_master.cpl"), master_cpl);
        // The third line of the prep script. at() throws on a shorter script, which fails the test
        // instead of reading past the end.
        EXPECT_EQ(lines_of(at(std::string(o.dir) + "/reduce_prep.prg")).at(2), "$ln -s " + root + "/thar.tfits" +
                                                                                  " thargood.fits");
        // The recipe must begin with a tab for make. The object name appears bare since it has
        // only letters and digits; a name with other characters is quoted, as the semicolon test
        // shows.
        EXPECT_EQ(lines_of(at(std::string(o.dir) + "/Makefile")).back(),
                  "\tgtar -zcf ../" + std::string(o.dir) + ".tar.gz ../" + o.dir + "/*.fits ../" + o.dir +
                      "/vexolan_*.dat ../" + o.dir + "/info_*.dat ../" + o.dir + "/phmod_*.ps ../" + o.dir +
                      "/resol_*.ps ../" + o.dir + "/reduce_*.prg ../" + o.dir + "/reduce_*.cpl ../" + o.dir +
                      "/reduce_*.sof ../" + o.dir + "/esorex_*.log ../" + o.dir + "/Makefile");
    }
    std::sort(dirs.begin(), dirs.end());
    // Equality, not inclusion: a stray file or directory beside the object directories fails as
    // well.
    EXPECT_EQ(entries(out), dirs);

    // Line by line, so that a difference shows where it is.
    EXPECT_EQ(lines_of(at("hes0515m4414/reduce_390_01.prg")), lines_of(BLUE_390));
    EXPECT_EQ(lines_of(at("hes0515m4414/reduce_390_01.cpl")), lines_of(BLUE_390_CPL));
    EXPECT_EQ(lines_of(at("bdp17s3248/reduce_860_01.prg")), lines_of(RED_860));
    EXPECT_EQ(lines_of(at("bdp17s3248/reduce_860_01.cpl")), lines_of(RED_860_CPL));
    // Whole texts again, because lines_of() gives the same lines with or without a final newline.
    EXPECT_EQ(at("hes0515m4414/reduce_390_01.prg"), BLUE_390);
    EXPECT_EQ(at("bdp17s3248/reduce_860_01.cpl"), RED_860_CPL);
}

TEST_F(PandrelNight, StandardsOnRequest)
{
    const run_result r = run({"-std", "1", "-redstd", list});
    ASSERT_EQ(r.status, 1) << r.err;
    const auto prg = lines_of(at("hes0515m4414/reduce_390_01.prg"));
    const auto cpl = lines_of(at("hes0515m4414/reduce_390_01.cpl"));
    // The header and 42 body lines: the 37 of BLUE_390 from "Block 00" on, plus one catalogue line
    // and four outdisk lines for the standard star.
    ASSERT_EQ(prg.size(), 1u + 42u);
    // The line "Not including STANDARDS on request" is gone, so the body starts at index 1.
    EXPECT_EQ(prg[1], "!!! Block 00");
    // Follows the four create/icat lines at 2 to 5, so the standard joins the science catalogue
    // that the last of them made.
    EXPECT_EQ(prg[6], "add/icat sci_390_01_b.cat ltts7987_std_390_01_01_b.bdf");
    // Indices 30 to 35 hold the six outdisk lines of the science frame; the standard's come
    // straight after.
    EXPECT_EQ(prg[36], "outdisk/fits wfxb_ltts7987_std_390_01_b.bdf wfxb_ltts7987_std_390_01_b.fits");
    ASSERT_EQ(cpl.size(), 1u + 26u + 2u);
    // The response step stands between the first wavecal at 8 and the first scired at 10.
    EXPECT_EQ(cpl[9], "esorex uves_cal_response reduce_390_01_std.sof");
    EXPECT_EQ(cpl[25], "# WARNING: Pandrel-0.54 has not yet been updated to copy the pipeline");
    // Index 28 is the last of the 29 lines: the clean-up still closes the script after the
    // warning.
    EXPECT_EQ(cpl[28], "/bin/rm -f reduce_390_01_*.sof *_blue*");
}

TEST_F(PandrelNight, NoScriptsWithRedscrNorInDebugMode)
{
    run_result r = run({"-redscr", list});
    ASSERT_EQ(r.status, 1) << r.err;
    for (const auto &o : OBJECTS) {
        // Shows that the run did its other work. Without this the next check would prove little,
        // since entries() also returns an empty list for a directory that does not exist.
        EXPECT_TRUE(exists(out + "/" + o.dir + "/info_" + o.scripts[0] + ".dat")) << o.dir;
        EXPECT_EQ(scripts_in(out + "/" + o.dir), std::vector<std::string>{}) << o.dir;
    }
    tempdir fresh;
    // The first run left its files in the old directory, so the second needs an empty one. The
    // list and reference frames stay where they are, below root.
    out = fresh.path;
    r = run({"-d", list});
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(entries(out), std::vector<std::string>{});
}

TEST_F(PandrelNight, TargetNameWithSemicolonStaysOneWord)
{
    // A separate directory, as SetUp has already written the default night into dir.
    tempdir night;
    std::vector<gen_planned> plan = gen_plan_night(gen_night_opts{});
    // Every frame of the target must be renamed, or the exposures would split over two objects.
    // gen_find may give null for a frame without the card, so c is tested before sval is read.
    for (gen_planned &p : plan)
        if (const gen_card *c = gen_find(p.frame, "HIERARCH ESO OBS TARG NAME"); c && c->sval == "NGC_6397-B12")
            gen_set(p.frame, "HIERARCH ESO OBS TARG NAME", "NGC;6397");
    write_night(plan, night.path);
    const run_result r = run({list});
    ASSERT_EQ(r.status, 1) << r.err;
    // The plain name, without quotes: this path goes to the file system and not through a shell.
    const std::string d = out + "/ngc;6397";
    const auto cpl = lines_of(read_file(d + "/reduce_437_01.cpl"));
    // Header, standard-star line, body lines 1 to 8, 10 to 16: the renames follow.
    EXPECT_EQ(cpl.at(17), "/bin/mv -f wfxb_blue.fits wfxb_'ngc;6397'_sci_437_01_b.fits");
    // The seventh and last of the product renames at 17 to 23. The quoted part joins its
    // neighbours into one shell word, wpol_ngc;6397_sci_437_01_b.fits.
    EXPECT_EQ(cpl.at(23), "/bin/mv -f linetable_blue.fits wpol_'ngc;6397'_sci_437_01_b.fits");
    EXPECT_EQ(lines_of(read_file(d + "/Makefile")).back().substr(0, 53),
              "\tgtar -zcf ../'ngc;6397'.tar.gz ../'ngc;6397'/*.fits ");
    // Only the shell scripts; the .prg files are MIDAS procedures that bash cannot parse.
    for (const char *script : {"reduce_437_01.cpl", "reduce_437_02.cpl", "reduce_master.cpl", "reduce_prep.cpl"}) {
        run_spec s;
        s.program = "/bin/bash";
        // With -n bash parses the script and runs none of its commands, so neither esorex nor the
        // other tools are needed. This finds unbalanced quotes; a bare semicolon would still
        // parse, which is why the lines are compared above.
        s.args = {"-n", script};
        s.cwd = d;
        const run_result b = run_program(s);
        EXPECT_EQ(b.status, 0) << script << b.err;
    }
}

} // namespace
