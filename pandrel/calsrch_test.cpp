// The association on exposure tables built in memory: the window, the type
// tests, the time differences, the selection, the encoder preference, the
// running numbers and every message, byte for byte.
#include "calsrch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "messages.h"

namespace {

// Times in 1/256 day from MJD 100, all exact in binary, so that edges are
// hit exactly.
double t(double units) { return 100 + units / 256; }

// The values are array indexes: counts(), PLURAL, WORD, cnt_of(), list_of() and the reference's
// own tables list their entries in this order, and ref_match() and reference() loop from BIAS to
// STD and test k <= FLAT. A new or moved value means changing those places together.
enum kindno { BIAS, FLAT, WAV, ORD, FMT, STD };

// Gives a blue science record with fixed header values; the tests change one or two fields of a
// copy. The red flag is not set here, so the tests rely on its default standing for the blue arm,
// which is what lets calib(BIAS), with setting "blue", match.
UVES_head science(double start, double end, const std::string &path = "/raw/sci.fits")
{
    UVES_head h;
    h.mjd = start;
    h.mjd_end = end;
    h.slitw = 1.0;
    h.biny = 1;
    h.binx = 1;
    h.enc = 1111;
    h.path = path;
    h.type = "hd1";
    h.object = "HD1";
    h.catg = "sci";
    h.setting = "437";
    h.mode = "blue";
    return h;
}

// A calibration that matches science() in everything its type compares.
UVES_head calib(kindno k, double start, double end, const std::string &path)
{
    // Starting from science() keeps binning, setting, mode, slit and encoder equal, so the cases
    // below need to set only what makes the type. The object is emptied first and given again for
    // the standard star alone.
    UVES_head h = science(start, end, path);
    h.object = "";
    switch (k) {
    case BIAS:
        // A bias is compared by binning and by its setting against the arm name, so setting holds
        // "blue" and not a wavelength. Mode, slit and encoder differ from the science record on
        // purpose: a bias must match in spite of them.
        h.type = "bias", h.catg = "cal", h.setting = "blue", h.mode = "NA", h.slitw = 0, h.enc = 0;
        break;
    case FLAT:
        h.type = "flat", h.catg = "cal";
        break;
    case WAV:
        h.type = "thar", h.catg = "wav";
        break;
    case ORD:
        h.type = "thar", h.catg = "ord";
        break;
    case FMT:
        h.type = "thar", h.catg = "fmt";
        break;
    case STD:
        // The type is the object name in lower case, and the category makes it a standard. The
        // type is also what ends up in stdname when this frame is chosen.
        h.type = "ltts7987", h.object = "LTTs7987", h.catg = "std";
        break;
    }
    return h;
}

// Builds parameters with a window of half a day on both sides, which is 128 of the units of t().
// Tests that need another window overwrite only the day fields and leave the hours at 12.
UVES_params counts(int nbias, int nflat, int nwav, int nord, int nfmt, int nstd)
{
    UVES_params p{};
    p.hrs_before = p.hrs_after = 12;
    p.days_before = p.days_after = 0.5;
    p.nbias = nbias, p.nflat = nflat, p.nwav = nwav, p.nord = nord, p.nfmt = nfmt, p.nstd = nstd;
    return p;
}

// Asks for n frames of one type and none of the others, so that the other types add no "none
// found" or "too few" message to the text under test.
UVES_params only(kindno k, int n)
{
    int c[6] = {0, 0, 0, 0, 0, 0};
    c[k] = n;
    return counts(c[0], c[1], c[2], c[3], c[4], c[5]);
}

// The ncal argument that goes with these counts: the largest count over the six types. With
// only(BIAS, 5) it is 5, and the size of the search array grows with it.
int largest(const UVES_params &p) { return std::max({p.nbias, p.nflat, p.nwav, p.nord, p.nfmt, p.nstd}); }

struct result {
    std::vector<UVES_scihead> sci;
    std::string err;
};

// The table as main leaves it: sorted by start, one science record per "sci".
result associate(std::vector<UVES_head> heads, const UVES_params &par, int ncal)
{
    // The sort is stable, so frames with equal starts stay in the order in which the test listed
    // them. The indexes in the result refer to this sorted copy and not to the caller's vector; a
    // test that wants the frames behind them must sort its own table the same way with sorted().
    std::stable_sort(heads.begin(), heads.end(), [](const UVES_head &a, const UVES_head &b) { return a.mjd < b.mjd; });
    result r;
    // The output must hold one record for each science exposure before the call, since the
    // function receives a bare pointer and a count and fills what is there.
    const auto nsci = std::count_if(heads.begin(), heads.end(), [](const UVES_head &h) { return h.catg == "sci"; });
    r.sci.resize(static_cast<std::size_t>(nsci));
    // Sets the program name with which messages begin; warn() expects exactly this prefix.
    set_progname("Pandrel");
    // Capture surrounds the call alone, so r.err holds nothing but its messages. It must be ended
    // by GetCapturedStderr() before another capture can start, so no early return may come between
    // the two.
    testing::internal::CaptureStderr();
    const int rc = UVES_calsrch(heads.data(), static_cast<int>(heads.size()), r.sci.data(),
                                static_cast<int>(r.sci.size()), &par, ncal);
    r.err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    return r;
}

// The usual form, with ncal taken from the counts. Tests that need ncal to differ from that, or
// want it to be plain in the call, use the three-argument form.
result associate(const std::vector<UVES_head> &heads, const UVES_params &par)
{
    return associate(heads, par, largest(par));
}

std::string warn(const std::string &msg) { return "Pandrel: WARNING: " + msg + "\n"; }

// Turns a list of table indexes into paths. The table must be in the order the search saw, or the
// indexes name other frames; cnt keeps it to the filled part of the fixed-size array.
std::vector<std::string> paths(const std::vector<UVES_head> &sorted, const std::array<int, NCALMAX> &list, int cnt)
{
    std::vector<std::string> out;
    for (int j = 0; j < cnt; ++j)
        out.push_back(sorted[static_cast<std::size_t>(list[static_cast<std::size_t>(j)])].path);
    return out;
}

// Must use the same stable sort and the same key as associate(). If one of them changed alone,
// frames with equal starts could get other indexes, and paths() would give the wrong names.
std::vector<UVES_head> sorted(std::vector<UVES_head> heads)
{
    std::stable_sort(heads.begin(), heads.end(), [](const UVES_head &a, const UVES_head &b) { return a.mjd < b.mjd; });
    return heads;
}

// Builds the expected overlap warning; e is the calibration and s the science exposure. With wav
// set, a letter t stands before "Setting", which the tests expect of the WAV message and of no
// other.
std::string overlap_text(const char *word, const UVES_head &e, const UVES_head &s, bool wav = false)
{
    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "UVES_calsrch(): %s frame\n\t%s,\n\twhich runs between MJD=%lf-%lf, appears to overlap with "
                  "associated science frame\n\t%s\n\twhich runs between MJD=%lf-%lf.\n\t%sSetting time difference "
                  "relative to middle of science frame.",
                  word, e.path.c_str(), e.mjd, e.mjd_end, s.path.c_str(), s.mjd, s.mjd_end, wav ? "t" : "");
    return warn(buf);
}

const char *PLURAL[] = {"BIASes", "FLATs", "WAVs", "ORDs", "FMTs", "STDs"};
const char *WORD[] = {"BIAS", "FLAT", "WAV", "ORD", "FMT", "STD"};

