// The generator read back through CFITSIO, as Pandrel and the pipeline read
// its frames.
#include "gennight.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "fitsowner.h"
#include "run_program.h"
#include "tempdir.h"

namespace {

// A frame opened for reading, with one status shared by every call. CFITSIO functions do nothing
// once status is above zero, so the first failure sticks: later reads return an empty string or 0,
// and a single check of status at the end of a test covers all the reads before it.
struct opened {
    fitsowner f;
    int status = 0;
    explicit opened(const std::string &path) { fits_open_file(&f.fptr, path.c_str(), READONLY, &status); }
    std::string str(const char *key)
    {
        char v[FLEN_VALUE] = "";
        ffgky(f.fptr, TSTRING, key, v, nullptr, &status);
        return v;
    }
    // Numeric cards of either kind are read this way, as CFITSIO converts an integer card to
    // double.
    double dbl(const char *key)
    {
        double v = 0;
        ffgky(f.fptr, TDOUBLE, key, &v, nullptr, &status);
        return v;
    }
    int hdus()
    {
        int n = 0;
        ffthdu(f.fptr, &n, &status);
        return n;
    }
};

// Writes one default frame per row and reads back the cards that tell kind, arm and time. The same
// path is used for each row, which also exercises the replacing of an existing file.
TEST(GenNight, DefaultFramesCarryTheirKindAndArm)
{
    tempdir dir;
    struct row {
        gen_kind kind;
        int red;
        const char *catg, *type, *wlenkey;
    };
    const row rows[] = {
        {GEN_SCI, 0, "SCIENCE", "OBJECT", "HIERARCH ESO INS GRAT1 WLEN"},
        {GEN_STD, 1, "CALIB", "STD", "HIERARCH ESO INS GRAT2 WLEN"},
        {GEN_BIAS, 1, "CALIB", "BIAS", "HIERARCH ESO INS GRAT2 WLEN"},
        {GEN_FLAT, 0, "CALIB", "LAMP,FLAT", "HIERARCH ESO INS GRAT1 WLEN"},
        {GEN_FMT, 0, "CALIB", "LAMP,FMTCHK", "HIERARCH ESO INS GRAT1 WLEN"},
    };
    for (const row &r : rows) {
        const std::string path = dir / "f.fits";
        ASSERT_EQ(gen_write(gen_default(r.kind, r.red), path), 0);
        opened o(path);
        EXPECT_EQ(o.str("HIERARCH ESO DPR CATG"), r.catg);
        EXPECT_EQ(o.str("HIERARCH ESO DPR TYPE"), r.type);
        EXPECT_EQ(o.str("HIERARCH ESO INS PATH"), r.red ? "RED" : "BLUE");
        EXPECT_EQ(o.dbl(r.wlenkey), r.red ? 564 : 437);
        // Both sides are booleans: the chip name must contain MIT for a red frame and must not for
        // a blue one.
        EXPECT_EQ(o.str("HIERARCH ESO DET CHIP1 NAME").find("MIT") != std::string::npos, r.red == 1);
        // An exact comparison, so the card's text has to carry enough digits to give the same
        // double back.
        EXPECT_EQ(o.dbl("MJD-OBS"), 56446.98);
        // The fraction .98 of a day is 84672 seconds, that is 23 h 31 min 12 s, which gives the
        // time in the name.
        EXPECT_EQ(o.str("ARCFILE"), "UVES.2013-06-03T23:31:12.000.fits");
        EXPECT_EQ(o.status, 0) << r.type;
    }
}

// Edits cards in memory, then checks the written header, so both the editing functions and the
// writing of each value type are covered.
TEST(GenNight, CardsCanBeChangedRemovedAndAdded)
{
    tempdir dir;
    gen_frame f = gen_default(GEN_SCI);
    gen_set(f, "HIERARCH ESO OBS TARG NAME", "HD 12345-A");
    gen_set(f, "EXPTIME", 3600.0);
    EXPECT_EQ(gen_remove(f, "HIERARCH ESO INS MODE"), 1);
    // The second removal finds nothing and says so, which also shows that the card was held only
    // once.
    EXPECT_EQ(gen_remove(f, "HIERARCH ESO INS MODE"), 0);
    gen_set(f, "HIERARCH ESO INS SENS99 MEAN", 3);
    gen_set_time(f, 56447.5);
    const std::string path = dir / "f.fits";
    ASSERT_EQ(gen_write(f, path), 0);
    opened o(path);
    EXPECT_EQ(o.str("HIERARCH ESO OBS TARG NAME"), "HD 12345-A");
    EXPECT_EQ(o.dbl("EXPTIME"), 3600);
    EXPECT_EQ(o.dbl("HIERARCH ESO INS SENS99 MEAN"), 3);
    // MJD 56447.5 is noon of the day after 56447 minus one, so setting the time must have carried
    // the date over from 3 to 4 June.
    EXPECT_EQ(o.str("ARCFILE"), "UVES.2013-06-04T12:00:00.000.fits");
    // Status has to be checked before the next read, which is meant to fail and leaves its error
    // in it.
    EXPECT_EQ(o.status, 0);
    o.str("HIERARCH ESO INS MODE");
    EXPECT_EQ(o.status, KEY_NO_EXIST);
}

// Writes four layouts in turn to one path. Each read sits in its own block, so that the opened
// object is gone before the path is written again.
TEST(GenNight, SecondHduAndRedImageLayout)
{
    tempdir dir;
    const std::string path = dir / "f.fits";
    int type = -1;

    gen_frame bias = gen_default(GEN_BIAS);
    gen_second_image(bias, "MIT/LL CCID-20");
    ASSERT_EQ(gen_write(bias, path), 0);
    {
        opened o(path);
        EXPECT_EQ(o.hdus(), 2);
        // Moves are relative: one HDU on from the primary, where opening the file leaves the
        // position.
        ffmrhd(o.f.fptr, 1, &type, &o.status);
        EXPECT_EQ(type, IMAGE_HDU);
        EXPECT_EQ(o.str("HIERARCH ESO DET CHIP1 NAME"), "MIT/LL CCID-20");
    }
    gen_frame tab = gen_default(GEN_BIAS);
    gen_second_table(tab);
    ASSERT_EQ(gen_write(tab, path), 0);
    {
        opened o(path);
        ffmrhd(o.f.fptr, 1, &type, &o.status);
        EXPECT_EQ(type, BINARY_TBL);
    }
    gen_frame red = gen_default(GEN_BIAS, 1);
    gen_add_data(red, 40, 30);
    ASSERT_EQ(gen_write(red, path), 0);
    {
        opened o(path);
        EXPECT_EQ(o.hdus(), 3);
        // Starts at -1 so that the 0 expected of a data-less primary can only come from the call.
        int naxis = -1;
        ffgidm(o.f.fptr, &naxis, &o.status);
        EXPECT_EQ(naxis, 0);
        // The order matters: the upper chip must be the first extension and the lower the second.
        // Each pass moves one HDU on, and the header reads then apply to that extension.
        for (const char *chip : {"REDU", "REDL"}) {
            ffmrhd(o.f.fptr, 1, &type, &o.status);
            long naxes[2] = {0, 0};
            ffgisz(o.f.fptr, 2, naxes, &o.status);
            EXPECT_EQ(o.str("EXTNAME"), chip);
            EXPECT_EQ(naxes[0], 40);
            EXPECT_EQ(naxes[1], 30);
            EXPECT_EQ(o.str("CTYPE1"), "PIXEL");
        }
        EXPECT_EQ(o.status, 0);
    }
    gen_frame blue = gen_default(GEN_FLAT);
    gen_add_data(blue, 20, 10);
    ASSERT_EQ(gen_write(blue, path), 0);
    {
        opened o(path);
        EXPECT_EQ(o.hdus(), 1);
        // Room for all 20 x 10 pixels of the blue image.
        double pix[200] = {};
        int anynul = 0;
        ffgpv(o.f.fptr, TDOUBLE, 1, 200, nullptr, pix, &anynul, &o.status);
        // Pixel 57, counted from 0, lies in the third row, as 57 = 2 x 20 + 17. The tolerance
        // leaves room for the noise around the mean level of a flat.
        EXPECT_NEAR(pix[57], 15000, 1000);
        EXPECT_EQ(o.status, 0);
    }
}

// Pads a frame heavily and checks that exactly 600 cards are added, that no key occurs twice, and
// that the header still starts with ORIGIN although the new cards are spread through it.
TEST(GenNight, PaddingAddsDistinctCardsAndKeepsTheRead)
{
    tempdir dir;
    gen_frame f = gen_default(GEN_SCI, 1);
    const std::size_t before = f.prim.cards.size();
    gen_pad(f, 600, 7);
    ASSERT_EQ(f.prim.cards.size(), before + 600);
    std::set<std::string> keys;
    // insert reports false in second for a key already in the set, so a duplicate fails under its
    // own name.
    for (const gen_card &c : f.prim.cards)
        EXPECT_TRUE(keys.insert(c.key).second) << c.key;
    EXPECT_EQ(f.prim.cards[0].key, "ORIGIN");
    const std::string path = dir / "f.fits";
    ASSERT_EQ(gen_write(f, path), 0);
    opened o(path);
    EXPECT_EQ(o.dbl("HIERARCH ESO INS SENS26 MEAN"), gen_find(f, "HIERARCH ESO INS SENS26 MEAN")->dval);
    EXPECT_EQ(o.status, 0);
}

// With more targets than the sample ones, each night takes the next targets
// in turn, and its afternoon calibrates every setup they use.
TEST(GenNight, TargetsTakenInTurnThroughTheNights)
{
    gen_night_opts o;
    o.nights = 3;
    o.nsci = 8;
    o.nobj = 20;
    std::vector<std::set<std::string>> targets(3);
    std::vector<std::set<std::string>> sci_setups(3), flat_setups(3);
    for (const gen_planned &p : gen_plan_night(o)) {
        // Nights are cut at noon, not midnight: MJD 56446.98 gives 0.48 and 56447.2 gives 0.7,
        // both night 0, while 56447.6 gives 1.1, night 1.
        const int night = static_cast<int>(gen_find(p.frame, "MJD-OBS")->dval - o.mjd0 - 0.5);
        // A setup is told apart here by mode and binning in x, for example BLUE with 1.
        const std::string setup = gen_find(p.frame, "HIERARCH ESO INS MODE")->sval + " " +
                                  std::to_string(gen_find(p.frame, "HIERARCH ESO DET WIN1 BINX")->ival);
        const std::string catg = gen_find(p.frame, "HIERARCH ESO DPR CATG")->sval;
        const std::string type = gen_find(p.frame, "HIERARCH ESO DPR TYPE")->sval;
        if (catg == "SCIENCE") {
            targets[night].insert(gen_find(p.frame, "HIERARCH ESO OBS TARG NAME")->sval);
            sci_setups[night].insert(setup);
        } else if (type == "LAMP,FLAT") {
            flat_setups[night].insert(setup);
        }
    }
    std::set<std::string> all;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(targets[k].size(), 8u) << k;
        all.insert(targets[k].begin(), targets[k].end());
        // Flats stand for the calibrations as a whole: each setup of a night's science must have
        // flats from that same night.
        for (const std::string &s : sci_setups[k])
            EXPECT_TRUE(flat_setups[k].count(s)) << k << " " << s;
    }
    // Nights 0 and 1 take targets 0 to 15, night 2 targets 16 to 19 and 0 to 3.
    EXPECT_EQ(all.size(), 20u);
    // The turn has come round to target 0 again by night 2, so this sample target is seen on both
    // nights.
    EXPECT_TRUE(targets[0].count("HE 0515-4414") && targets[2].count("HE 0515-4414"));
    EXPECT_TRUE(targets[1].count("HE 0101-1887"));
}

