// The header reader on frames written for each case: the record it fills,
// read in the test's own process, and every fatal message, from Pandrel run
// as a user runs it.
#include "headread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "messages.h"
#include "readtest.h"

namespace {

using edit = std::function<void(gen_frame &)>;

// A frame of the kind with the values the rows below expect.
gen_frame frame(gen_kind kind, int red)
{
    // The values set below differ from card to card, so a reader that took the wrong card would
    // show a wrong number in describe().
    gen_frame f = gen_default(kind, red);
    gen_set(f, "HIERARCH ESO INS TEMP1 MEAN", 11.5);
    gen_set(f, "HIERARCH ESO INS TEMP2 MEAN", 12.5);
    gen_set(f, "HIERARCH ESO INS SENS26 MEAN", 13.5);
    // Encoder and slit width are set just for the frame's own arm, because rf_arm() reads them
    // from that arm's cards alone.
    gen_set(f, red ? "HIERARCH ESO INS GRAT2 ENC" : "HIERARCH ESO INS GRAT1 ENC", red ? 2222 : 1111);
    gen_set(f, red ? "HIERARCH ESO INS SLIT3 WID" : "HIERARCH ESO INS SLIT2 WID", red ? 0.8 : 1.2);
    return f;
}

// What the reader made of a frame: type|object|catg|setting|mode|red|slitw|enc|temp1|temp2|sens26.
std::string describe(const UVES_head &h)
{
    char buf[512];
    // %g drops trailing zeros, so a slit width reads 0.8 and a field that a bias leaves unset
    // reads 0. The order of the fields matters beyond this function: ValuesByKind splits the same
    // text at the bars and picks fields by index.
    std::snprintf(buf, sizeof buf, "%s|%s|%s|%s|%s|%d|%g|%d|%g|%g|%g", h.type.c_str(), h.object.c_str(),
                  h.catg.c_str(), h.setting.c_str(), h.mode.c_str(), h.red, h.slitw, h.enc, h.temp1, h.temp2,
                  h.sens26);
    return buf;
}

// Runs the reader inside the test process through read(), which suits frames that are accepted. A
// fatal message does not return to its caller, so the tests of those start Pandrel as a separate
// process and use just the directory from here.
class HeadRead : public testing::Test {
  protected:
    tempdir dir;
    // The reader's messages are issued from this process, so the name has to be set here for the
    // warning to match warn_text().
    void SetUp() override { set_progname("Pandrel"); }
    // The record read from the frame, and what went to standard error.
    UVES_head read(const gen_frame &f, std::string *err = nullptr, const std::string &suffix = "")
    {
        // The same file is written again on each call, so a test can change its frame and read it
        // once more.
        const std::string path = dir / "f.fits";
        put_frame(f, path);
        // A fresh record for each call matters: a bias sets neither temperatures nor encoder, and
        // values left from an earlier frame would show up in describe().
        UVES_head h;
        testing::internal::CaptureStderr();
        // The suffix belongs to the name that is opened, not to the file that is written; "[1]"
        // selects the first HDU after the primary one.
        EXPECT_EQ(UVES_rfitshead(path + suffix, &h), 1);
        const std::string e = testing::internal::GetCapturedStderr();
        // A caller that passes no err is promising a silent read, so an unexpected warning fails
        // the test even if the record is right.
        if (err)
            *err = e;
        else
            EXPECT_EQ(e, "");
        return h;
    }
};

// One frame and the record it must give, as the text that describe() makes.
struct kindcase {
    const char *name;
    gen_kind kind;
    // Chooses the arm of the default frame, not the expected arm: the row "bias chip with MIT"
    // starts from 0 and must end up red.
    int red;
    edit change;
    const char *expect;
};

// For rows whose default frame is already the case to test.
const edit same = [](gen_frame &) {};
edit set_str(const char *key, const char *value)
{
    // The capture copies the two pointers, not the texts, so the arguments must outlive the edit.
    // The string literals and constants passed in this file do.
    return [=](gen_frame &f) { gen_set(f, key, value); };
}
edit set_dbl(const char *key, double value)
{
    return [=](gen_frame &f) { gen_set(f, key, value); };
}
edit drop(const char *key)
{
    // The result of gen_remove() is ignored, so dropping a card that the frame does not have goes
    // unnoticed. CardsAreReadInOrder needs the stricter gone() for that reason.
    return [=](gen_frame &f) { gen_remove(f, key); };
}
edit both(edit a, edit b)
{
    // The edits run in the order given, on the same frame. Nesting one both() in another chains
    // three or more.
    return [=](gen_frame &f) {
        a(f);
        b(f);
    };
}

// The reader's own key constants are in an unnamed namespace of its source file, so the tests
// spell the cards out themselves. A key changed in the reader alone therefore fails here.
const char *K_TYPE = "HIERARCH ESO DPR TYPE";
const char *K_CATG = "HIERARCH ESO DPR CATG";
const char *K_TARG = "HIERARCH ESO OBS TARG NAME";
const char *K_CHIP = "HIERARCH ESO DET CHIP1 NAME";

TEST_F(HeadRead, ValuesByKind)
{
    // The rows fix the order of the reader's tests. FLAT is looked for before the lamp words, and
    // WAV before ORD, so LAMP,ORDERDEF,WAVE is wav. Blue wavelengths are capped at 499 (520 gives
    // 499) and red ones raised to at least 500 (480 gives 500). A target called BIAS turns the
    // type into "bias" after classification, so the frame takes the bias path for arm and mode but
    // keeps category sci and its object name.
    const kindcase cases[] = {
        {"science blue", GEN_SCI, 0, same, "hes0515m4414|HEs0515m4414|sci|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"science red", GEN_SCI, 1, same, "hes0515m4414|HEs0515m4414|sci|564|red|1|0.8|2222|11.5|12.5|13.5"},
        {"standard", GEN_STD, 1, same, "ltts7987|LTTs7987|std|564|red|1|0.8|2222|11.5|12.5|13.5"},
        {"STD category", GEN_SCI, 0, set_str(K_CATG, "STD"), "hes0515m4414|HEs0515m4414|std|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"test", GEN_TST, 0, same, "test|TEST|tst|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"acquisition", GEN_AQU, 0, same, "hes0515m4414|HEs0515m4414|aqu|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"SLIT type", GEN_SCI, 0, set_str(K_TYPE, "SLIT"), "hes0515m4414|HEs0515m4414|sci|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"bias blue", GEN_BIAS, 0, same, "bias||cal|blue|NA|0|0|0|0|0|0"},
        {"bias red", GEN_BIAS, 1, same, "bias||cal|red|NA|1|0|0|0|0|0"},
        {"flat", GEN_FLAT, 0, same, "flat||cal|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"wav", GEN_WAV, 1, same, "thar||wav|564|red|1|0.8|2222|11.5|12.5|13.5"},
        {"ord", GEN_ORD, 0, same, "thar||ord|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"fmt", GEN_FMT, 1, same, "thar||fmt|564|red|1|0.8|2222|11.5|12.5|13.5"},
        {"LAMP and FLAT is a flat", GEN_WAV, 0, set_str(K_TYPE, "LAMP,FLAT,WAVE"), "flat||cal|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"WAV and ORD is wav", GEN_WAV, 0, set_str(K_TYPE, "LAMP,ORDERDEF,WAVE"), "thar||wav|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"calibration of any category", GEN_FLAT, 0, set_str(K_CATG, "whatever"), "flat||cal|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"DARK is an OBJECT", GEN_SCI, 0, set_str(K_TYPE, "DARK"), "hes0515m4414|HEs0515m4414|sci|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"empty type is an OBJECT", GEN_SCI, 0, set_str(K_TYPE, ""), "hes0515m4414|HEs0515m4414|sci|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"lower-case bias is an OBJECT", GEN_SCI, 0, set_str(K_TYPE, "bias"), "hes0515m4414|HEs0515m4414|sci|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"OBJECT card stands in", GEN_BIAS, 1, drop(K_TYPE), "bias||cal|red|NA|1|0|0|0|0|0"},
        {"HD 12345-A", GEN_SCI, 0, set_str(K_TARG, "HD 12345-A"), "hds12345ma|HDs12345mA|sci|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"all five replaced, others kept", GEN_SCI, 0, set_str(K_TARG, "a+b-c_d$e f/G.h"), "apbmcuddesf/g.h|apbmcuddesf/G.h|sci|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"empty target", GEN_SCI, 0, set_str(K_TARG, ""), "||sci|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"target named BIAS", GEN_SCI, 1, set_str(K_TARG, "BIAS"), "bias|BIAS|sci|red|NA|1|0|0|0|0|0"},
        {"blue 520 is 499", GEN_SCI, 0, set_dbl("HIERARCH ESO INS GRAT1 WLEN", 520.0), "hes0515m4414|HEs0515m4414|sci|499|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"blue 499.4", GEN_SCI, 0, set_dbl("HIERARCH ESO INS GRAT1 WLEN", 499.4), "hes0515m4414|HEs0515m4414|sci|499|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"blue 390", GEN_SCI, 0, set_dbl("HIERARCH ESO INS GRAT1 WLEN", 390.0), "hes0515m4414|HEs0515m4414|sci|390|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"red 480 is 500", GEN_SCI, 1, set_dbl("HIERARCH ESO INS GRAT2 WLEN", 480.0), "hes0515m4414|HEs0515m4414|sci|500|red|1|0.8|2222|11.5|12.5|13.5"},
        {"red 860.4", GEN_SCI, 1, set_dbl("HIERARCH ESO INS GRAT2 WLEN", 860.4), "hes0515m4414|HEs0515m4414|sci|860|red|1|0.8|2222|11.5|12.5|13.5"},
        {"path red is red", GEN_FLAT, 1, set_str("HIERARCH ESO INS PATH", "red"), "flat||cal|564|red|1|0.8|2222|11.5|12.5|13.5"},
        {"path Red is blue", GEN_FLAT, 0, set_str("HIERARCH ESO INS PATH", "Red"), "flat||cal|437|blue|0|1.2|1111|11.5|12.5|13.5"},
        {"DICHR#2 is dic", GEN_SCI, 1, set_str("HIERARCH ESO INS MODE", "DICHR#2"), "hes0515m4414|HEs0515m4414|sci|564|dic|1|0.8|2222|11.5|12.5|13.5"},
        {"DIC and RED is dic", GEN_SCI, 1, set_str("HIERARCH ESO INS MODE", "RED DIC"), "hes0515m4414|HEs0515m4414|sci|564|dic|1|0.8|2222|11.5|12.5|13.5"},
        {"BLUE mode in the red arm", GEN_FLAT, 1, set_str("HIERARCH ESO INS MODE", "BLUE"), "flat||cal|564|blue|1|0.8|2222|11.5|12.5|13.5"},
        {"bias chip with MIT", GEN_BIAS, 0, set_str(K_CHIP, "MIT/LL"), "bias||cal|red|NA|1|0|0|0|0|0"},
        {"bias chip without MIT", GEN_BIAS, 1, set_str(K_CHIP, "EEV RED"), "bias||cal|blue|NA|0|0|0|0|0|0"},
        {"bias ORIGFILE red", GEN_BIAS, 0, both(drop(K_CHIP), set_str("ORIGFILE", "UVES_Red_0001.fits")), "bias||cal|red|NA|1|0|0|0|0|0"},
        {"bias ORIGFILE red before blue", GEN_BIAS, 0, both(drop(K_CHIP), set_str("ORIGFILE", "blue_red.fits")), "bias||cal|red|NA|1|0|0|0|0|0"},
        {"bias ORIGFILE Blue", GEN_BIAS, 1, both(drop(K_CHIP), set_str("ORIGFILE", "Blue.fits")), "bias||cal|blue|NA|0|0|0|0|0|0"},
        {"bias second HDU MIT", GEN_BIAS, 0,
         both(both(drop(K_CHIP), set_str("ORIGFILE", "x.fits")), [](gen_frame &f) { gen_second_image(f, "MIT/LL CCID-20"); }),
         "bias||cal|red|NA|1|0|0|0|0|0"},
        {"bias second HDU EEV", GEN_BIAS, 1,
         both(both(drop(K_CHIP), set_str("ORIGFILE", "x.fits")), [](gen_frame &f) { gen_second_image(f, "EEV CCD-44"); }),
         "bias||cal|blue|NA|0|0|0|0|0|0"},
    };
    // Collects the paths of all frames in row order for the single run of Pandrel after the loop.
    std::string list;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const kindcase &c = cases[i];
        gen_frame f = frame(c.kind, c.red);
        c.change(f);
        // First check: the record read in this process. The second, after the loop, compares the
        // info line that Pandrel writes for the same frame.
        EXPECT_EQ(describe(read(f)), c.expect) << c.name;
        // The same frames for the built program, one after the other in time.
        gen_set(f, "MJD-OBS", 56446.5 + 0.01 * static_cast<double>(i));
        // The times just set rise by 0.01 day per row. The info file is sorted by time, so its
        // lines come out in row order and can be paired with the rows by position.
        char name[32];
        std::snprintf(name, sizeof name, "c%02zu.fits", i);
        put_frame(f, dir / name);
        list += dir / name + "\n";
    }
    // One list and one run serve all the rows, so a fatal message on any one frame would leave the
    // whole second check without its info file.
    write_file(dir / "in.list", list);
    run_result r = run_pandrel(dir, NOCALS + std::vector<std::string>{"-info", "-d", "in.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    std::istringstream info(read_file(dir / "Pandrel.info"));
    for (const kindcase &c : cases) {
        std::string line;
        // Stops the test at once if the file is short, since every later row would then be
        // compared with a missing line.
        ASSERT_TRUE(std::getline(info, line)) << c.name;
        std::vector<std::string> f;
        std::istringstream fields(c.expect);
        // Splitting at the bar keeps empty fields, so the indexes hold for a bias too: bias||cal
        // gives f[0] bias, f[1] empty and f[2] cal.
        for (std::string v; std::getline(fields, v, '|');)
            f.push_back(v);
        char slit[16];
        // The info file prints one decimal in four columns, so the text 0 of a bias has to become
        // " 0.0" and 1.2 become " 1.2".
        std::snprintf(slit, sizeof slit, "%4.1lf", std::stod(f[6]));
        // The columns of type, category, mode, setting and slit width, and the encoder.
        const std::string shown = line.substr(38, 15) + line.substr(55, 3) + line.substr(60, 4) + line.substr(66, 4) +
                                  line.substr(86, 4) + line.substr(line.rfind(' '));
        // The offsets above add up the widths in UVES_wheadinfo() with two blanks between columns:
        // 36 + 2 = 38 for the type, 38 + 15 + 2 = 55 for the category, then 60, 66 and 86. They
        // hold while the name fits in 36 characters, the exposure time in 7 and the binning in 3.
        // A change to that format has to be carried over here.
        char expect[128];
        // The blank before the last field matches the one that rfind() leaves at the front of the
        // encoder. The precisions cut long texts just as the info line does.
        std::snprintf(expect, sizeof expect, "%-15.15s%-3.3s%-4.4s%-4.4s%s %s", f[0].c_str(), f[2].c_str(),
                      f[4].c_str(), f[3].c_str(), slit, f[7].c_str());
        EXPECT_EQ(shown, expect) << c.name << "\n" << line;
    }
}

TEST_F(HeadRead, RedFrameWithImageDataTakesItsArmFromTheSecondHdu)
{
    // Unlike the rows above, no second image is added by name here. The expected red can come only
    // from a chip name holding MIT in the second HDU, so the test also pins down how
    // gen_add_data() lays out a red frame.
    gen_frame f = frame(GEN_BIAS, 1);
    gen_add_data(f, 8, 8);
    // Without a chip name in the first header, and with an ORIGFILE that names no arm, rf_bias()
    // has to go on to the second HDU.
    gen_remove(f, K_CHIP);
    gen_set(f, "ORIGFILE", "UVES_0001.fits");
    EXPECT_EQ(describe(read(f)), "bias||cal|red|NA|1|0|0|0|0|0");
}

TEST_F(HeadRead, TimesAndBinning)
{
    gen_frame f = frame(GEN_SCI, 0);
    gen_set(f, "MJD-OBS", 56446.5);
    gen_set(f, "EXPTIME", 3600.0);
    // Readout and transfer may overlap, so just the longer one counts towards the end: 3600 + 30 =
    // 3630 seconds, not 3650.
    gen_set(f, "HIERARCH ESO DET EXP RDTTIME", 20.0);
    gen_set(f, "HIERARCH ESO DET EXP XFERTIM", 30.0);
    // Different values for the two directions, so that swapped cards would be seen.
    gen_set(f, "HIERARCH ESO DET WIN1 BINX", 2);
    gen_set(f, "HIERARCH ESO DET WIN1 BINY", 1);
    UVES_head h = read(f);
    EXPECT_EQ(h.mjd, 56446.5);
    // Exact equality works because the expectation does the same arithmetic as rf_common(), with
    // the seconds summed before the division by 86400.
    EXPECT_EQ(h.mjd_end, 56446.5 + 3630.0 / 86400);
    EXPECT_EQ(h.exptime, 3600);
    EXPECT_EQ(h.rdttime, 20);
    EXPECT_EQ(h.xfertim, 30);
    EXPECT_EQ(h.binx, 2);
    EXPECT_EQ(h.biny, 1);
    EXPECT_EQ(h.arcfile, "UVES.2013-06-03T23:31:12.000.fits");

    // Now the readout is the longer of the two, which covers the other branch: 3600 + 45 = 3645.
    gen_set(f, "HIERARCH ESO DET EXP RDTTIME", 45.0);
    EXPECT_EQ(read(f).mjd_end, 56446.5 + 3645.0 / 86400);
}

TEST_F(HeadRead, NeitherTypeCardWarnsAndReadsAnObject)
{
    gen_frame f = frame(GEN_SCI, 0);
    // Both cards have to go: with OBJECT still present the reader would use its text as the type
    // and give no warning.
    gen_remove(f, K_TYPE);
    gen_remove(f, "OBJECT");
    std::string err;
    // Passing err tells read() that output is expected here and leaves the comparison to the test.
    UVES_head h = read(f, &err);
    EXPECT_EQ(err, warn_text("UVES_rfitshead(): Cannot read value of header cards\n\tHIERARCH ESO DPR TYPE or OBJECT "
                             "from FITS file\n\t" + dir / "f.fits" + "\n\tAssuming that this is an OBJECT file."));
    // The warning does not stop the read: the record is the one of an ordinary blue science frame.
    EXPECT_EQ(describe(h), "hes0515m4414|HEs0515m4414|sci|437|blue|0|1.2|1111|11.5|12.5|13.5");
}

TEST_F(HeadRead, ExtendedNameOpensTheNamedHdu)
{
    // A table first, then the frame's header in an image extension.
    gen_frame f;
    gen_frame img = frame(GEN_FLAT, 1);
    // The primary header lacks the category card, so a reader that ignored the suffix would stop
    // with a fatal message instead of returning a record.
    f.prim.cards = {gen_card{"ORIGIN", GEN_STR, "ESO", 0, 0, ""}};
    gen_hdu ext = img.prim;
    f.ext.push_back(ext);
    // The extension holds a red flat, so all the values must have come from the HDU named in
    // brackets.
    EXPECT_EQ(describe(read(f, nullptr, "[1]")), "flat||cal|564|red|1|0.8|2222|11.5|12.5|13.5");
}

// ---------------------------------------------------------------- fatal paths

struct fatalcase {
    const char *name;
    gen_kind kind;
    int red;
    edit change;
    std::string message; // "@" stands for the FITS name
};

// The text of cardfatal() for a card, with @ where the path goes. It is the same whether the card
// is absent or its value cannot be converted.
std::string cannot(const char *key)
{
    return std::string("UVES_rfitshead(): Cannot read value of header card ") + key + "\n\tfrom FITS file @.";
}

std::string with_path(std::string msg, const std::string &path)
{
    // The search starts from the beginning after each replacement, so the path itself must not
    // contain an @, or the loop would not end.
    for (std::size_t at; (at = msg.find('@')) != std::string::npos;)
        msg.replace(at, 1, path);
    return msg;
}

// Takes a bias past both of the sources in its first header, so that rf_biashdu2() has to decide
// the arm.
const edit nochip = both(drop(K_CHIP), set_str("ORIGFILE", "UVES_0001.fits"));

TEST_F(HeadRead, FatalMessages)
{
    // Filled step by step, since many of the rows come from loops over keys or values.
    std::vector<fatalcase> cases;
    // Every card that must be read, by kind and arm.
    const struct {
        gen_kind kind;
        int red;
        // The blue science row covers the common cards and those of its own arm. The red row adds
        // just the three cards that differ by arm, and the bias row shows that common cards are
        // needed there too.
        std::vector<const char *> keys;
    } required[] = {
        {GEN_SCI, 0,
         {K_CATG, "ARCFILE", "EXPTIME", "MJD-OBS", "HIERARCH ESO DET EXP RDTTIME", "HIERARCH ESO DET EXP XFERTIM",
          "HIERARCH ESO DET WIN1 BINX", "HIERARCH ESO DET WIN1 BINY", K_TARG, "HIERARCH ESO INS TEMP1 MEAN",
          "HIERARCH ESO INS TEMP2 MEAN", "HIERARCH ESO INS SENS26 MEAN", "HIERARCH ESO INS PATH",
          "HIERARCH ESO INS GRAT1 WLEN", "HIERARCH ESO INS SLIT2 WID", "HIERARCH ESO INS GRAT1 ENC",
          "HIERARCH ESO INS MODE"}},
        {GEN_WAV, 1, {"HIERARCH ESO INS GRAT2 WLEN", "HIERARCH ESO INS SLIT3 WID", "HIERARCH ESO INS GRAT2 ENC"}},
        {GEN_BIAS, 0, {K_CATG, "ARCFILE", "HIERARCH ESO DET WIN1 BINY"}},
    };
    // The key doubles as the name of the row, so a failure says which card was left out.
    for (const auto &r : required)
        for (const char *key : r.keys)
            cases.push_back({key, r.kind, r.red, drop(key), cannot(key)});
    // A value of the wrong type cannot be read either.
    cases.push_back({"EXPTIME text", GEN_FLAT, 0, set_str("EXPTIME", "long"), cannot("EXPTIME")});
    // The card is present but holds text, which hc_read() must refuse for an integer.
    cases.push_back({"BINX real", GEN_FLAT, 0, set_str("HIERARCH ESO DET WIN1 BINX", "two"),
                     cannot("HIERARCH ESO DET WIN1 BINX")});
    // The opening shared by the refusals of category and mode: the card could be read, but its
    // value is not one the reader knows.
    const std::string dont = "UVES_rfitshead(): Do not understand header card ";
    // The category of an object frame must equal a table entry exactly. Case, a longer word and a
    // leading blank all count as different.
    for (const char *catg : {"science", "CALIBRATION", "", " SCIENCE"})
        cases.push_back({"category", GEN_SCI, 0, set_str(K_CATG, catg), dont + K_CATG + " in file\n\t@"});
    cases.push_back({"lamp", GEN_WAV, 0, set_str(K_TYPE, "LAMP,DARK"),
                     "UVES_rfitshead(): Do not understand LAMP-type\n\theader card HIERARCH ESO DPR TYPE in file\n\t@"});
    // The type comes from OBJECT here, yet the message still names the DPR TYPE card, because
    // rf_classify() no longer knows which card supplied it.
    cases.push_back({"lamp from OBJECT", GEN_WAV, 0, both(drop(K_TYPE), set_str("OBJECT", "LAMP")),
                     "UVES_rfitshead(): Do not understand LAMP-type\n\theader card HIERARCH ESO DPR TYPE in file\n\t@"});
    // The mode words are matched in upper case anywhere in the text, so neither "red" nor
    // "Dichroic" is accepted, and the last value holds none of them.
    for (const char *mode : {"red", "Dichroic", "UVES"})
        cases.push_back({"mode", GEN_FLAT, 1, set_str("HIERARCH ESO INS MODE", mode),
                         dont + "HIERARCH ESO INS MODE in file\n\t@"});
    cases.push_back({"no chip, no ORIGFILE", GEN_BIAS, 0, both(drop(K_CHIP), drop("ORIGFILE")),
                     "UVES_rfitshead(): Cannot read value of header cards\n\tHIERARCH ESO DET CHIP1 NAME or ORIGFILE "
                     "from FITS file\n\t@."});
    // The second HDU is the last resort for a bias, so a file with a single HDU leaves the arm
    // unknown.
    cases.push_back({"one HDU", GEN_BIAS, 1, nochip,
                     "UVES_rfitshead(): Cannot read value of header cards\n\tHIERARCH ESO DET CHIP1 NAME or ORIGFILE "
                     "from FITS file\n\t@\n\tand there is only one HDU present.\n\tI therefore cannot determine "
                     "whether exposure is in blue or red arm"});
    // The 2 in the message is the HDU type that the FITS library reports for a binary table, not
    // the number of the extension.
    cases.push_back({"second HDU a table", GEN_BIAS, 1, both(nochip, [](gen_frame &f) { gen_second_table(f); }),
                     "UVES_rfitshead(): Second extension 2 not a FITS image\n\tin file\n\t@"});
    // An image is accepted as second HDU, but with no readable chip name there is nothing further
    // to fall back on.
    cases.push_back({"second HDU without chip", GEN_BIAS, 1, both(nochip, [](gen_frame &f) { gen_second_image(f, ""); }),
                     "UVES_rfitshead(): Cannot read value of header cards\n\tHIERARCH ESO DET CHIP1 NAME from FITS "
                     "file\n\t@."});
    // Printed without decimals, 1e80 takes 81 characters. The limit for red is a lower one, so the
    // value reaches the length test unchanged.
    cases.push_back({"setting too long", GEN_SCI, 1, set_dbl("HIERARCH ESO INS GRAT2 WLEN", 1e80),
                     "UVES_rfitshead(): Value of header card HIERARCH ESO INS GRAT2 WLEN\n\tin FITS file @\n\tis too "
                     "long for a setting."});
    // Blue values are capped at 499, so a huge positive number would be cut to a valid setting. A
    // negative one gets through: -1e75 takes 77 characters with its sign.
    cases.push_back({"setting too long, blue", GEN_FLAT, 0, set_dbl("HIERARCH ESO INS GRAT1 WLEN", -1e75),
                     "UVES_rfitshead(): Value of header card HIERARCH ESO INS GRAT1 WLEN\n\tin FITS file @\n\tis too "
                     "long for a setting."});

    for (const fatalcase &c : cases) {
        SCOPED_TRACE(c.name);
        gen_frame f = frame(c.kind, c.red);
        c.change(f);
        // Each row overwrites the same file, so the message can be completed with one fixed name.
        put_frame(f, dir / "f.fits");
        run_result r = run_pandrel(dir, {"-d", "f.fits"});
        EXPECT_EQ(r.status, 1) << c.name;
        // The bare name stands in the message because the reader reports the path as it was given
        // on the command line.
        EXPECT_EQ(r.err, fatal_text(with_path(c.message, "f.fits"))) << c.name;
        // Empty output shows that the run stopped before its report that all files were read.
        EXPECT_EQ(r.out, "") << c.name;
    }
}

// Two faults in one frame: the message is that of the card read first.
TEST_F(HeadRead, CardsAreReadInOrder)
{
    // A card missing from the default frame would leave its row half tested.
    const auto gone = [](const char *key) -> edit {
        // Insists that exactly one card was removed. If the card had been absent all along, the
        // row would have one fault instead of two and prove nothing about their order.
        return [=](gen_frame &f) { EXPECT_EQ(gen_remove(f, key), 1) << key; };
    };
    const char *K_BINX = "HIERARCH ESO DET WIN1 BINX";
    const char *K_BINY = "HIERARCH ESO DET WIN1 BINY";
    const char *K_TEMP1 = "HIERARCH ESO INS TEMP1 MEAN";
    const char *K_TEMP2 = "HIERARCH ESO INS TEMP2 MEAN";
    const char *K_SENS = "HIERARCH ESO INS SENS26 MEAN";
    const char *K_PATH = "HIERARCH ESO INS PATH";
    const char *K_MODE = "HIERARCH ESO INS MODE";
    // The card can still be read, so rf_common() accepts it. It fails later, in the table lookup
    // of rf_target(), which comes after the target name has been read.
    const edit badcatg = set_str(K_CATG, "SCIENCE?");
    const std::string dontcatg = std::string("UVES_rfitshead(): Do not understand header card ") + K_CATG +
                                 " in file\n\t@";
    // The expected message is that of the card read first, whichever edit comes first in both().
    // The bias rows remove ORIGFILE with drop(), which does not require the default frame to have
    // it. Moving a read in headread.cpp changes which message the user sees and breaks the row for
    // that pair.
    const fatalcase cases[] = {
        {"target name before category", GEN_SCI, 0, both(gone(K_TARG), badcatg), cannot(K_TARG)},
        {"category card before ARCFILE", GEN_SCI, 0, both(gone(K_CATG), gone("ARCFILE")), cannot(K_CATG)},
        {"ARCFILE before EXPTIME", GEN_SCI, 0, both(gone("ARCFILE"), gone("EXPTIME")), cannot("ARCFILE")},
        {"EXPTIME before MJD-OBS", GEN_SCI, 0, both(gone("MJD-OBS"), gone("EXPTIME")), cannot("EXPTIME")},
        {"MJD-OBS before RDTTIME", GEN_FLAT, 0, both(gone("HIERARCH ESO DET EXP RDTTIME"), gone("MJD-OBS")),
         cannot("MJD-OBS")},
        {"RDTTIME before XFERTIM", GEN_WAV, 1,
         both(gone("HIERARCH ESO DET EXP XFERTIM"), gone("HIERARCH ESO DET EXP RDTTIME")),
         cannot("HIERARCH ESO DET EXP RDTTIME")},
        {"XFERTIM before BINX", GEN_SCI, 0, both(gone(K_BINX), gone("HIERARCH ESO DET EXP XFERTIM")),
         cannot("HIERARCH ESO DET EXP XFERTIM")},
        {"BINX before BINY", GEN_SCI, 0, both(gone(K_BINY), gone(K_BINX)), cannot(K_BINX)},
        {"BINY before target name", GEN_SCI, 0, both(gone(K_TARG), gone(K_BINY)), cannot(K_BINY)},
        {"BINY before category value", GEN_SCI, 0, both(badcatg, gone(K_BINY)), cannot(K_BINY)},
        {"category value before TEMP1", GEN_SCI, 0, both(gone(K_TEMP1), badcatg), dontcatg},
        {"lamp type before TEMP1", GEN_WAV, 0, both(gone(K_TEMP1), set_str(K_TYPE, "LAMP,DARK")),
         "UVES_rfitshead(): Do not understand LAMP-type\n\theader card HIERARCH ESO DPR TYPE in file\n\t@"},
        {"TEMP1 before TEMP2", GEN_SCI, 0, both(gone(K_TEMP2), gone(K_TEMP1)), cannot(K_TEMP1)},
        {"TEMP2 before SENS26", GEN_FLAT, 1, both(gone(K_SENS), gone(K_TEMP2)), cannot(K_TEMP2)},
        {"SENS26 before INS PATH", GEN_SCI, 0, both(gone(K_PATH), gone(K_SENS)), cannot(K_SENS)},
        {"INS PATH before WLEN", GEN_SCI, 0, both(gone("HIERARCH ESO INS GRAT1 WLEN"), gone(K_PATH)),
         cannot(K_PATH)},
        {"blue WLEN before SLIT2", GEN_SCI, 0,
         both(gone("HIERARCH ESO INS SLIT2 WID"), gone("HIERARCH ESO INS GRAT1 WLEN")),
         cannot("HIERARCH ESO INS GRAT1 WLEN")},
        {"red WLEN before SLIT3", GEN_SCI, 1,
         both(gone("HIERARCH ESO INS SLIT3 WID"), gone("HIERARCH ESO INS GRAT2 WLEN")),
         cannot("HIERARCH ESO INS GRAT2 WLEN")},
        {"SLIT2 before GRAT1 ENC", GEN_FLAT, 0,
         both(gone("HIERARCH ESO INS GRAT1 ENC"), gone("HIERARCH ESO INS SLIT2 WID")),
         cannot("HIERARCH ESO INS SLIT2 WID")},
        {"SLIT3 before GRAT2 ENC", GEN_SCI, 1,
         both(gone("HIERARCH ESO INS GRAT2 ENC"), gone("HIERARCH ESO INS SLIT3 WID")),
         cannot("HIERARCH ESO INS SLIT3 WID")},
        {"blue ENC before INS MODE", GEN_SCI, 0, both(gone(K_MODE), gone("HIERARCH ESO INS GRAT1 ENC")),
         cannot("HIERARCH ESO INS GRAT1 ENC")},
        {"red ENC before INS MODE", GEN_WAV, 1, both(gone(K_MODE), gone("HIERARCH ESO INS GRAT2 ENC")),
         cannot("HIERARCH ESO INS GRAT2 ENC")},
        {"bias BINY before chip name", GEN_BIAS, 1, both(both(gone(K_CHIP), drop("ORIGFILE")), gone(K_BINY)),
         cannot(K_BINY)},
        {"bias category card before chip name", GEN_BIAS, 0, both(both(gone(K_CHIP), drop("ORIGFILE")), gone(K_CATG)),
         cannot(K_CATG)},
    };
    for (const fatalcase &c : cases) {
        gen_frame f = frame(c.kind, c.red);
        // The checks inside gone() run here, so a card missing from the default frame is reported
        // before Pandrel is started.
        c.change(f);
        put_frame(f, dir / "f.fits");
        run_result r = run_pandrel(dir, {"-d", "f.fits"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, fatal_text(with_path(c.message, "f.fits"))) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

// Names that only a list can give: an HDU chosen in brackets.
TEST_F(HeadRead, FatalMessagesAtAnExtension)
{
    // An image extension with a bias header that names no arm, and no HDU after it.
    gen_frame f;
    gen_frame bias = frame(GEN_BIAS, 0);
    // An edit is an ordinary callable, so it can be applied directly outside a table of rows.
    nochip(bias);
    // The order of these two steps sets the HDU numbers: the bias image becomes [1] and the table
    // [2].
    f.ext.push_back(bias.prim);
    gen_second_table(f);
    put_frame(f, dir / "f.fits");
    // [2] opens a table and fails the image test. [1] opens the bias, whose search moves one HDU
    // on and meets the table. [3] lies past the end, so the open itself fails.
    const struct {
        const char *suffix;
        std::string message;
    } cases[] = {
        {"[2]", "UVES_rfitshead(): File not a FITS image: @"},
        {"[1]", "UVES_rfitshead(): Second extension 2 not a FITS image\n\tin file\n\t@"},
        {"[3]", "UVES_rfitshead(): Cannot open FITS file @"},
    };
    for (const auto &c : cases) {
        // The brackets are part of the name from the list, so they appear in the message as well.
        const std::string name = dir / "f.fits" + c.suffix;
        write_file(dir / "in.list", name + "\n");
        run_result r = run_pandrel(dir, {"-d", "in.list"});
        EXPECT_EQ(r.status, 1) << c.suffix;
        EXPECT_EQ(r.err, fatal_text(with_path(c.message, name))) << c.suffix;
    }
    // At the last HDU there is nothing to move on to.
    gen_frame last;
    // The file now has two HDUs, so it passes the count in rf_biashdu2(). The move is relative to
    // the open HDU, though, and from [1] there is no next one, which gives the move error instead
    // of the message about a single HDU.
    last.ext.push_back(bias.prim);
    put_frame(last, dir / "g.fits");
    write_file(dir / "in.list", dir / "g.fits[1]\n");
    run_result r = run_pandrel(dir, {"-d", "in.list"});
    EXPECT_EQ(r.err, fatal_text("UVES_rfitshead(): Could not move to second HDU\n\tin file\n\t" + dir / "g.fits[1]"));
}

} // namespace