// Expected when a type was asked for and no candidate was found. It replaces the "too few" text:
// the two do not come together for one type and one exposure.
std::string none_text(int k, const std::string &sci)
{
    return warn(std::string("UVES_calsrch(): No ") + PLURAL[k] + " found in cal. period for\n\t" + sci +
                ".\n\tIncrease calibration period using -c option");
}

// Expected when at least one candidate was found but fewer than asked. Those found are still
// associated.
std::string toofew_text(int k, int want, int found, const std::string &sci)
{
    return warn("UVES_calsrch(): " + std::to_string(want) + " " + PLURAL[k] + " requested but only " +
                std::to_string(found) + " found for\n\t" + sci);
}

// The time differences are passed in days, as in calsrch_item, and printed in hours: 2/256 day
// comes out as 0.187500. The line before "rather than" begins with a space and a tab, and byte
// comparison depends on that.
std::string encoder_text(const std::string &chosen, double chosen_dt, const std::string &sci,
                         const std::string &nearer, double nearer_dt)
{
    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "UVES_calsrch(): Selected WAV frame\n\t%s,\n\twhich has a time difference of %lf hrs relative to "
                  "science frame\n\t%s,\n \trather than WAV frame\n\t%s,\n\twhose time difference is %lf hrs, "
                  "because\n\tthe former has the same grating encoder value as the science frame.",
                  chosen.c_str(), chosen_dt * 24, sci.c_str(), nearer.c_str(), nearer_dt * 24);
    return warn(buf);
}

// Long texts: the first difference with some context, not two walls of text.
void expect_same_text(const std::string &got, const std::string &want)
{
    if (got == want)
        return;
    // Walks to the first byte that differs. If one text is the start of the other, the loop stops
    // at the shorter length, so a missing last message is reported as a difference there.
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    // Begins 400 bytes before the difference, or at 0 when there are not that many: a difference
    // at byte 1000 shows bytes 600 to 1399, one at byte 100 shows 0 to 799. The test at < 400
    // keeps the unsigned subtraction from wrapping.
    const std::size_t from = at < 400 ? 0 : at - 400;
    ADD_FAILURE() << "texts differ at byte " << at << " of " << got.size() << " (want " << want.size()
                  << ")\n--- got:\n" << got.substr(from, 800) << "\n--- want:\n" << want.substr(from, 800);
}

int cnt_of(const UVES_scihead &s, kindno k)
{
    const int c[] = {s.bias_cnt, s.flat_cnt, s.wav_cnt, s.ord_cnt, s.fmt_cnt, s.std_cnt};
    return c[k];
}

// Returns a reference into s and makes no copy, so s must outlive its use. Like cnt_of(), it lets
// one loop over kindno check members that have separate names.
const std::array<int, NCALMAX> &list_of(const UVES_scihead &s, kindno k)
{
    const std::array<int, NCALMAX> *l[] = {&s.bias, &s.flat, &s.wav, &s.ord, &s.fmt, &s.std};
    return *l[k];
}

// The science exposure of most tests: 4/256 day long, from MJD 100.
const UVES_head SCI = science(t(0), t(4));

// The two items carry different indexes, 7 and 3, so a result of 0 for equal times shows that
// ihead breaks no tie. A time that is not a number gives -1 on either side, because it is neither
// greater nor equal.
TEST(Calsrch, ComparatorLooksAtDtAlone)
{
    const struct {
        double a, b;
        int want;
    } cases[] = {{1, 2, -1}, {2, 1, 1}, {1, 1, 0}, {NAN, 1, -1}, {1, NAN, -1}};
    for (const auto &c : cases) {
        const calsrch_item x{c.a, 7}, y{c.b, 3};
        EXPECT_EQ(qsort_calsrch(&x, &y), c.want) << c.a << " " << c.b;
    }
}

// Both edges are shut out. std::nextafter gives the closest double inside an edge, so the rows on
// either side of it differ by the smallest step there is, and a change from < to <= would fail
// here.
TEST(Calsrch, WindowTakesStartsStrictlyInside)
{
    const double before = t(-128), after = t(128); // 0.5 day either side
    const struct {
        double start, end;
        bool in;
    } cases[] = {
        {before, before + 0.001, false},
        {std::nextafter(before, 200.0), before + 0.001, true},
        {after, after + 0.001, false},
        {std::nextafter(after, 0.0), after + 0.1, true}, // ends outside: still in
        {t(-200), t(-100), false},                         // ends inside: only the start counts
        {t(10), t(300), true},
    };
    for (const auto &c : cases) {
        // A bias is used since it compares the fewest fields; only its start can decide the
        // outcome. The science exposure starts at t(0), so the window runs from t(-128) to t(128).
        const result r = associate({SCI, calib(BIAS, c.start, c.end, "/raw/b.fits")}, only(BIAS, 1));
        EXPECT_EQ(r.sci[0].bias_cnt, c.in ? 1 : 0) << c.start;
    }
}

TEST(Calsrch, WindowEdgesAmongNeighbours)
{
    // Several frames exactly on each edge, so the search for the run of the
    // table must step over equal starts on both sides.
    std::vector<UVES_head> heads = {SCI};
    // Nine starts: three on the lower edge, one just above it, one near the science exposure, one
    // just below the upper edge, two on that edge and one beyond it. Only numbers 3, 4 and 5 lie
    // inside.
    const double edges[] = {t(-128), t(-128), t(-128), std::nextafter(t(-128), 200.0), t(-3),
                            std::nextafter(t(128), 0.0), t(128), t(128), t(200)};
    for (std::size_t i = 0; i < std::size(edges); ++i)
        heads.push_back(calib(BIAS, edges[i], edges[i] + 1.0 / 256, "/raw/b" + std::to_string(i) + ".fits"));
    const result r = associate(heads, only(BIAS, 5));
    EXPECT_EQ(r.sci[0].bias_cnt, 3);
    std::vector<std::string> got = paths(sorted(heads), r.sci[0].bias, r.sci[0].bias_cnt);
    // Sorted by name because this test asks which frames are in the window and not in which order
    // they are chosen.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"/raw/b3.fits", "/raw/b4.fits", "/raw/b5.fits"}));
    EXPECT_EQ(r.err, warn("UVES_calsrch(): 5 BIASes requested but only 3 found for\n\t/raw/sci.fits"));
}

TEST(Calsrch, NegativeHoursGiveAnEmptyWindow)
{
    UVES_params par = only(BIAS, 1);
    // The lower edge moves to MJD 100.25 and the upper to 100.1, so no start can lie above the
    // first and below the second. The bias at t(10), about 100.04, is under the upper edge but not
    // above the lower one.
    par.days_before = -0.25;
    par.days_after = 0.1;
    const result r = associate({SCI, calib(BIAS, t(10), t(11), "/raw/b.fits")}, par);
    EXPECT_EQ(r.sci[0].bias_cnt, 0);
    EXPECT_EQ(r.err, warn("UVES_calsrch(): No BIASes found in cal. period for\n\t/raw/sci.fits.\n\tIncrease "
                          "calibration period using -c option"));
}

