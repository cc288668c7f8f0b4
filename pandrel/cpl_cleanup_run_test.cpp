// Objects named like an arm ("bluestar", "redux"): the CPL scripts are run
// for real, under sh and csh, with stub pipeline commands that leave products
// and intermediates behind. Every renamed product of every exposure has to
// outlive the clean-ups of the later exposures; the intermediates have to go.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redscr.h"
#include "redscr_fixture.h"

namespace {

using namespace redscr_fixture;

// Blue settings are below 500: the chips whose files a science reduction
// leaves, read off the setting in its SOF name.
constexpr const char *ESOREX = R"(#!/bin/sh
echo "$1" >> esorex.log
for a in "$@"; do sof=$a; done
setting=${sof#reduce_}
setting=${setting%%_*}
if [ "$setting" -lt 500 ]; then chips=blue; else chips="redl redu"; fi
for c in $chips; do
    case "$1" in
    uves_cal_mbias) echo "$sof" > masterbias_$c.fits ;;
    uves_obs_scired)
        for f in wfxb_$c.fits errwfxb_$c.fits fxb_$c.fits errfxb_$c.fits spectrum_${c}_0_2.fits \
                 spectrum_noise_${c}_0_2.fits linetable_$c.fits merged_sky_$c.fits; do
            echo "$sof $c" > $f
        done ;;
    esac
done
)";

// A pipeline that fails before any product: esorex only logs.
constexpr const char *ESOREX_NOTHING = "#!/bin/sh\necho \"$1\" >> esorex.log\n";

void make_stubs(const tempdir &bin, const char *esorex)
{
    write_file(bin / "esorex", esorex);
    chmod((bin / "esorex").c_str(), 0755);
    for (const char *name : {"kestrov.csh", "dulvane.csh", "quennar.py", "ferrimo.csh", "Vexolan", "harlesk.csh"}) {
        write_file(bin / name, "#!/bin/sh\n");
        chmod((bin / name).c_str(), 0755);
    }
}

struct exposure {
    const char *setting;
    int seqno;
    const char *arm;
};

std::vector<UVES_scihead> night(const std::string &d, const std::vector<exposure> &exps)
{
    std::vector<UVES_scihead> sci;
    for (const exposure &e : exps)
        sci.push_back(science(d, e.setting, e.seqno, e.arm));
    return sci;
}

std::string stem_of(const exposure &e)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s_%2.2d", e.setting, e.seqno);
    return buf;
}

std::vector<std::string> chips_of(const exposure &e)
{
    return std::string(e.arm) == "blue" ? std::vector<std::string>{"blue"} : std::vector<std::string>{"redl", "redu"};
}

std::string letter_of(const std::string &chip)
{
    return chip == "blue" ? "b" : chip.substr(3);
}

// What the link stage and the pipeline's front end would have left.
void lay_out(const std::string &dir, const std::string &d, const std::vector<exposure> &exps)
{
    for (const exposure &e : exps) {
        const std::string stem = stem_of(e);
        const std::string link = dir + "/" + d + "_sci_" + stem + ".fits";
        EXPECT_EQ(symlink(("/raw/" + d + "_" + stem + ".fits").c_str(), link.c_str()), 0);
        write_file(dir + "/reduce_" + stem + ".sof", "frames\n");
        for (const char *step : {"ord", "bias", "flat", "wav1", "sci"})
            write_file(dir + "/reduce_" + stem + "_" + step + ".sof", "frames\n");
    }
}

