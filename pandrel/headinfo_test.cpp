// The header-info file of a run, byte for byte.
#include "headinfo.h"

#include <gtest/gtest.h>

#include "readtest.h"

namespace {

class HeadInfo : public testing::Test {
  protected:
    tempdir dir;
    // A frame of known values under the name, at the time.
    gen_frame frame(gen_kind kind, int red, double mjd)
    {
        // Later gen_set calls in a test override these values, so each test states just the cards
        // it cares about.
        gen_frame f = gen_default(kind, red);
        gen_set_time(f, mjd);
        // The two temperatures still differ after rounding to one decimal, 11.5 and 12.5, so the
        // column shows which arm armtemp() chose.
        gen_set(f, "HIERARCH ESO INS TEMP1 MEAN", 11.54);
        gen_set(f, "HIERARCH ESO INS TEMP2 MEAN", 12.46);
        gen_set(f, "HIERARCH ESO INS SENS26 MEAN", -3.5);
        // The reader takes the encoder from the card of the exposure's own arm, so the card name
        // has to follow red along with the value.
        gen_set(f, red ? "HIERARCH ESO INS GRAT2 ENC" : "HIERARCH ESO INS GRAT1 ENC", red ? 2222 : 1111);
        return f;
    }
    std::string write(const gen_frame &f, const std::string &name)
    {
        put_frame(f, dir / name);
        return dir / name;
    }
};

TEST_F(HeadInfo, TwelveColumnsInTimeOrder)
{
    gen_frame sci = frame(GEN_SCI, 0, 56446.98);
    gen_set(sci, "HIERARCH ESO OBS TARG NAME", "HD 12345-A");
    // Binning prints as BINY x BINX, so 2 here with BINY at 1 has to come out as 1x2.
    gen_set(sci, "HIERARCH ESO DET WIN1 BINX", 2);
    gen_set(sci, "HIERARCH ESO INS SLIT2 WID", 1.2);
    // A bias never reaches rf_arm(), so its temperature, sensor and encoder columns stay at zero
    // whatever cards frame() has set.
    gen_frame bias = frame(GEN_BIAS, 0, 56446.66);
    gen_frame flat = frame(GEN_FLAT, 1, 56446.7012345678);
    gen_set(flat, "HIERARCH ESO INS MODE", "DICHR#1");
    gen_set(flat, "HIERARCH ESO DET WIN1 BINX", 2);
    gen_set(flat, "HIERARCH ESO DET WIN1 BINY", 2);
    gen_set(flat, "HIERARCH ESO INS SLIT3 WID", 0.8);
    gen_frame rbias = frame(GEN_BIAS, 1, 56446.67);
    // The list order s, b, r, rb differs from the time order b, rb, r, s, so keeping the list
    // order would fail.
    write_file(dir / "in.list", write(sci, "s.fits") + "\n" + write(bias, "b.fits") + "\n" + write(flat, "r.fits") +
                                    "\n" + write(rbias, "rb.fits") + "\n");
    run_result r = run_pandrel(dir, NOCALS + std::vector<std::string>{"-d", "-info", "x.info", "in.list"});
    EXPECT_EQ(r.err, "");
    // A fatal run ends with status 1 too, so the empty error text is what marks success.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir / "x.info"),
              "b.fits                                bias             cal  NA    blue     0.00  1x1   0.0  "
              "56446.66000000   0.0    0.0  0\n"
              "rb.fits                               bias             cal  NA    red      0.00  1x1   0.0  "
              "56446.67000000   0.0    0.0  0\n"
              "r.fits                                flat             cal  dic   564     10.00  2x2   0.8  "
              "56446.70123457  12.5   -3.5  2222\n"
              "s.fits                                hds12345ma       sci  blue  437   1800.00  1x2   1.2  "
              "56446.98000000  11.5   -3.5  1111\n");
}

TEST_F(HeadInfo, LongTextsAreCutOrPushTheLine)
{
    gen_frame sci = frame(GEN_SCI, 1, 56446.98);
    // As a type this becomes ngcu6397mb12mextra, 18 characters, of which the column keeps the
    // first 15.
    gen_set(sci, "HIERARCH ESO OBS TARG NAME", "NGC_6397-B12-Extra");
    gen_set(sci, "EXPTIME", 12345.678);
    // These 39 characters exceed the 36 of the column, which is a minimum width: the name stays
    // whole and shifts the line.
    const std::string name = "a-file-name-longer-than-the-column.fits";
    write(sci, name);
    // With another option right after -info, the output goes to Pandrel.info.
    run_result r = run_pandrel(dir, NOCALS + std::vector<std::string>{"-info", "-d", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "Pandrel.info"),
              name + "  ngcu6397mb12mex  sci  red   564   12345.68  1x1   1.0  56446.98000000  12.5   -3.5  2222\n");
}

TEST_F(HeadInfo, FailuresNameTheFile)
{
    write(frame(GEN_BIAS, 0, 56446.66), "b.fits");
    const struct {
        const char *name, *message;
    } cases[] = {
        {"nodir/x.info", "UVES_wheadinfo(): Cannot open header info output\n\tfile nodir/x.info for writing"},
        // A full disk, where the writes and the close must not pass unseen.
        {"/dev/full", "Cannot write to file /dev/full: No space left on device"},
    };
    for (const auto &c : cases) {
        run_result r = run_pandrel(dir, {"-d", "-redscr", "-info", c.name, "b.fits"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, fatal_text(c.message));
        // This line shows that the headers were read before the info file failed.
        EXPECT_EQ(r.out, "INFO: All FITS files read successfully ...\n");
    }
}

} // namespace