TEST(Calsrch, TouchingEndsOverlapAndMeasureMiddleToMiddle)
{
    // a ends as the science starts: overlap, dt 2.5/256 between middles.
    // b ends 2/256 before: dt 2/256 by rule 1, so it goes first.
    // c starts as the science ends: overlap, dt 2.5/256 as well.
    const UVES_head a = calib(BIAS, t(-1), t(0), "/raw/a.fits");
    const UVES_head b = calib(BIAS, t(-3), t(-2), "/raw/b.fits");
    const UVES_head c = calib(BIAS, t(4), t(5), "/raw/c.fits");
    const UVES_head d = calib(BIAS, t(7), t(8), "/raw/d.fits"); // dt 3/256
    const std::vector<UVES_head> heads = {b, a, SCI, c, d};
    const result r = associate(heads, only(BIAS, 4));
    ASSERT_EQ(r.sci[0].bias_cnt, 4);
    const std::vector<std::string> got = paths(sorted(heads), r.sci[0].bias, 4);
    EXPECT_EQ(got[0], "/raw/b.fits");
    // a and c are equally near; their order is left open.
    std::vector<std::string> tied(got.begin() + 1, got.begin() + 3);
    std::sort(tied.begin(), tied.end());
    EXPECT_EQ(tied, (std::vector<std::string>{"/raw/a.fits", "/raw/c.fits"}));
    EXPECT_EQ(got[3], "/raw/d.fits");
    // Warnings come in table order, a before c, though b is chosen first. b and d leave a gap of 2
    // and 3 units to the science exposure and bring none.
    EXPECT_EQ(r.err, overlap_text("BIAS", a, SCI) + overlap_text("BIAS", c, SCI));
}

TEST(Calsrch, OverlapWarningOfEachType)
{
    // STD is left out because standard stars are measured from start to start and give no overlap
    // warning. The frame from 1 to 2 lies wholly inside the science exposure, which runs from 0 to
    // 4.
    for (kindno k : {BIAS, FLAT, WAV, ORD, FMT}) {
        const UVES_head e = calib(k, t(1), t(2), "/raw/cal.fits");
        const result r = associate({SCI, e}, only(k, 1));
        EXPECT_EQ(cnt_of(r.sci[0], k), 1);
        EXPECT_EQ(r.err, overlap_text(WORD[k], e, SCI, k == WAV)) << WORD[k];
    }
}

TEST(Calsrch, StandardStarByStartToStartWithoutOverlapWarning)
{
    // Measured by gaps, a would be 1 unit away and would win; measured from start to start, a is
    // 40 and b 30 units away. The result therefore tells the two rules apart.
    const UVES_head longsci = science(t(0), t(64));
    // a ends just before the science starts but started 40 units before;
    // b overlaps the science and started 30 units after it: b is nearer.
    const UVES_head a = calib(STD, t(-40), t(-1), "/raw/stda.fits");
    UVES_head b = calib(STD, t(30), t(31), "/raw/stdb.fits");
    // A type unlike the one calib() gives, so that stdname shows which of the two frames it was
    // taken from.
    b.type = "hd49798";
    const result r = associate({a, longsci, b}, only(STD, 1));
    EXPECT_EQ(r.sci[0].std_cnt, 1);
    EXPECT_EQ(paths(sorted({a, longsci, b}), r.sci[0].std, 1)[0], "/raw/stdb.fits");
    EXPECT_EQ(r.sci[0].stdname, "hd49798");
    EXPECT_EQ(r.err, "");
}

TEST(Calsrch, NoStandardLeavesStdnameEmpty)
{
    const result r = associate({SCI}, only(STD, 1));
    EXPECT_EQ(r.sci[0].std_cnt, 0);
    EXPECT_EQ(r.sci[0].stdname, "");
}

using mutation = std::function<void(UVES_head &)>;

TEST(Calsrch, TypeTests)
{
    // Differs from the science slit by one part in ten million: slit widths are compared for exact
    // equality, with no tolerance, for the types that compare them at all.
    const mutation slit = [](UVES_head &h) { h.slitw = 1.0000001; };
    const mutation mode = [](UVES_head &h) { h.mode = "dic"; };
    const mutation setting = [](UVES_head &h) { h.setting = "390"; };
    const mutation binx = [](UVES_head &h) { h.binx = 2; };
    const mutation biny = [](UVES_head &h) { h.biny = 2; };
    const mutation enc = [](UVES_head &h) { h.enc = 4; };
    // Each row makes one change to a matching frame and says whether it is still associated.
    // Biases and flats are recognised by type, the other four by category, which is why some rows
    // alter type and others catg.
    const struct {
        kindno k;
        const char *what;
        mutation m;
        bool in;
    } cases[] = {
        {BIAS, "slit", slit, true},
        {BIAS, "mode", mode, true},
        {BIAS, "other arm", [](UVES_head &h) { h.setting = "red"; }, false},
        {BIAS, "wavelength setting", [](UVES_head &h) { h.setting = "437"; }, false},
        {BIAS, "binx", binx, false},
        {BIAS, "biny", biny, false},
        {BIAS, "type bias, any category", [](UVES_head &h) { h.catg = "xyz"; }, true},
        {BIAS, "category only", [](UVES_head &h) { h.type = "flat"; }, false},
        {FLAT, "slit", slit, false},
        {FLAT, "mode", mode, false},
        {FLAT, "setting", setting, false},
        {FLAT, "binx", binx, false},
        {FLAT, "biny", biny, false},
        {FLAT, "encoder", enc, true},
        {FLAT, "thar is no flat", [](UVES_head &h) { h.type = "thar"; }, false},
        {WAV, "slit", slit, false},
        {WAV, "mode", mode, false},
        {WAV, "setting", setting, false},
        {WAV, "binx", binx, false},
        {WAV, "biny", biny, false},
        {WAV, "encoder", enc, true},
        {WAV, "order definition", [](UVES_head &h) { h.catg = "ord"; }, false},
        {ORD, "slit", slit, true},
        {ORD, "mode", mode, false},
        {ORD, "setting", setting, false},
        {ORD, "binx", binx, false},
        {ORD, "biny", biny, false},
        {FMT, "slit", slit, true},
        {FMT, "mode", mode, false},
        {FMT, "setting", setting, false},
        {FMT, "binx", binx, false},
        {FMT, "biny", biny, false},
        {STD, "slit", slit, true},
        {STD, "mode", mode, false},
        {STD, "setting", setting, false},
        {STD, "binx", binx, false},
        {STD, "biny", biny, false},
        {STD, "test is no standard", [](UVES_head &h) { h.catg = "tst"; }, false},
    };
    for (const auto &c : cases) {
        // The frame ends 19 units before the science exposure, well inside the window and clear of
        // an overlap, so the change made by the row is the only thing that can keep it out.
        UVES_head e = calib(c.k, t(-20), t(-19), "/raw/cal.fits");
        c.m(e);
        std::vector<UVES_head> heads = {e, SCI};
        const result r = associate(heads, only(c.k, 1));
        EXPECT_EQ(cnt_of(r.sci.back(), c.k), c.in ? 1 : 0) << WORD[c.k] << ": " << c.what;
    }
}

TEST(Calsrch, BiasOfTheRedArm)
{
    UVES_head s = SCI;
    // The flag alone decides the arm, and the arm is what a bias setting is compared with. The
    // blue bias is the nearer, 9 units against 19, and is still left out although two were
    // requested.
    s.red = 1;
    s.setting = "564";
    UVES_head blue = calib(BIAS, t(-10), t(-9), "/raw/blue.fits");
    UVES_head red = calib(BIAS, t(-20), t(-19), "/raw/red.fits");
    red.setting = "red";
    const std::vector<UVES_head> heads = {red, blue, s};
    const result r = associate(heads, only(BIAS, 2));
    EXPECT_EQ(r.sci[0].arm, "red");
    EXPECT_EQ(paths(sorted(heads), r.sci[0].bias, r.sci[0].bias_cnt), std::vector<std::string>{"/raw/red.fits"});
}

