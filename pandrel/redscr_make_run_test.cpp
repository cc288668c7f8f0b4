// The Makefile's redun target run by GNU make, as plain "make" runs it, in
// object directories full of products and intermediates. Objects named like
// an arm ("bluestar", "redlstar") must keep their renamed products as every
// other object does; the intermediates go for all alike.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redscr.h"
#include "redscr_fixture.h"

namespace {

using namespace redscr_fixture;

struct exposure {
    const char *setting;
    const char *arm;
};

std::vector<std::string> letters_of(const exposure &e)
{
    return std::string(e.arm) == "blue" ? std::vector<std::string>{"b"} : std::vector<std::string>{"l", "u"};
}

// What redun must leave: the scripts, links, information and SOF files, and
// the products the scripts give standardised names.
std::vector<std::string> kept_files(const std::string &d, const std::vector<exposure> &exps)
{
    std::vector<std::string> names = {"Makefile", "reduce_master.cpl", "reduce_master.prg", "reduce_prep.cpl",
                                      "reduce_prep.prg"};
    for (const exposure &e : exps) {
        const std::string stem = std::string(e.setting) + "_01";
        for (const char *ext : {".cpl", ".prg", ".sof"})
            names.push_back("reduce_" + stem + ext);
        names.push_back("info_" + stem + ".dat");
        names.push_back(d + "_sci_" + stem + ".fits");
        names.push_back("bias_cal_" + stem + "_01.fits");
        names.push_back("esorex_" + stem + ".log");
        for (const std::string &l : letters_of(e)) {
            names.push_back("vexolan_" + stem + "_" + l + ".dat");
            for (const char *prefix : {"wfxb_", "errw", "fxb_", "err_", "thar_", "errthar_", "wpol_"})
                names.push_back(prefix + d + "_sci_" + stem + "_" + l + ".fits");
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Left by the pipeline's recipes and MIDAS: everything redun is for.
std::vector<std::string> intermediates(const std::vector<exposure> &exps)
{
    std::vector<std::string> names = {"gnuplot_4711.gp", "notes~", "x.bdf", "t.tbl", "middummclear.prg",
                                      "dat.dat", "resolution_1.dat", "disp_res_2.dat"};
    for (const exposure &e : exps) {
        const std::string stem = std::string(e.setting) + "_01";
        names.push_back("reduce_" + stem + "_sci.sof");
        for (const std::string &chip : std::string(e.arm) == "blue" ? std::vector<std::string>{"blue"}
                                                                    : std::vector<std::string>{"redl", "redu"})
            for (const char *f : {"masterbias_", "wfxb_", "merged_sky_", "linetable_"})
                names.push_back(f + chip + ".fits");
    }
    return names;
}

struct made {
    int status;
    std::string err;
    std::vector<std::string> left;
    std::string makefile;
};

// Pandrel's scripts for one object, the directory filled, then plain make:
// redun is the first target.
made run_redun(const std::string &d, const std::vector<exposure> &exps)
{
    scriptdir top;
    std::vector<UVES_scihead> sci;
    for (const exposure &e : exps)
        sci.push_back(science(d, e.setting, 1, e.arm));
    write_scripts(sci, 0);
    const std::string dir = top.dir / d;
    for (const std::string &name : kept_files(d, exps))
        if (!exists(dir + "/" + name)) {
            if (name.ends_with(".fits") && name.find("_sci_") != std::string::npos && name.find(d) == 0)
                EXPECT_EQ(symlink("/raw/frame.fits", (dir + "/" + name).c_str()), 0);
            else
                write_file(dir + "/" + name, "kept\n");
        }
    for (const std::string &name : intermediates(exps))
        write_file(dir + "/" + name, "scratch\n");
    run_spec s;
    s.program = "/usr/bin/make";
    s.args = {"-s"};
    s.cwd = dir;
    s.env = {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}};
    const run_result r = run_program(s);
    return {r.status, r.err, entries(dir), read_file(dir + "/Makefile")};
}

TEST(MakeRedun, ArmNamedObjectsKeepTheirProducts)
{
    ASSERT_EQ(access("/usr/bin/make", X_OK), 0) << "GNU make missing: install-deps.sh installs it";
    const std::vector<exposure> BLUE = {{"437", "blue"}};
    const std::vector<exposure> RED = {{"564", "red"}};
    const std::vector<exposure> BOTH = {{"437", "blue"}, {"564", "red"}};
    const struct {
        std::string d;
        std::vector<exposure> exps;
    } cases[] = {
        {"bluestar", BLUE}, {"redlstar", RED}, {"redustar", BOTH},
        {"redl'x", RED},    {"hd1", BOTH},     {"blue", BOTH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.d);
        const made m = run_redun(c.d, c.exps);
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.err, "");
        EXPECT_EQ(m.left, kept_files(c.d, c.exps));
    }
}

// Only the first recipe line of redun changes, and only for such names.
TEST(MakeRedun, OrdinaryNamesKeepTheirMakefile)
{
    const made plain = run_redun("hd1", {{"437", "blue"}});
    const made armed = run_redun("bluestar", {{"437", "blue"}});
    const std::string first = "\t/bin/rm -f gnuplot* reduce_*_*_*.sof *_blue* *_red[lu]*";
    EXPECT_EQ(lines_of(plain.makefile)[1], first);
    EXPECT_EQ(lines_of(armed.makefile)[1],
              "\tset -- gnuplot* reduce_*_*_*.sof; for f in *_blue* *_red[lu]*; do case \"$$f\" in "
              "*bluestar_sci_*) ;; *) set -- \"$$@\" \"$$f\" ;; esac; done; /bin/rm -f \"$$@\"");
    EXPECT_EQ(replaced(armed.makefile, {{lines_of(armed.makefile)[1], first}, {"bluestar", "hd1"}}),
              plain.makefile);
}

// With nothing to remove, redun succeeds and removes nothing, twice over.
TEST(MakeRedun, NothingToRemove)
{
    scriptdir top;
    write_scripts({science("bluestar", "437")}, 0);
    const std::vector<std::string> before = entries("bluestar");
    run_spec s;
    s.program = "/usr/bin/make";
    s.args = {"-s", "redun"};
    s.cwd = top.dir / "bluestar";
    for (int i = 0; i < 2; i++) {
        const run_result r = run_program(s);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(entries("bluestar"), before);
    }
}

} // namespace