// Runs the built program itself with default counts, then follows its list to every frame.
TEST(GenNight, ProgramWritesANightAndItsList)
{
    tempdir dir;
    run_spec s;
    s.program = built_program("gennight");
    s.args = {"-seed", "3", "night"};
    // OUTDIR is given relative to this directory, while the list must still hold absolute paths.
    s.cwd = dir.path;
    run_result r = run_program(s);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream list(read_file(dir / "night/night.list"));
    std::string line;
    std::set<std::string> types;
    double last = 0;
    int n = 0;
    while (std::getline(list, line)) {
        // rfind with position 0 matches only at the start of the line, so this checks the prefix.
        // The last digit of the day is left open because a night runs past midnight.
        ASSERT_EQ(line.rfind(dir.path + "/night/UVES.2013-06-0", 0), 0u) << line;
        opened o(line);
        types.insert(o.str("HIERARCH ESO DPR CATG") + " " + o.str("HIERARCH ESO DPR TYPE"));
        const double mjd = o.dbl("MJD-OBS");
        // Strictly increasing times show that the list is in time order with no two frames at the
        // same time.
        EXPECT_GT(mjd, last);
        last = mjd;
        EXPECT_EQ(o.status, 0) << line;
        ++n;
    }
    // The default counts give at least one frame of each kind, so all nine pairs must appear.
    EXPECT_EQ(types, (std::set<std::string>{"ACQUISITION OBJECT", "CALIB BIAS", "CALIB LAMP,FLAT", "CALIB LAMP,FMTCHK",
                                            "CALIB LAMP,ORDERDEF", "CALIB LAMP,WAVE", "CALIB STD",
                                            "SCIENCE OBJECT", "TEST OBJECT"}));
    // The count the program prints must equal the number of lines in its list.
    EXPECT_EQ(r.out, "gennight: " + std::to_string(n) + " frames in night, listed in night/night.list\n");
}

} // namespace