TEST(Calsrch, NoneFoundAndTooFewOfEachType)
{
    for (kindno k : {BIAS, FLAT, WAV, ORD, FMT, STD}) {
        // Two requested and none found: the whole text must be the one "none found" message, with
        // no "too few" beside it.
        const result none = associate({SCI}, only(k, 2));
        EXPECT_EQ(none.err, warn(std::string("UVES_calsrch(): No ") + PLURAL[k] +
                                 " found in cal. period for\n\t/raw/sci.fits.\n\tIncrease calibration period using -c "
                                 "option"));
        const result few = associate({calib(k, t(-20), t(-19), "/raw/c.fits"), SCI}, only(k, 3));
        EXPECT_EQ(cnt_of(few.sci[0], k), 1);
        EXPECT_EQ(few.err, warn(std::string("UVES_calsrch(): 3 ") + PLURAL[k] +
                                " requested but only 1 found for\n\t/raw/sci.fits"));
    }
}

TEST(Calsrch, KeepsTheRequestedNumberNearestFirst)
{
    std::vector<UVES_head> heads = {SCI};
    // Distances in units are 2 for f5, 8 for both f1 and f3, 29 for f2, 36 for f4 and 49 for f0.
    // Four are asked for, so f4 and f0 drop out; the expected list has f1 before f3.
    const double starts[] = {-50, -9, -30, 12, 40, 6};
    for (std::size_t i = 0; i < std::size(starts); ++i)
        heads.push_back(calib(FLAT, t(starts[i]), t(starts[i] + 1), "/raw/f" + std::to_string(i) + ".fits"));
    const result r = associate(heads, only(FLAT, 4));
    EXPECT_EQ(paths(sorted(heads), r.sci[0].flat, r.sci[0].flat_cnt),
              (std::vector<std::string>{"/raw/f5.fits", "/raw/f1.fits", "/raw/f3.fits", "/raw/f2.fits"}));
    EXPECT_EQ(r.err, "");
}

TEST(Calsrch, CountsOfZeroOrBelowChooseNothingButStillWarnOfOverlaps)
{
    const UVES_head e = calib(BIAS, t(1), t(2), "/raw/b.fits");
    // The bias lies inside the science exposure. Overlaps are reported while candidates are
    // collected, before the requested count is looked at, so the warning comes even though none
    // will be kept. A count of zero or below also silences the "none found" text for biases.
    for (int n : {0, -2}) {
        UVES_params par = only(BIAS, n);
        par.nflat = 1; // ncal 1, so the search runs
        const result r = associate({SCI, e}, par, 1);
        EXPECT_EQ(r.sci[0].bias_cnt, 0) << n;
        EXPECT_EQ(r.err, overlap_text("BIAS", e, SCI) +
                             warn("UVES_calsrch(): No FLATs found in cal. period for\n\t/raw/sci.fits.\n\tIncrease "
                                  "calibration period using -c option"))
            << n;
    }
}

TEST(Calsrch, NcalOfZeroOrBelowSearchesNothing)
{
    const UVES_head e = calib(BIAS, t(1), t(2), "/raw/b.fits");
    for (int n : {0, -1, -5}) {
        // The bias overlaps the science exposure here too, yet the text must be empty: with such
        // an ncal no candidates are collected, so no overlap is noticed. Running numbers are still
        // filled in.
        const result r = associate({SCI, e}, counts(n, n, n, n, n, n), n);
        EXPECT_EQ(r.sci[0].bias_cnt + r.sci[0].flat_cnt + r.sci[0].wav_cnt + r.sci[0].ord_cnt + r.sci[0].fmt_cnt +
                      r.sci[0].std_cnt,
                  0);
        EXPECT_EQ(r.sci[0].seqno, 1) << "the first pass still runs";
        EXPECT_EQ(r.err, "") << n;
    }
}

// Encoder preference: two WAV frames, e0 the nearer; each row gives their
// times and whether each is at the science exposure's encoder value.
struct enccase {
    const char *what;
    double s0, e0, s1, e1; // starts and ends, in units
    bool g0, g1;
    // swap says that e1 takes the first place from e0; warning says that the message about the
    // encoder value is expected, which is so only when e0 lacks the value and e1 has it.
    bool swap, warning;
};

TEST(Calsrch, EncoderPreference)
{
    // The science runs from 0 to 4.
    const enccase cases[] = {
        {"both at g, e0 after, e1 before", 6, 7, -4, -3, true, true, false, false},
        {"both at g, e0 before, e1 after", -3, -2, 7, 8, true, true, true, false},
        {"both at g, both after, e0 earlier", 6, 7, 9, 10, true, true, false, false},
        // e1 starts exactly at the science end: after, and earlier than e0.
        {"both at g, both after, e1 earlier", 6, 7, 4, 40, true, true, true, false},
        {"both at g, both after, equal starts", 4, 4.5, 4, 40, true, true, true, false},
        {"both at g, both before, e0 later", -3, -2, -8, -7, true, true, false, false},
        {"both at g, both before, e0 earlier", -40, -1, -8, -7, true, true, true, false},
        {"both at g, both before, equal starts", -8, -1, -8, -7, true, true, true, false},
        {"only e1 at g", -3, -2, 9, 10, false, true, true, true},
        {"only e0 at g", -3, -2, 9, 10, true, false, false, false},
        {"neither at g", -3, -2, 9, 10, false, false, false, false},
    };
    // Runs each row with one and with two frames requested. With one, the second nearest must
    // still be looked at and may replace the nearest, although only a single place is kept.
    for (const enccase &c : cases)
        for (int n : {1, 2}) {
            UVES_head e0 = calib(WAV, t(c.s0), t(c.e0), "/raw/w0.fits");
            UVES_head e1 = calib(WAV, t(c.s1), t(c.e1), "/raw/w1.fits");
            // Two different values, neither equal to the 1111 of the science record, so that a
            // frame cannot pass by agreeing with the other frame instead of with the science
            // exposure.
            e0.enc = c.g0 ? SCI.enc : 2222;
            e1.enc = c.g1 ? SCI.enc : 3333;
            const std::vector<UVES_head> heads = {SCI, e0, e1};
            const result r = associate(heads, only(WAV, n));
            const std::vector<std::string> got = paths(sorted(heads), r.sci[0].wav, r.sci[0].wav_cnt);
            std::vector<std::string> want = c.swap ? std::vector<std::string>{"/raw/w1.fits", "/raw/w0.fits"}
                                                   : std::vector<std::string>{"/raw/w0.fits", "/raw/w1.fits"};
            // With one requested, only the first name of the expected order remains: e1 if the two
            // were exchanged, otherwise e0.
            want.resize(static_cast<std::size_t>(n));
            EXPECT_EQ(got, want) << c.what << ", " << n << " requested";
            EXPECT_EQ(r.err.find("Selected WAV frame") != std::string::npos, c.warning) << c.what;
        }
}