std::vector<std::string> expected_entries(const std::string &d, const std::vector<exposure> &exps)
{
    std::vector<std::string> names = {"Makefile", "reduce_master.cpl", "reduce_master.prg", "reduce_prep.cpl",
                                      "reduce_prep.prg", "thargood.fits", "atmoexan.fits", "flxstd.fits"};
    const char *renamed[] = {"wfxb_", "errw", "fxb_", "err_", "thar_", "errthar_", "wpol_"};
    for (const exposure &e : exps) {
        const std::string stem = stem_of(e);
        for (const char *ext : {".cpl", ".prg", ".sof"})
            names.push_back("reduce_" + stem + ext);
        names.push_back(d + "_sci_" + stem + ".fits");
        names.push_back("esorex_" + stem + ".log");
        for (const std::string &chip : chips_of(e)) {
            names.push_back("vexolan_" + stem + "_" + letter_of(chip) + ".dat");
            for (const char *prefix : renamed)
                names.push_back(prefix + d + "_sci_" + stem + "_" + letter_of(chip) + ".fits");
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The master script's "source" lines as sh reads them.
std::string as_sh(const std::string &master)
{
    std::string cmd;
    for (const std::string &l : lines_of(master))
        if (l.rfind("source ", 0) == 0)
            cmd += ". ./" + l.substr(7) + "\n";
    return cmd;
}

struct shell {
    const char *path;
    bool csh;
};
const shell SHELLS[] = {{"/bin/sh", false}, {"/bin/bash", false}, {"/bin/bsd-csh", true}, {"/bin/tcsh", true}};

// Pandrel's scripts for the object, run through its master script by one
// shell in a fresh directory; then check(directory, result).
template <typename Check>
void run_night(const shell &sh, const std::string &d, const std::vector<exposure> &exps, const char *esorex,
               Check check)
{
    SCOPED_TRACE(std::string(sh.path) + " " + d);
    scriptdir top;
    tempdir bin;
    make_stubs(bin, esorex);
    write_scripts(night(d, exps), 0);
    const std::string dir = top.dir / d;
    lay_out(dir, d, exps);

    run_spec s;
    s.program = sh.path;
    if (sh.csh)
        s.args = {"-f", "reduce_master.cpl"};
    else if (std::string(sh.path) == "/bin/bash")
        s.args = {"reduce_master.cpl"};
    else
        s.args = {"-c", as_sh(read_file(dir + "/reduce_master.cpl"))};
    s.cwd = dir;
    s.env = {{"PATH", bin.path + ":/usr/bin:/bin"}, {"LC_ALL", "C"}};
    check(dir, run_program(s));
}

void check_products(const std::string &dir, const std::string &d, const std::vector<exposure> &exps,
                    const run_result &r)
{
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(entries(dir), expected_entries(d, exps));
    for (const exposure &e : exps)
        for (const std::string &chip : chips_of(e)) {
            const std::string name = "wpol_" + d + "_sci_" + stem_of(e) + "_" + letter_of(chip) + ".fits";
            if (exists(dir + "/" + name)) {
                EXPECT_EQ(read_file(dir + "/" + name), "reduce_" + stem_of(e) + "_sci.sof " + chip + "\n") << name;
            }
        }
    char target[256] = {};
    const std::string link = dir + "/" + d + "_sci_" + stem_of(exps[0]) + ".fits";
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), "/raw/" + d + "_" + stem_of(exps[0]) + ".fits");
}

void run_object(const shell &sh, const std::string &d, const std::vector<exposure> &exps)
{
    run_night(sh, d, exps, ESOREX,
              [&](const std::string &dir, const run_result &r) { check_products(dir, d, exps, r); });
}

// Three exposures of one object, the arms interleaved, so that each clean-up
// meets products of the same arm and of the other one made before it.
const std::vector<exposure> BLUE_FIRST = {{"437", 1, "blue"}, {"564", 1, "red"}, {"437", 2, "blue"}};
const std::vector<exposure> RED_FIRST = {{"564", 1, "red"}, {"437", 1, "blue"}, {"564", 2, "red"}};

TEST(CplCleanUpRun, ArmNamedObjectsKeepEveryProductUnderShAndCsh)
{
    for (const shell &sh : SHELLS) {
        if (access(sh.path, X_OK) != 0) {
            ADD_FAILURE() << sh.path << " missing: install-deps.sh installs it";
            continue;
        }
        run_object(sh, "bluestar", BLUE_FIRST);
        run_object(sh, "redux", RED_FIRST);
        run_object(sh, "redl'x", BLUE_FIRST);
        run_object(sh, "blue;x", RED_FIRST);
    }
}

// The same stubs on an ordinary name: the scripts without keep lines leave
// the same kind of directory.
TEST(CplCleanUpRun, OrdinaryNameLeavesTheSameKindOfDirectory)
{
    for (const shell &sh : SHELLS)
        if (access(sh.path, X_OK) == 0)
            run_object(sh, "hd1", BLUE_FIRST);
}

// Nothing to keep: the keep lines add no message of their own (the renames'
// complaints are those of an ordinary name, word for word) and leave neither
// the directory nor the marker behind.
TEST(CplCleanUpRun, NoProductsKeepLinesSilentAndGone)
{
    for (const shell &sh : SHELLS) {
        if (access(sh.path, X_OK) != 0)
            continue;
        for (const std::string d : {"bluestar", "redux"}) {
            const std::vector<exposure> &exps = d == "redux" ? RED_FIRST : BLUE_FIRST;
            run_result plain;
            run_night(sh, "hd1", exps, ESOREX_NOTHING, [&](const std::string &, const run_result &r) { plain = r; });
            EXPECT_NE(plain.err, "") << sh.path;
            run_night(sh, d, exps, ESOREX_NOTHING, [&](const std::string &dir, const run_result &r) {
                EXPECT_EQ(r.status, plain.status);
                EXPECT_EQ(r.out, plain.out);
                EXPECT_EQ(r.err, plain.err);
                for (const std::string &name : entries(dir))
                    EXPECT_EQ(name.find("keep"), std::string::npos) << name;
            });
        }
    }
}

} // namespace
