// Target names that a shell would read as syntax: the CPL scripts and the
// Makefile must hand them over as literal words. The scripts are run for
// real, with stub commands first on PATH, inside a temporary directory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "redscr.h"
#include "redscr_fixture.h"

namespace {

using namespace redscr_fixture;

// Each stub logs its name and arguments; esorex also leaves a log, as the real one does.
void make_stubs(const tempdir &bin)
{
    const std::string logger = "#!/bin/sh\n"
                               "{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
                               "printf '\\n'; } >> \"$STUBLOG\"\n";
    for (const char *name : {"kestrov.csh", "dulvane.csh", "quennar.py", "ferrimo.csh", "Vexolan", "harlesk.csh",
                             "gtar", "esorex"}) {
        // The log goes to the working directory of the calling script. expected_entries() lists
        // esorex_437_01.log and no esorex.log, so the scripts have to rename it after use.
        std::string text = logger;
        if (std::string(name) == "esorex")
            text += "echo \"$1\" >> esorex.log\n";
        write_file(bin / name, text);
        // Without the execute bits, the PATH search would not run the stub.
        chmod((bin / name).c_str(), 0755);
    }
}

// Runs a program in cwd with the stubs found before the system tools, which stay reachable for
// commands such as ln. LC_ALL=C keeps messages in English and glob results in byte order, which
// the exact comparisons below depend on.
run_result run_in(const std::string &cwd, const tempdir &bin, std::vector<std::string> args, const char *program)
{
    run_spec s;
    s.program = program;
    s.args = std::move(args);
    s.cwd = cwd;
    s.env = {{"PATH", bin.path + ":/usr/bin:/bin"}, {"LC_ALL", "C"}, {"STUBLOG", bin / "log"}};
    return run_program(s);
}

// Log lines for the blue exposure, in the order of the calls. The target name occurs in none of
// them, so one list serves for all the names tried. The tolerances are those for setting 437
// unbinned: 0.195 for the first wavelength calibration and 0.065 later.
const std::vector<std::string> BLUE_CALLS = {
    "kestrov.csh [437_01]",
    "dulvane.csh [437_01]",
    "quennar.py [437_01] [-x] [-p] [phmod_437_01_b.ps] [XDIF] [YDIF] [XMOD] [YMOD]",
    "esorex [uves_cal_orderpos] [reduce_437_01_ord.sof]",
    "esorex [uves_cal_mbias] [reduce_437_01_bias.sof]",
    "esorex [uves_cal_mflat] [reduce_437_01_flat.sof]",
    "esorex [uves_cal_wavecal] [--degree=6] [--tolerance=0.195] [--minlines=0] [--maxlines=0] "
    "[reduce_437_01_wav1.sof]",
    "esorex [uves_obs_scired] [--debug] [reduce_437_01_sci.sof]",
    "ferrimo.csh [437_01] [0.065] [6] [nlines] [0] [0]",
    "Vexolan [linetable_blue.fits]",
    "quennar.py [437_01] [-x] [-p] [resol_437_01_b.ps] [WaveC] [Resol] [X] [Ynew]",
    "esorex [uves_obs_scired] [--debug] [reduce_437_01_sci.sof]",
    "harlesk.csh [437_01]",
};

// The red arm has two chips. Order positions, wavelength calibration and the line table steps run
// once for redl and once for redu, while bias, flat and science run without naming a chip.
const std::vector<std::string> RED_CALLS = {
    "kestrov.csh [564_01]",
    "dulvane.csh [564_01] [redl]",
    "quennar.py [564_01] [-x] [-p] [phmod_564_01_l.ps] [XDIF] [YDIF] [XMOD] [YMOD]",
    "dulvane.csh [564_01] [redu]",
    "quennar.py [564_01] [-x] [-p] [phmod_564_01_u.ps] [XDIF] [YDIF] [XMOD] [YMOD]",
    "esorex [uves_cal_orderpos] [--process_chip=redl] [reduce_564_01_ord.sof]",
    "esorex [uves_cal_orderpos] [--process_chip=redu] [reduce_564_01_ord.sof]",
    "esorex [uves_cal_mbias] [reduce_564_01_bias.sof]",
    "esorex [uves_cal_mflat] [reduce_564_01_flat.sof]",
    "esorex [uves_cal_wavecal] [--process_chip=redl] [--degree=6] [--tolerance=0.195] [--minlines=0] "
    "[--maxlines=0] [reduce_564_01_wav1.sof]",
    "esorex [uves_cal_wavecal] [--process_chip=redu] [--degree=6] [--tolerance=0.195] [--minlines=0] "
    "[--maxlines=0] [reduce_564_01_wav1.sof]",
    "esorex [uves_obs_scired] [--debug] [reduce_564_01_sci.sof]",
    "ferrimo.csh [564_01] [0.065] [6] [redl] [nlines] [0] [0]",
    "Vexolan [linetable_redl.fits]",
    "quennar.py [564_01] [-x] [-p] [resol_564_01_l.ps] [WaveC] [Resol] [X] [Ynew]",
    "ferrimo.csh [564_01] [0.065] [6] [redu] [nlines] [0] [0]",
    "Vexolan [linetable_redu.fits]",
    "quennar.py [564_01] [-x] [-p] [resol_564_01_u.ps] [WaveC] [Resol] [X] [Ynew]",
    "esorex [uves_obs_scired] [--debug] [reduce_564_01_sci.sof]",
    "harlesk.csh [564_01]",
};

// What the pipeline would have left for the renames, per chip.
const struct {
    // The chip goes between the two parts: "spectrum_" and "_0_2.fits" with redl give
    // spectrum_redl_0_2.fits.
    const char *pre, *post;
} PRODUCTS[] = {{"wfxb_", ".fits"},          {"errwfxb_", ".fits"},        {"fxb_", ".fits"},
                {"errfxb_", ".fits"},        {"spectrum_", "_0_2.fits"},   {"spectrum_noise_", "_0_2.fits"},
                {"linetable_", ".fits"}};
// Their standardised names: prefix, directory, "_sci_", stem, chip letter.
const char *RENAMED[] = {"wfxb_", "errw", "fxb_", "err_", "thar_", "errthar_", "wpol_"};

// Full listing of the target directory after the master script: 17 fixed names and 7 prefixes for
// 3 chips, 38 in all. Since the whole list is compared, a product left under its old name fails
// the test just as a stray file does.
std::vector<std::string> expected_entries(const std::string &d)
{
    std::vector<std::string> names = {
        "Makefile", "reduce_437_01.cpl", "reduce_437_01.prg", "reduce_564_01.cpl", "reduce_564_01.prg",
        "reduce_master.cpl", "reduce_master.prg", "reduce_prep.cpl", "reduce_prep.prg", "thargood.fits",
        "atmoexan.fits", "flxstd.fits", "vexolan_437_01_b.dat", "vexolan_564_01_l.dat", "vexolan_564_01_u.dat",
        "esorex_437_01.log", "esorex_564_01.log"};
    // Blue products go with the 437 exposure and letter b, the two red chips with 564 and l or u,
    // as in wfxb_hd1_sci_437_01_b.fits.
    for (const char *chip : {"437_01_b", "564_01_l", "564_01_u"})
        for (const char *prefix : RENAMED)
            names.push_back(prefix + d + "_sci_" + chip + ".fits");
    // Vectors compare equal only in the same order, and where a name falls among the others
    // depends on d.
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the log line that tardir should give, repeating in C++ the expansion that the shell does
// on the Makefile's patterns. present must be in the order in which the shell would list the
// files.
std::string gtar_call(const std::string &d, const std::vector<std::string> &present)
{
    // The size test keeps prefix and suffix from overlapping within a short name. Matches are
    // joined by "] [", since the stub logs each as a separate argument.
    auto glob = [&](const std::string &pre, const std::string &post) {
        std::string out;
        for (const std::string &f : present)
            if (f.rfind(pre, 0) == 0 && f.size() >= pre.size() + post.size() &&
                f.compare(f.size() - post.size(), post.size(), post) == 0)
                out += (out.empty() ? "" : "] [") + ("../" + d + "/" + f);
        // The shell passes on a pattern without a match as it stands, so before any reduction the
        // stub sees a literal ../hd1/vexolan_*.dat.
        return out.empty() ? "../" + d + "/" + pre + "*" + post : out;
    };
    return "gtar [-zcf] [../" + d + ".tar.gz] [" + glob("", ".fits") + "] [" + glob("vexolan_", ".dat") + "] [" +
           glob("info_", ".dat") + "] [" + glob("phmod_", ".ps") + "] [" + glob("resol_", ".ps") + "] [" +
           glob("reduce_", ".prg") + "] [" + glob("reduce_", ".cpl") + "] [" + glob("reduce_", ".sof") + "] [" +
           glob("esorex_", ".log") + "] [../" + d + "/Makefile]";
}

TEST(RedscrShellRun, HostileTargetNamesStayLiteralWords)
{
    // Names as the header reader leaves them: blanks, '+', '-', '_' and '$'
    // are already replaced, everything else survives.
    for (const std::string d : {"hd1", "a;b", "x'y", "q`id`", "(a)|b&c", "*?[x]", "a>b<c", "#c", "!x", "~r",
                                "a\\b", "a\"b", "d$(id)", "{a,b}", "a=b"}) {
        // Both directories are new for each name, so files or log lines from one name cannot hide
        // a failure in the next.
        scriptdir top;
        tempdir bin;
        make_stubs(bin);
        write_scripts({science(d, "437"), science(d, "564", 1, "red")}, 0);
        const std::string dir = top.dir / d;

        // bash -n parses without running anything. An unbalanced quote, as x'y would cause if
        // written bare, is reported here against the script that holds it.
        for (const char *script : {"reduce_437_01.cpl", "reduce_564_01.cpl", "reduce_master.cpl", "reduce_prep.cpl"}) {
            const run_result r = run_in(dir, bin, {"-n", script}, "/bin/bash");
            EXPECT_EQ(r.status, 0) << d << " " << script << r.err;
        }

        // With -s make does not echo the recipe, so any output at all is an error.
        const run_result made = run_in(dir, bin, {"-s", "tardir"}, "/usr/bin/make");
        EXPECT_EQ(made.status, 0) << d << made.err;
        EXPECT_EQ(made.out + made.err, "") << d;
        EXPECT_EQ(lines_of(read_file(bin / "log")), std::vector<std::string>{gtar_call(d, entries(dir))}) << d;
        // The next comparison covers the whole log, so the gtar line must be gone before the
        // master script runs.
        std::remove((bin / "log").c_str());

        // Each product holds its chip name, which lets a renamed file be traced to its chip.
        for (const char *chip : {"blue", "redl", "redu"})
            for (const auto &p : PRODUCTS)
                write_file(dir + "/" + p.pre + chip + p.post, chip);
        // The master script sources the preparation and both exposure scripts, so this one run
        // covers them all.
        const run_result r = run_in(dir, bin, {"reduce_master.cpl"}, "/bin/bash");
        EXPECT_EQ(r.status, 0) << d;
        EXPECT_EQ(r.out + r.err, "") << d;

        std::vector<std::string> calls = BLUE_CALLS;
        calls.insert(calls.end(), RED_CALLS.begin(), RED_CALLS.end());
        EXPECT_EQ(lines_of(read_file(bin / "log")), calls) << d;
        EXPECT_EQ(entries(dir), expected_entries(d)) << d;
        // A swap of the two red chips would leave the listing right but put "redl" here.
        EXPECT_EQ(read_file(dir + "/wpol_" + d + "_sci_564_01_u.fits"), "redu") << d;
        // A target name split or expanded within a ../ path could leave something beside the
        // target directory.
        EXPECT_EQ(entries(top.dir.path), std::vector<std::string>{d}) << d;
    }
}

} // namespace