TEST(Calsrch, EncoderWarningFollowsTooFewAndKeepsTheRest)
{
    // w0 overlaps (dt 0.5/256) without the encoder value, w1 (dt 2/256) has
    // it; w2 and w3 come after them unchanged. Five asked, four found.
    UVES_head w0 = calib(WAV, t(1), t(2), "/raw/w0.fits");
    const UVES_head w1 = calib(WAV, t(6), t(7), "/raw/w1.fits");
    const UVES_head w2 = calib(WAV, t(-6), t(-5), "/raw/w2.fits");
    UVES_head w3 = calib(WAV, t(-20), t(-19), "/raw/w3.fits");
    // w2 keeps the encoder value of the science record but is third in distance, 5 units away.
    // Only the two nearest are compared, so it stays in third place, with w3 at 19 units behind
    // it.
    w0.enc = w3.enc = 9;
    const std::vector<UVES_head> heads = {w3, w2, SCI, w0, w1};
    const result r = associate(heads, only(WAV, 5));
    EXPECT_EQ(paths(sorted(heads), r.sci[0].wav, r.sci[0].wav_cnt),
              (std::vector<std::string>{"/raw/w1.fits", "/raw/w0.fits", "/raw/w2.fits", "/raw/w3.fits"}));
    char enc[1024];
    std::snprintf(enc, sizeof enc,
                  "UVES_calsrch(): Selected WAV frame\n\t%s,\n\twhich has a time difference of %lf hrs relative to "
                  "science frame\n\t%s,\n \trather than WAV frame\n\t%s,\n\twhose time difference is %lf hrs, "
                  "because\n\tthe former has the same grating encoder value as the science frame.",
                  "/raw/w1.fits", 2.0 / 256 * 24, "/raw/sci.fits", "/raw/w0.fits", 0.5 / 256 * 24);
    // Fixes the order within one type: overlaps while collecting, then the count, then the encoder
    // choice.
    EXPECT_EQ(r.err, overlap_text("WAV", w0, SCI, true) +
                         warn("UVES_calsrch(): 5 WAVs requested but only 4 found for\n\t/raw/sci.fits") + warn(enc));
}

TEST(Calsrch, SingleWavIsTakenWhateverItsEncoder)
{
    UVES_head e = calib(WAV, t(-6), t(-5), "/raw/w.fits");
    // The value differs from that of the science record, but with a single candidate there is
    // nothing to compare, so it is taken and no encoder message appears.
    e.enc = 5;
    const result r = associate({e, SCI}, only(WAV, 2));
    EXPECT_EQ(r.sci[0].wav_cnt, 1);
    EXPECT_EQ(r.err, warn("UVES_calsrch(): 2 WAVs requested but only 1 found for\n\t/raw/sci.fits"));
}

TEST(Calsrch, RunningNumbersArmAndSlit)
{
    // seqno counts earlier records with the same type and setting, seqno_cs those with the same
    // object and setting. Row 5, "AB" at 437, is the fourth of type ab but only the second named
    // "AB". Its red flag does not start a new count. The slit is cut off and not rounded: 0.45
    // gives s04.
    const struct {
        const char *object, *type, *setting;
        int red;
        double slitw;
        int seqno, seqno_cs;
        const char *arm, *slit;
    } cases[] = {
        {"Ab", "ab", "437", 0, 0.7, 1, 1, "blue", "s07"},  {"AB", "ab", "437", 0, 0.45, 2, 1, "blue", "s04"},
        {"Ab", "ab", "437", 0, 1.0, 3, 2, "blue", "s10"},  {"Ab", "ab", "564", 1, 10.0, 1, 1, "red", "s100"},
        {"HD1", "hd1", "437", 0, 1.2, 1, 1, "blue", "s12"}, {"AB", "ab", "437", 1, 0.0, 4, 2, "red", "s00"},
    };
    std::vector<UVES_head> heads;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        UVES_head h = science(t(10.0 * static_cast<double>(i)), t(10.0 * static_cast<double>(i) + 1));
        h.object = cases[i].object, h.type = cases[i].type, h.setting = cases[i].setting;
        h.red = cases[i].red, h.slitw = cases[i].slitw;
        heads.push_back(h);
        const double at = 10.0 * static_cast<double>(i);
        // The biases stand between the science exposures, so that science record i is row 2i of
        // the table and its output index must not be mixed up with its table index.
        heads.push_back(calib(BIAS, t(at + 5), t(at + 6), "/raw/b.fits"));
    }
    const result r = associate(heads, only(BIAS, 0), 1);
    ASSERT_EQ(r.sci.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(r.sci[i].seqno, cases[i].seqno) << i;
        EXPECT_EQ(r.sci[i].seqno_cs, cases[i].seqno_cs) << i;
        EXPECT_EQ(r.sci[i].arm, cases[i].arm) << i;
        EXPECT_EQ(r.sci[i].slit, cases[i].slit) << i;
        EXPECT_EQ(r.sci[i].head.object, cases[i].object) << "a copy of the whole record";
        EXPECT_EQ(r.sci[i].head.mjd, heads[2 * i].mjd);
    }
}

TEST(Calsrch, OneCalibrationServesEveryScienceExposure)
{
    const UVES_head b = calib(BIAS, t(-10), t(-9), "/raw/b.fits");
    // The bias starts first, so its index in the sorted table is 0, and the same index must appear
    // in all three records: being chosen does not use a calibration up.
    const result r = associate({b, SCI, science(t(5), t(6), "/raw/sci2.fits"), science(t(9), t(10), "/raw/sci3.fits")},
                               only(BIAS, 1));
    ASSERT_EQ(r.sci.size(), 3u);
    for (const UVES_scihead &s : r.sci) {
        EXPECT_EQ(s.bias_cnt, 1);
        EXPECT_EQ(s.bias[0], 0);
    }
}

TEST(Calsrch, NoScienceExposures)
{
    // With no science record the output vector is empty and the count is 0; the five requested
    // biases then bring no "none found" message, since there is no exposure to report on.
    const result r = associate({calib(BIAS, t(-10), t(-9), "/raw/b.fits")}, only(BIAS, 5));
    EXPECT_TRUE(r.sci.empty());
    EXPECT_EQ(r.err, "");
}

TEST(Calsrch, MessagesComeTypeByTypeInTableOrder)
{
    const UVES_head b1 = calib(BIAS, t(-1), t(0), "/raw/b1.fits");
    const UVES_head b2 = calib(BIAS, t(3), t(5), "/raw/b2.fits");
    const UVES_head o1 = calib(ORD, t(2), t(3), "/raw/o1.fits");
    const UVES_head f1 = calib(FMT, t(-10), t(-9), "/raw/f1.fits");
    const UVES_head s2 = science(t(20), t(21), "/raw/sci2.fits");
    const std::vector<UVES_head> heads = {f1, b1, SCI, o1, b2, s2};
    // WAV and STD are not requested and so stay silent, and the one FMT frame is enough and clear
    // of the exposure. For the second exposure, from 20 to 21, the same biases are 15 and 20 units
    // away, so only the count messages are repeated.
    const result r = associate(heads, counts(3, 1, 0, 1, 1, 0));
    auto nf = [&](const std::string &p) {
        return warn("UVES_calsrch(): No FLATs found in cal. period for\n\t" + p +
                    ".\n\tIncrease calibration period using -c option");
    };
    EXPECT_EQ(r.err, overlap_text("BIAS", b1, SCI) + overlap_text("BIAS", b2, SCI) +
                         warn("UVES_calsrch(): 3 BIASes requested but only 2 found for\n\t/raw/sci.fits") +
                         nf("/raw/sci.fits") + overlap_text("ORD", o1, SCI) +
                         warn("UVES_calsrch(): 3 BIASes requested but only 2 found for\n\t/raw/sci2.fits") +
                         nf("/raw/sci2.fits"));
}

