// Object directories, links, information and SOF files of generated nights,
// as a user sees them after running Pandrel.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "link_fixture.h"
#include "gennight.h"
#include "run_program.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

// One raw frame of a test night. values: what its information line shows
// after the two names, for a science exposure of the frame's own arm.
struct shot {
    gen_kind kind;
    int red;
    double mjd;
    const char *target;
    int bin;
    const char *values;
};

// Blue 437 nm and red 564 nm afternoon calibrations, a standard per arm, two
// blue exposures of one target written in two cases, a red one, and a binned
// blue exposure that nothing calibrates.
enum { B1, B2, BFMT, BORD, BFLAT, BWAV, BSTD, BSCI1, BSCI2, R1, R2, RFMT, RORD, RFLAT, RWAV, RSTD, RSCI, NOCAL };
const shot NIGHT[] = {
    {GEN_BIAS, 0, 56446.60, "", 1, " 0.0     0.00 56446.60000000  0.0   0.0 0"},
    {GEN_BIAS, 0, 56446.61, "", 1, " 0.0     0.00 56446.61000000  0.0   0.0 0"},
    {GEN_FMT, 0, 56446.62, "", 1, " 1.0     5.00 56446.62000000 11.6  14.2 85550"},
    {GEN_ORD, 0, 56446.63, "", 1, " 1.0     8.00 56446.63000000 11.6  14.2 85550"},
    {GEN_FLAT, 0, 56446.64, "", 1, " 1.0    10.00 56446.64000000 11.6  14.2 85550"},
    {GEN_WAV, 0, 56446.65, "", 1, " 1.0    15.00 56446.65000000 11.6  14.2 85550"},
    {GEN_STD, 0, 56446.95, "LTT 7987", 1, " 1.0   120.00 56446.95000000 11.6  14.2 85550"},
    {GEN_SCI, 0, 56446.98, "HD 12345-A", 1, " 1.0  1800.00 56446.98000000 11.6  14.2 85550"},
    {GEN_SCI, 0, 56447.01, "hd 12345-a", 1, " 1.0  1800.00 56447.01000000 11.6  14.2 85550"},
    {GEN_BIAS, 1, 56446.70, "", 1, " 0.0     0.00 56446.70000000  0.0   0.0 0"},
    {GEN_BIAS, 1, 56446.71, "", 1, " 0.0     0.00 56446.71000000  0.0   0.0 0"},
    {GEN_FMT, 1, 56446.72, "", 1, " 1.0     5.00 56446.72000000 12.0  14.2 114600"},
    {GEN_ORD, 1, 56446.73, "", 1, " 1.0     8.00 56446.73000000 12.0  14.2 114600"},
    {GEN_FLAT, 1, 56446.74, "", 1, " 1.0    10.00 56446.74000000 12.0  14.2 114600"},
    {GEN_WAV, 1, 56446.75, "", 1, " 1.0    15.00 56446.75000000 12.0  14.2 114600"},
    {GEN_STD, 1, 56446.96, "LTT 7987", 1, " 1.0   120.00 56446.96000000 12.0  14.2 114600"},
    {GEN_SCI, 1, 56447.04, "HD 12345-A", 1, " 1.0  1800.00 56447.04000000 12.0  14.2 114600"},
    {GEN_SCI, 0, 56447.06, "BD+17 3248", 2, " 1.0  1800.00 56447.06000000 11.6  14.2 85550"},
};

gen_frame make(const shot &s)
{
    gen_exposure e;
    e.kind = s.kind;
    e.mjd = s.mjd;
    e.target = s.target;
    e.setup.binx = e.setup.biny = s.bin;
    if (s.red) {
        e.setup.red = 1;
        e.setup.wlen = 564;
        e.setup.mode = "RED";
    }
    gen_frame f = gen_make(e);
    // Distinct arm temperatures show which one a line takes.
    gen_set(f, "HIERARCH ESO INS TEMP1 MEAN", 11.57);
    gen_set(f, "HIERARCH ESO INS TEMP2 MEAN", 12.04);
    gen_set(f, "HIERARCH ESO INS SENS26 MEAN", 14.23);
    return f;
}

std::string real_path(const std::string &p)
{
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? buf : p;
}

std::string left(const std::string &s, std::size_t w) { return s.size() < w ? s + std::string(w - s.size(), ' ') : s; }
std::string right(const std::string &s, std::size_t w) { return s.size() < w ? std::string(w - s.size(), ' ') + s : s; }