// ncal x NCALBLK candidates of one type: the last one is fatal.
std::vector<UVES_head> many_biases(int n)
{
    // The biases start 0.05 units apart from -100 on. Up to 2000 of them end before the science
    // exposure starts at 0, so they add no overlap warnings to the text.
    std::vector<UVES_head> heads = {SCI};
    for (int i = 0; i < n; ++i)
        heads.push_back(calib(BIAS, t(-100 + 0.05 * i), t(-100 + 0.05 * i + 0.01), "/raw/b.fits"));
    return heads;
}

TEST(Calsrch, SearchArrayHoldsOneFewerThanItsSize)
{
    // One candidate fewer than NCALBLK with ncal 1 is the largest number that passes; a single
    // further one ends the program, as the next test shows.
    const result r = associate(many_biases(NCALBLK - 1), only(BIAS, 1));
    EXPECT_EQ(r.sci[0].bias_cnt, 1);
    EXPECT_EQ(r.err, "");
    // Twice the size with ncal 2; the limit is per type.
    std::vector<UVES_head> heads = many_biases(2 * NCALBLK - 1);
    for (int i = 0; i < 2 * NCALBLK - 1; ++i)
        heads.push_back(calib(FLAT, t(10 + 0.05 * i), t(10 + 0.05 * i + 0.01), "/raw/f.fits"));
    // Both types bring 2 x NCALBLK - 1 candidates, together far more than the array holds. It
    // passes because the array is filled anew for each type.
    const result r2 = associate(heads, counts(2, 1, 0, 0, 0, 0));
    EXPECT_EQ(r2.sci[0].bias_cnt, 2);
    EXPECT_EQ(r2.sci[0].flat_cnt, 1);
}

TEST(Calsrch, SearchArrayFullIsFatal)
{
    // associate() is not used here: the call ends the process, and EXPECT_EXIT runs it in a child
    // and reads that child's stderr itself. The name must be set beforehand so that the child has
    // it.
    set_progname("Pandrel");
    const std::vector<UVES_head> heads = many_biases(NCALBLK);
    std::vector<UVES_scihead> sci(1);
    const UVES_params par = only(BIAS, 1);
    EXPECT_EXIT(UVES_calsrch(heads.data(), static_cast<int>(heads.size()), sci.data(), 1, &par, 1),
                testing::ExitedWithCode(1),
                "^\aPandrel: FATAL ERROR: UVES_calsrch\\(\\): Maximum number of elements in cal\\. search\n\tarray "
                "exceeded\\. Increase NCALBLK in Pandrel\n$");
}

// A table in time order, so the search for the window runs: an earlier
// science exposure with one overlapping bias, biases outside the main
// exposure's window on both sides, and n candidates for it, the last three
// of which overlap it.
struct sortedcase {
    // Already in time order, so that indexes from the search can be looked up here without
    // sorted().
    std::vector<UVES_head> heads;
    UVES_head early, main;
    std::string warnings; // all that comes before the search array is full
};

sortedcase sorted_biases(int n)
{
    sortedcase c;
    // Its window runs from -428 to -172 units and holds only early_bias. The bias at -150 is
    // outside both windows, and the one at 128 lies exactly on the upper edge of the main
    // exposure's window, so neither counts as a candidate.
    c.early = science(t(-300), t(-296), "/raw/sci0.fits");
    c.main = SCI;
    const UVES_head early_bias = calib(BIAS, t(-298), t(-297), "/raw/b_early.fits");
    std::vector<UVES_head> &h = c.heads;
    h = {c.early, early_bias, calib(BIAS, t(-150), t(-149), "/raw/b_before.fits")};
    // Three fewer than n, since the three overlapping biases added below complete the n
    // candidates. Their starts must stay below 0 for the table to remain sorted, which a spacing
    // of 0.04 allows for about 2500 of them.
    for (int i = 0; i < n - 3; ++i)
        h.push_back(calib(BIAS, t(-100 + 0.04 * i), t(-100 + 0.04 * i + 0.01), "/raw/b.fits"));
    h.push_back(c.main);
    std::vector<UVES_head> overlapping;
    for (int i = 1; i <= 3; ++i)
        overlapping.push_back(calib(BIAS, t(i), t(i + 0.5), "/raw/b_over" + std::to_string(i) + ".fits"));
    h.insert(h.end(), overlapping.begin(), overlapping.end());
    h.push_back(calib(BIAS, t(128), t(129), "/raw/b_after.fits"));
    // Two biases are requested by the caller's parameters and the early exposure has one, so its
    // overlap and its count message come before those of the main exposure.
    c.warnings = overlap_text("BIAS", early_bias, c.early) + toofew_text(BIAS, 2, 1, c.early.path);
    for (const UVES_head &o : overlapping)
        c.warnings += overlap_text("BIAS", o, c.main);
    return c;
}

TEST(Calsrch, SearchArrayFullOnASortedTable)
{
    // ncal 2: the array holds 2 x NCALBLK items.
    const UVES_params par = only(BIAS, 2);
    {
        SCOPED_TRACE("one fewer");
        const sortedcase c = sorted_biases(2 * NCALBLK - 1);
        // Guards the test itself: were the table out of order, associate() would sort its own copy
        // and the indexes would no longer fit c.heads.
        ASSERT_TRUE(std::is_sorted(c.heads.begin(), c.heads.end(),
                                   [](const UVES_head &a, const UVES_head &b) { return a.mjd < b.mjd; }));
        const result r = associate(c.heads, par, 2);
        ASSERT_EQ(r.sci.size(), 2u);
        EXPECT_EQ(paths(c.heads, r.sci[0].bias, r.sci[0].bias_cnt), std::vector<std::string>{"/raw/b_early.fits"});
        // Two overlapping ones are nearest: 0.25 and 0.75 units between middles.
        EXPECT_EQ(paths(c.heads, r.sci[1].bias, r.sci[1].bias_cnt),
                  (std::vector<std::string>{"/raw/b_over2.fits", "/raw/b_over1.fits"}));
        EXPECT_EQ(r.err, c.warnings);
    }
    {
        SCOPED_TRACE("exactly full");
        set_progname("Pandrel");
        const sortedcase c = sorted_biases(2 * NCALBLK);
        std::vector<UVES_scihead> sci(2);
        // A string matcher compares the whole output exactly, where a pattern would need its
        // brackets and stops escaped. The last candidate's overlap warning is expected too, ahead
        // of the fatal message: the array is found full only after that frame has been measured.
        EXPECT_EXIT(UVES_calsrch(c.heads.data(), static_cast<int>(c.heads.size()), sci.data(), 2, &par, 2),
                    testing::ExitedWithCode(1),
                    testing::Matcher<const std::string &>(
                        c.warnings + "\aPandrel: FATAL ERROR: UVES_calsrch(): Maximum number of elements in cal. "
                                     "search\n\tarray exceeded. Increase NCALBLK in Pandrel\n"));
    }
}

// ---------------------------------------------------------------------------
// The association done the plain way: every science exposure against the whole
// table, running numbers by counting earlier records. It tells the warnings
// it would print by kind instead of printing them.

struct refcounts {
    // The counts tell at once which kind of warning is off; text then checks wording and order.
    int overlap = 0, none = 0, toofew = 0, encoder = 0;
    std::string text; // every warning, in the order they are printed
};

bool ref_match(int k, const UVES_head &e, const UVES_scihead &s)
{
    // The science record is passed whole and not just its header, because the arm that a bias is
    // compared with is held outside the header.
    const UVES_head &h = s.head;
    const char *kinds[] = {"bias", "flat", "wav", "ord", "fmt", "std"};
    // Biases and flats are named by type, the others by category. A lamp frame has type thar for
    // WAV, ORD and FMT alike, so type could not tell those apart.
    const std::string &field = k <= FLAT ? e.type : e.catg;
    if (field != kinds[k] || e.biny != h.biny || e.binx != h.binx)
        return false;
    // Biases leave here, before setting and mode are compared, since their setting holds an arm
    // name and their mode matches no science mode.
    if (k == BIAS)
        return e.setting == s.arm;
    if (e.setting != h.setting || e.mode != h.mode)
        return false;
    // Only flats and WAV frames must have the slit width of the science exposure; for the other
    // types this is true whatever the widths are.
    return (k != FLAT && k != WAV) || e.slitw == h.slitw;
}

int ref_cmp(const void *a, const void *b)
{
    const double x = static_cast<const calsrch_item *>(a)->dt, y = static_cast<const calsrch_item *>(b)->dt;
    // A time that is not a number is neither greater nor equal and falls through to -1, the result
    // the comparator test demands of qsort_calsrch().
    return x > y ? 1 : x == y ? 0 : -1;
}

std::vector<UVES_scihead> reference(const std::vector<UVES_head> &heads, const UVES_params &par, refcounts &rc)
{
    std::vector<UVES_scihead> sci;
    for (const UVES_head &h : heads) {
        if (h.catg != "sci")
            continue;
        UVES_scihead s;
        s.head = h;
        s.arm = h.red ? "red" : "blue";
        char slit[64];
        // The cast cuts off the fraction, and the factor is slightly above 10 so that a product a
        // little below a whole number is not cut to the one under it: 1.2 gives 12.012 and then
        // s12. At least two digits are printed, so 0 gives s00 and 10 gives s100.
        std::snprintf(slit, sizeof slit, "s%2.2d", static_cast<int>(h.slitw * 10.01));
        s.slit = slit;
        s.seqno = s.seqno_cs = 1;
        for (const UVES_scihead &p : sci) {
            // Each comparison adds 0 or 1. The vector holds only the records before this one, as
            // the push comes after the loop, so with two earlier matches the number is 3.
            s.seqno += p.head.type == h.type && p.head.setting == h.setting;
            s.seqno_cs += p.head.object == h.object && p.head.setting == h.setting;
        }
        sci.push_back(s);
    }
    const int want[] = {par.nbias, par.nflat, par.nwav, par.nord, par.nfmt, par.nstd};
    std::vector<calsrch_item> items;
    for (UVES_scihead &s : sci) {
        const UVES_head &h = s.head;
        for (int k = BIAS; k <= STD; ++k) {
            items.clear();
            for (std::size_t i = 0; i < heads.size(); ++i) {
                const UVES_head &e = heads[i];
                // Written as the negation of "inside", so that a start that is not a number, in
                // the calibration or in the science exposure, makes the comparisons false and the
                // pair is skipped.
                if (!(e.mjd > h.mjd - par.days_before && e.mjd < h.mjd + par.days_after) || !ref_match(k, e, s))
                    continue;
                // Four cases, in this order: standards from start to start; a calibration that
                // ended before the science start; one that began after the science end; and the
                // rest, which overlap. Both gap tests are strict, so frames that only touch count
                // as overlapping.
                double dt;
                if (k == STD)
                    dt = std::fabs(e.mjd - h.mjd);
                else if (h.mjd > e.mjd_end)
                    dt = h.mjd - e.mjd_end;
                else if (e.mjd > h.mjd_end)
                    dt = e.mjd - h.mjd_end;
                else {
                    ++rc.overlap;
                    rc.text += overlap_text(WORD[k], e, h, k == WAV);
                    // From middle to middle: a bias from 3 to 5 and a science exposure from 0 to 4
                    // give 4 - 2 = 2 units. An overlapping frame can thus be farther than one that
                    // ended shortly before.
                    dt = std::fabs((e.mjd + e.mjd_end) / 2 - (h.mjd + h.mjd_end) / 2);
                }
                items.push_back({dt, static_cast<int>(i)});
            }
            const int c = static_cast<int>(items.size());
            int *cnt[] = {&s.bias_cnt, &s.flat_cnt, &s.wav_cnt, &s.ord_cnt, &s.fmt_cnt, &s.std_cnt};
            std::array<int, NCALMAX> *list[] = {&s.bias, &s.flat, &s.wav, &s.ord, &s.fmt, &s.std};
            // Comes after the scan and not before it, because overlaps must be reported even for a
            // type of which nothing is requested.
            if (want[k] <= 0)
                continue;
            if (c == 0) {
                ++rc.none;
                rc.text += none_text(k, h.path);
                continue;
            }
            if (want[k] > c) {
                ++rc.toofew;
                rc.text += toofew_text(k, want[k], c, h.path);
            }
            // Equal times are left in whatever order std::qsort gives them, while expect_same()
            // compares lists index by index; replacing this with a stable sort could therefore
            // change what the comparison expects.
            std::qsort(items.data(), items.size(), sizeof items[0], ref_cmp);
            *cnt[k] = std::min(want[k], c);
            // The lists have NCALMAX places, so the requested counts must not exceed that number;
            // the loop does not check it.
            for (int j = 0; j < *cnt[k]; ++j)
                (*list[k])[static_cast<std::size_t>(j)] = items[static_cast<std::size_t>(j)].ihead;
            // The condition is on the candidates found and not on those kept: with one requested
            // and two found, the second may still take the only place.
            if (k == WAV && c >= 2) {
                const UVES_head &e0 = heads[static_cast<std::size_t>(items[0].ihead)];
                const UVES_head &e1 = heads[static_cast<std::size_t>(items[1].ihead)];
                // "After" means starting at or after the science end. A frame that starts during
                // the exposure is counted with those before it.
                const bool a0 = e0.mjd >= h.mjd_end, a1 = e1.mjd >= h.mjd_end;
                bool swap = false;
                // With the right encoder value in both, a frame after the exposure beats one
                // before it. On the same side the start nearer to the exposure wins: the earlier
                // one after it, the later one before it. Equal starts exchange the two, hence <=
                // in both tests.
                if (e0.enc == h.enc && e1.enc == h.enc) {
                    if (!a0 && a1)
                        swap = true;
                    else if (a0 && a1)
                        swap = e1.mjd <= e0.mjd;
                    else if (!a0 && !a1)
                        swap = e0.mjd <= e1.mjd;
                } else if (e1.enc == h.enc) {
                    // Only the second nearest has the encoder value of the science exposure, so it
                    // is moved up in spite of its greater distance, and this exchange alone is
                    // announced.
                    swap = true;
                    ++rc.encoder;
                    rc.text += encoder_text(e1.path, items[1].dt, h.path, e0.path, items[0].dt);
                }
                if (swap) {
                    // Takes the indexes from items, which is unchanged, so no temporary is needed.
                    // With one place kept, the nearest frame drops out altogether; with two or
                    // more it becomes second and the rest stay where they are.
                    s.wav[0] = items[1].ihead;
                    if (s.wav_cnt >= 2)
                        s.wav[1] = items[0].ihead;
                }
            }
            // Reached only when at least one standard was found, since the cases of none requested
            // and none found have left the loop body already; std[0] is therefore filled.
            if (k == STD)
                s.stdname = heads[static_cast<std::size_t>(s.std[0])].type;
        }
    }
    return sci;
}