// What a user finds under a directory: every directory, every link with its
// target (not followed), every file with its contents.
std::map<std::string, std::string> tree(const std::string &top)
{
    std::map<std::string, std::string> t;
    for (const auto &e : fs::recursive_directory_iterator(top)) {
        const std::string rel = fs::relative(e.path(), top).string();
        if (e.is_symlink())
            t[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            t[rel] = "dir";
        else
            t[rel] = read_file(e.path().string());
    }
    return t;
}


// One linked frame of a science exposure, in the order of its files.
struct linked {
    const char *infotag;
    std::string link;
    int frame;
    const char *softag;
    const char *word;
};

// A generated night in a fresh directory: raw frames under raw/, their list,
// and Pandrel run beside them without reduction scripts.
class LinkRun : public testing::Test {
  protected:
    tempdir dir;
    std::string raw;
    void SetUp() override
    {
        raw = real_path(dir.path) + "/raw";
        fs::create_directory(raw);
    }
    std::string file(int i) const { return gen_arcname(NIGHT[i].mjd); }
    std::string path(int i) const { return raw + "/" + file(i); }
    // Writes the frames and a list of them, in the order given.
    void write_night(const std::vector<int> &frames, const std::string &list = "night.list")
    {
        std::string text;
        for (int i : frames) {
            std::string err;
            ASSERT_EQ(gen_write(make(NIGHT[i]), path(i), &err), 0) << err;
            text += path(i) + "\n";
        }
        write_file(dir / list, text);
    }
    run_result pandrel(std::vector<std::string> args)
    {
        run_spec s;
        s.program = built_program("Pandrel");
        s.argv0 = "Pandrel";
        s.args = {"-redscr"};
        s.args.insert(s.args.end(), args.begin(), args.end());
        s.cwd = dir.path;
        return run_program(s);
    }
    // The links, information file and SOF file of one science exposure.
    void expect_exposure(const std::string &obj, const std::string &tail, const std::vector<linked> &frames,
                         bool blue)
    {
        std::string info, sof;
        for (const linked &l : frames) {
            EXPECT_EQ(fs::read_symlink(dir / obj + "/" + l.link).string(), path(l.frame)) << l.link;
            info += l.infotag + left(l.link, 50) + " " + right(file(l.frame), 33) + " " + NIGHT[l.frame].values + "\n";
            sof += l.link + " " + l.softag + " " + l.word + "\n";
        }
        EXPECT_EQ(read_file(dir / obj + "/info_" + tail + ".dat"), info);
        EXPECT_EQ(read_file(dir / obj + "/reduce_" + tail + ".sof"),
                  sof + (blue ? BLUE_BLOCK : RED_BLOCK) + REFERENCE_BLOCK);
    }
};

const std::vector<std::string> COUNTS = {"-bias", "2", "-flat", "1", "-wav", "1", "-ord", "1", "-fmt", "1"};

std::vector<int> whole_night()
{
    std::vector<int> all;
    for (int i = 0; i < static_cast<int>(std::size(NIGHT)); i++)
        all.push_back(i);
    return all;
}

std::vector<linked> blue_exposure(const std::string &tail, int sci, bool with_std)
{
    std::vector<linked> l{{"SCI  ", "hds12345ma_sci_" + tail + ".fits", sci, "SCIENCE_BLUE", "sci"}};
    if (with_std)
        l.push_back({"STD  ", "ltts7987_std_" + tail + "_01.fits", BSTD, "STANDARD_BLUE", "std"});
    // The nearer bias comes first.
    l.insert(l.end(), {{"WAV  ", "thar_wav_" + tail + "_01.fits", BWAV, "ARC_LAMP_BLUE", "wav1,wav2"},
                       {"ORD  ", "thar_ord_" + tail + "_01.fits", BORD, "ORDER_FLAT_BLUE", "ord"},
                       {"FMT  ", "thar_fmt_" + tail + "_01.fits", BFMT, "ARC_LAMP_FORM_BLUE", "pred"},
                       {"FLAT ", "flat_cal_" + tail + "_01.fits", BFLAT, "FLAT_BLUE", "flat"},
                       {"BIAS ", "bias_cal_" + tail + "_01.fits", B2, "BIAS_BLUE", "bias"},
                       {"BIAS ", "bias_cal_" + tail + "_02.fits", B1, "BIAS_BLUE", "bias"}});
    return l;
}

std::vector<linked> red_exposure(bool with_std)
{
    std::vector<linked> l{{"SCI  ", "hds12345ma_sci_564_01.fits", RSCI, "SCIENCE_RED", "sci"}};
    if (with_std)
        l.push_back({"STD  ", "ltts7987_std_564_01_01.fits", RSTD, "STANDARD_RED", "std"});
    l.insert(l.end(), {{"WAV  ", "thar_wav_564_01_01.fits", RWAV, "ARC_LAMP_RED", "wav1,wav2"},
                       {"ORD  ", "thar_ord_564_01_01.fits", RORD, "ORDER_FLAT_RED", "ord"},
                       {"FMT  ", "thar_fmt_564_01_01.fits", RFMT, "ARC_LAMP_FORM_RED", "pred"},
                       {"FLAT ", "flat_cal_564_01_01.fits", RFLAT, "FLAT_RED", "flat"},
                       {"BIAS ", "bias_cal_564_01_01.fits", R2, "BIAS_RED", "bias"},
                       {"BIAS ", "bias_cal_564_01_02.fits", R1, "BIAS_RED", "bias"}});
    return l;
}

std::set<std::string> names_of(const std::vector<std::vector<linked>> &exposures, std::set<std::string> extra)
{
    for (const auto &e : exposures)
        for (const linked &l : e)
            extra.insert(l.link);
    return extra;
}

std::set<std::string> entries(const std::string &d)
{
    std::set<std::string> s;
    for (const auto &e : fs::directory_iterator(d))
        s.insert(e.path().filename().string());
    return s;
}

// Blue and red, with and without standards; two spellings of one target in
// one directory; the biases chosen for both blue exposures linked for each.
TEST_F(LinkRun, NightWithAndWithoutStandards)
{
    for (bool with_std : {false, true}) {
        SCOPED_TRACE(with_std ? "-std 1" : "no standards");
        fs::remove_all(dir / "hds12345ma");
        fs::remove_all(dir / "bdp17s3248");
        write_night(whole_night());
        std::vector<std::string> args = COUNTS;
        if (with_std)
            args.insert(args.end(), {"-std", "1"});
        args.push_back("night.list");
        const run_result r = pandrel(args);
        ASSERT_EQ(r.status, 1) << r.err;

        EXPECT_EQ(entries(dir.path), (std::set<std::string>{"raw", "night.list", "hds12345ma", "bdp17s3248"}));
        const auto first = blue_exposure("437_01", BSCI1, with_std), second = blue_exposure("437_02", BSCI2, with_std),
                   red = red_exposure(with_std);
        EXPECT_EQ(entries(dir / "hds12345ma"),
                  names_of({first, second, red}, {"info_437_01.dat", "reduce_437_01.sof", "info_437_02.dat",
                                                  "reduce_437_02.sof", "info_564_01.dat", "reduce_564_01.sof"}));
        expect_exposure("hds12345ma", "437_01", first, true);
        expect_exposure("hds12345ma", "437_02", second, true);
        expect_exposure("hds12345ma", "564_01", red, false);
        // Nothing calibrates the binned exposure: its single line, then both blocks.
        const std::vector<linked> alone{{"SCI  ", "bdp17s3248_sci_437_01.fits", NOCAL, "SCIENCE_BLUE", "sci"}};
        EXPECT_EQ(entries(dir / "bdp17s3248"),
                  names_of({alone}, {"info_437_01.dat", "reduce_437_01.sof"}));
        expect_exposure("bdp17s3248", "437_01", alone, true);
    }
}

TEST_F(LinkRun, SecondRunStopsAtTheFirstObjectAndTouchesNothing)
{
    write_night(whole_night());
    std::vector<std::string> args = COUNTS;
    args.push_back("night.list");
    const run_result first = pandrel(args);
    ASSERT_EQ(first.status, 1) << first.err;
    const auto before = tree(dir.path);
    const run_result second = pandrel(args);
    EXPECT_EQ(second.status, 1);
    // The same warnings as before, then the refusal at the earliest object.
    EXPECT_EQ(second.err, first.err + "\aPandrel: FATAL ERROR: UVES_link(): Object directory hds12345ma\n"
                                      "\talready exists!\n");
    EXPECT_EQ(tree(dir.path), before);
}

// The user removed some directories of an earlier run and ran again: the
// third object's directory still stands. The run stops before the first
// object is laid out, scripts included, so no directory is left half built.
TEST_F(LinkRun, LaterObjectsDirectoryStopsTheRunBeforeAnythingIsMade)
{
    std::string list;
    for (int k = 1; k <= 4; k++) {
        gen_exposure e;
        e.mjd = 56446.9 + 0.01 * k;
        e.target = "HD" + std::to_string(k);
        const std::string frame = raw + "/" + gen_arcname(e.mjd);
        ASSERT_EQ(gen_write(gen_make(e), frame), 0);
        list += frame + "\n";
    }
    write_file(dir / "night.list", list);
    fs::create_directory(dir / "hd3");
    write_file(dir / "hd3/notes.txt", "mine\n");
    const auto before = tree(dir.path);
    run_spec s;
    s.program = built_program("Pandrel");
    s.argv0 = "Pandrel";
    // Readable reference frames, so the refusal is the only message.
    s.args = {"-bias", "0", "-flat", "0", "-wav", "0", "-ord", "0", "-fmt", "0"};
    for (const char *opt : {"-tharfile", "-atmofile", "-flstfile"})
        s.args.insert(s.args.end(), {opt, real_path(dir / "night.list")});
    s.args.push_back("night.list");
    s.cwd = dir.path;
    run_result r = run_program(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\aPandrel: FATAL ERROR: UVES_link(): Object directory hd3\n\talready exists!\n");
    EXPECT_EQ(tree(dir.path), before);

    // With it out of the way the same run lays out all four.
    fs::remove_all(dir / "hd3");
    r = run_program(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    for (const char *obj : {"hd1", "hd2", "hd3", "hd4"})
        EXPECT_TRUE(fs::is_regular_file(dir / (std::string(obj) + "/Makefile"))) << obj;
}

// The directory is met before the exposure's names, as making it would
// meet it: an existing one is named even where a name would be too long.
TEST_F(LinkRun, ExistingDirectoryBeforeTooLongNames)
{
    gen_exposure e;
    e.target = std::string(46, 'A');
    const std::string frame = raw + "/" + gen_arcname(e.mjd);
    ASSERT_EQ(gen_write(gen_make(e), frame), 0);
    write_file(dir / "night.list", frame + "\n");
    fs::create_directory(dir / std::string(46, 'a'));
    const auto before = tree(dir.path);
    const run_result r = pandrel({"-bias", "0", "-flat", "0", "-wav", "0", "-ord", "0", "-fmt", "0", "night.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\aPandrel: FATAL ERROR: UVES_link(): Object directory " + std::string(46, 'a') +
                         "\n\talready exists!\n");
    EXPECT_EQ(tree(dir.path), before);
}

TEST_F(LinkRun, DebugModeCreatesNothing)
{
    write_night(whole_night());
    const auto before = tree(dir.path);
    std::vector<std::string> args = COUNTS;
    args.insert(args.end(), {"-d", "night.list"});
    const run_result r = pandrel(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(tree(dir.path), before);
}

// Running numbers from 100 on print with three digits in every name.
TEST_F(LinkRun, HundredthExposure)
{
    std::string list;
    for (int i = 0; i < 100; i++) {
        gen_exposure e;
        e.mjd = 56446.9 + i * 0.001;
        e.target = "HD 1"; // made safe: hds1
        const std::string p = raw + "/" + gen_arcname(e.mjd);
        ASSERT_EQ(gen_write(gen_make(e), p), 0);
        list += p + "\n";
    }
    write_file(dir / "night.list", list);
    const run_result r =
        pandrel({"-bias", "0", "-flat", "0", "-wav", "0", "-ord", "0", "-fmt", "0", "night.list"});
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::set<std::string> files = entries(dir / "hds1");
    EXPECT_EQ(files.size(), 300u);
    for (const char *n : {"hds1_sci_437_01.fits", "info_437_09.dat", "reduce_437_99.sof", "hds1_sci_437_100.fits",
                          "info_437_100.dat", "reduce_437_100.sof"})
        EXPECT_EQ(files.count(n), 1u) << n;
    const std::string last = raw + "/" + gen_arcname(56446.9 + 99 * 0.001);
    EXPECT_EQ(fs::read_symlink(dir / "hds1/hds1_sci_437_100.fits").string(), last);
    EXPECT_EQ(read_file(dir / "hds1/reduce_437_100.sof"),
              "hds1_sci_437_100.fits SCIENCE_BLUE sci\n" + BLUE_BLOCK + REFERENCE_BLOCK);
    EXPECT_EQ(read_file(dir / "hds1/info_437_100.dat").substr(0, 56),
              "SCI  hds1_sci_437_100.fits" + std::string(30, ' '));
}

// A single FITS file named by a relative path gets an absolute target, so the
// link resolves from inside the object directory.
TEST_F(LinkRun, SingleFileByRelativePath)
{
    std::string err;
    ASSERT_EQ(gen_write(make(NIGHT[BSCI1]), path(BSCI1), &err), 0) << err;
    const run_result r = pandrel({"-bias", "0", "-flat", "0", "-wav", "0", "-ord", "0", "-fmt", "0",
                                  "raw/" + file(BSCI1)});
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(fs::read_symlink(dir / "hds12345ma/hds12345ma_sci_437_01.fits").string(), path(BSCI1));
    EXPECT_TRUE(fs::is_regular_file(dir / "hds12345ma/hds12345ma_sci_437_01.fits"));
    expect_exposure("hds12345ma", "437_01", {{"SCI  ", "hds12345ma_sci_437_01.fits", BSCI1, "SCIENCE_BLUE", "sci"}},
                    true);
}

// An empty target name names no directory: the objects before it are laid
// out, then its directory cannot be made, and nothing of it is written
// anywhere else.
TEST_F(LinkRun, EmptyTargetName)
{
    write_night({BSCI1});
    gen_frame f = make(NIGHT[BSCI2]);
    gen_set(f, "HIERARCH ESO OBS TARG NAME", "");
    const std::string nameless = raw + "/nameless.fits";
    std::string err;
    ASSERT_EQ(gen_write(f, nameless, &err), 0) << err;
    write_file(dir / "night.list", nameless + "\n" + path(BSCI1) + "\n");
    const run_result r = pandrel({"-bias", "0", "-flat", "0", "-wav", "0", "-ord", "0", "-fmt", "0", "night.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\aPandrel: FATAL ERROR: UVES_link(): Cannot create directory .\n\tCheck permission settings?\n");
    EXPECT_EQ(entries(dir.path), (std::set<std::string>{"raw", "night.list", "hds12345ma"}));
    expect_exposure("hds12345ma", "437_01", {{"SCI  ", "hds12345ma_sci_437_01.fits", BSCI1, "SCIENCE_BLUE", "sci"}},
                    true);
    EXPECT_FALSE(fs::exists("/info_437_01.dat"));
    EXPECT_FALSE(fs::exists("/reduce_437_01.sof"));
}

// Target names that cannot name a directory, or names that would pass their
// limits, are refused before anything is made for any object.
TEST_F(LinkRun, RefusedNamesBeforeAnythingIsMade)
{
    const std::string a46(46, 'a');
    const struct {
        const char *target, *type;
    } cases[] = {{"A/B", "a/b"}, {"..", ".."}, {"/", "/"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        gen_exposure e;
        e.mjd = 56447.2;
        e.target = c.target;
        const std::string bad = raw + "/" + gen_arcname(e.mjd);
        ASSERT_EQ(gen_write(gen_make(e), bad), 0);
        write_night({BSCI1});
        write_file(dir / "night.list", path(BSCI1) + "\n" + bad + "\n");
        const auto before = tree(dir.path);
        const run_result r =
            pandrel({"-bias", "0", "-flat", "0", "-wav", "0", "-ord", "0", "-fmt", "0", "night.list"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\aPandrel: FATAL ERROR: UVES_link(): Target name " + std::string(c.type) +
                             " of FITS file\n\t" + bad +
                             "\n\tcannot be used as a file or directory name\n");
        EXPECT_EQ(tree(dir.path), before);
    }

    gen_exposure e;
    e.mjd = 56447.3;
    e.target = std::string(46, 'A');
    const std::string longer = raw + "/" + gen_arcname(e.mjd);
    ASSERT_EQ(gen_write(gen_make(e), longer), 0);
    write_file(dir / "night.list", path(BSCI1) + "\n" + longer + "\n");
    const auto before = tree(dir.path);
    const run_result r = pandrel({"-bias", "0", "-flat", "0", "-wav", "0", "-ord", "0", "-fmt", "0", "night.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\aPandrel: FATAL ERROR: UVES_link(): Name " + a46 + "/reduce_437_01.sof\n\tmade for target " +
                         a46 + " of FITS file\n\t" + longer + "\n\tis longer than 63 characters\n");
    EXPECT_EQ(tree(dir.path), before);
}

} // namespace