std::size_t occurrences(const std::string &text, const std::string &word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

void expect_same(const std::vector<UVES_scihead> &got, const std::vector<UVES_scihead> &want)
{
    // An ASSERT leaves only this function and not the test that called it, so the caller goes on
    // to check the messages. Here it stops the loop below from reading past the shorter vector.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const UVES_scihead &g = got[i], &w = want[i];
        ASSERT_EQ(g.head.path, w.head.path) << i;
        ASSERT_EQ(g.seqno, w.seqno) << i;
        ASSERT_EQ(g.seqno_cs, w.seqno_cs) << i;
        ASSERT_EQ(g.arm, w.arm) << i;
        ASSERT_EQ(g.slit, w.slit) << i;
        ASSERT_EQ(g.stdname, w.stdname) << i;
        for (int k = BIAS; k <= STD; ++k) {
            const kindno kn = static_cast<kindno>(k);
            ASSERT_EQ(cnt_of(g, kn), cnt_of(w, kn)) << i << " " << WORD[k];
            // Compares only the places in use; what the rest of the arrays holds is not part of
            // the result.
            for (int j = 0; j < cnt_of(g, kn); ++j)
                ASSERT_EQ(list_of(g, kn)[static_cast<std::size_t>(j)], list_of(w, kn)[static_cast<std::size_t>(j)])
                    << i << " " << WORD[k] << " " << j;
        }
    }
}

// A long run of mixed exposures on a grid of 1/128 day, so that many start
// together and many lie exactly on the window's edges.
std::vector<UVES_head> big_table(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    // Takes the remainder of the raw generator output because the sequence of mt19937 is fixed by
    // the C++ standard, while the results of the library distributions are not. Adding or moving a
    // call to pick() changes the rest of the table for a given seed.
    auto pick = [&](int m) { return static_cast<int>(rng() % static_cast<unsigned>(m)); };
    const char *objects[] = {"HD1", "hd1", "Q0347m383", "NGC6397", "LTTs7987"};
    const char *settings[] = {"437", "390", "564"};
    std::vector<UVES_head> heads;
    int step = 0;
    for (int i = 0; i < n; ++i) {
        // Steps of 0, 1 or 2 never go back, so the table is built in time order and needs no sort
        // before the search.
        step += pick(3); // 0: the same start as the one before
        const int kind = pick(20);
        UVES_head h;
        h.mjd = 56000 + step / 128.0;
        h.mjd_end = h.mjd + (1 + pick(4)) / 128.0;
        h.path = "/raw/e" + std::to_string(i) + ".fits";
        h.file = h.path.substr(5);
        const int setting = pick(3);
        h.setting = settings[setting];
        h.red = setting == 2;
        h.mode = pick(4) ? (h.red ? "red" : "blue") : "dic";
        h.binx = 1 + pick(2);
        // One frame in five gets unequal binning: 3 - binx turns 1 into 2 and 2 into 1. This shows
        // whether the two directions are compared separately.
        h.biny = pick(5) ? h.binx : 3 - h.binx;
        h.slitw = pick(3) ? 1.0 : 0.7;
        h.enc = 1000 + pick(2);
        if (kind < 2) {
            const int o = pick(4);
            h.object = objects[o];
            // The first two objects, "HD1" and "hd1", share the type hd1, which makes seqno and
            // seqno_cs run apart in a large table as well.
            h.type = o == 0 ? "hd1" : objects[o];
            std::transform(h.type.begin(), h.type.end(), h.type.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            h.catg = "sci";
        } else if (kind < 6) {
            h.type = "bias", h.catg = "cal", h.setting = h.red ? "red" : "blue", h.mode = "NA", h.slitw = 0;
            h.enc = 0;
        } else if (kind < 10) {
            h.type = "flat", h.catg = "cal";
        } else if (kind < 18) {
            h.type = "thar";
            h.catg = kind < 14 ? "wav" : kind < 16 ? "ord" : "fmt";
        } else {
            h.object = objects[4], h.type = "ltts7987";
            // Half of the star frames are tests and not standards; they match in all but the
            // category and must not be chosen.
            h.catg = kind < 19 ? "std" : "tst";
        }
        heads.push_back(h);
    }
    return heads;
}

TEST(Calsrch, LargeTableGivesTheFullScansAssociations)
{
    const std::vector<UVES_head> heads = big_table(20000, 7);
    UVES_params par = counts(5, 3, 2, 1, 1, 1);
    par.days_before = 0.5;
    // The window is uneven, 64 grid steps before and 32 after, so that exchanging its two sides
    // would be noticed.
    par.days_after = 0.25;
    refcounts rc;
    const std::vector<UVES_scihead> want = reference(heads, par, rc);
    // Together with the later checks that each count is above zero, this keeps the test from
    // passing on a table that no longer exercises the cases.
    ASSERT_GT(want.size(), 1000u);
    std::vector<UVES_scihead> got(want.size());
    set_progname("Pandrel");
    testing::internal::CaptureStderr();
    EXPECT_EQ(UVES_calsrch(heads.data(), static_cast<int>(heads.size()), got.data(), static_cast<int>(got.size()),
                           &par, largest(par)),
              1);
    const std::string err = testing::internal::GetCapturedStderr();
    expect_same(got, want);
    EXPECT_GT(rc.overlap, 0);
    EXPECT_GT(rc.encoder, 0);
    EXPECT_EQ(occurrences(err, "appears to overlap"), static_cast<std::size_t>(rc.overlap));
    EXPECT_EQ(occurrences(err, " found in cal. period"), static_cast<std::size_t>(rc.none));
    EXPECT_EQ(occurrences(err, " requested but only "), static_cast<std::size_t>(rc.toofew));
    EXPECT_EQ(occurrences(err, "Selected WAV frame"), static_cast<std::size_t>(rc.encoder));
    EXPECT_GT(rc.toofew, 0);
    EXPECT_GT(rc.none, 0);
    // Every warning's text, in order.
    expect_same_text(err, rc.text);
}

TEST(Calsrch, StartsThatAreNoNumbers)
{
    // The time sort puts such starts first; anywhere else they leave the
    // table without an order. Neither may change an association.
    const struct {
        const char *what;
        std::function<void(std::vector<UVES_head> &)> edit;
    } cases[] = {
        {"first", [](std::vector<UVES_head> &h) { h[0].mjd = h[1].mjd = h[2].mjd = NAN; }},
        {"in the middle", [](std::vector<UVES_head> &h) { h[150].mjd = NAN; }},
        {"out of order", [](std::vector<UVES_head> &h) { std::swap(h[100], h[300]); }},
    };
    for (const auto &c : cases) {
        // associate() is avoided: its sort would undo the swapped rows, and a start that is not a
        // number breaks the ordering std::stable_sort requires.
        std::vector<UVES_head> heads = big_table(400, 3);
        c.edit(heads);
        const UVES_params par = counts(5, 3, 2, 1, 1, 1);
        refcounts rc;
        // The reference looks at the whole table for each science exposure and so does not depend
        // on its order, which makes its answer valid for all three edits.
        const std::vector<UVES_scihead> want = reference(heads, par, rc);
        std::vector<UVES_scihead> got(want.size());
        set_progname("Pandrel");
        testing::internal::CaptureStderr();
        UVES_calsrch(heads.data(), static_cast<int>(heads.size()), got.data(), static_cast<int>(got.size()), &par,
                     largest(par));
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.what);
        expect_same(got, want);
        expect_same_text(err, rc.text);
    }
}

} // namespace
