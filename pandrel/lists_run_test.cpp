// A generated night through Pandrel in debug mode with lists and case maps:
// the files it leaves and the warnings of the association, as a user sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "headread.h"
#include "messages.h"
#include "readtest.h"

namespace {

// Names come back without their directory and without descending into subdirectories, so raw
// counts as one entry whatever it holds. The set makes comparisons independent of the order in
// which the directory is read.
std::set<std::string> entries(const std::string &dir)
{
    std::set<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        out.insert(e.path().filename());
    return out;
}

// A newline at the very end of the text adds no empty last element, so text with and without it
// splits alike. A comparison that must notice the final newline has to use the unsplit text as
// well.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

const std::string INFO_RUN = "INFO: Input file night.list read successfully ...\n"
                             "INFO: All FITS files read successfully ...\n"
                             "INFO: Search for relevant calibration frames conducted successfully ...\n";
const std::string INFO_LIST = "INFO: Created lists of relevant files for each object successfully ...\n";
const std::string INFO_MACMAP =
    "INFO: Created map of case-sensitive vs. insensitive object\n\tnames and file indices successfully ...\n";

// The night's exposures as the header reader sees them, in time order.
std::vector<UVES_head> read_night(const std::string &listpath)
{
    std::vector<UVES_head> heads;
    for (const std::string &p : lines(read_file(listpath))) {
        UVES_head h;
        h.path = p;
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare file name is kept
        // whole.
        h.file = p.substr(p.rfind('/') + 1);
        UVES_rfitshead(p, &h);
        heads.push_back(h);
    }
    // Sorted by start time. The stable sort leaves exposures with equal starts in the order of the
    // list file.
    std::stable_sort(heads.begin(), heads.end(), [](const UVES_head &a, const UVES_head &b) { return a.mjd < b.mjd; });
    return heads;
}

// What a 48-hour window makes of one generated night: every calibration is a
// candidate, all of them were taken before the night, so nearest means the
// latest end; of the two ThAr frames of a setup the one at the science
// exposure's encoder value is the farther.
struct expectation {
    // Keyed by object type plus .list, so exposures whose target differs only in spelling share
    // one entry when their type is the same.
    std::map<std::string, std::string> lists; // file name -> contents
    // Collected science exposure by science exposure in time order, since the test compares the
    // program's whole error output with it as one string.
    std::string warnings;
};

// The slit width counts only when slit is true: the callers ask for it with ThAr and flat frames,
// but not with standard stars, order definition or format check frames. Bias frames do not go
// through here, as their setting holds the arm instead of a wavelength setting.
bool same_setup(const UVES_head &e, const UVES_head &s, bool slit)
{
    return e.setting == s.setting && e.mode == s.mode && e.binx == s.binx && e.biny == s.biny &&
           (!slit || e.slitw == s.slitw);
}

// The filter is a plain function pointer, so a lambda passed here cannot capture anything and
// receives the science exposure as its second argument. The result points into heads, which must
// not be changed while it is in use.
std::vector<const UVES_head *> nearest(const std::vector<UVES_head> &heads, const UVES_head &s,
                                       bool (*is)(const UVES_head &, const UVES_head &))
{
    std::vector<const UVES_head *> out;
    for (const UVES_head &e : heads)
        if (is(e, s))
            out.push_back(&e);
    // Smallest gap from the calibration's end to the science start comes first: for a science
    // start at 10.0, ends at 9.5 and 9.8 give gaps of 0.5 and 0.2, so the second frame leads. This
    // works only for calibrations that ended before the exposure began; a later end gives a
    // negative gap and would sort ahead of all the others.
    std::sort(out.begin(), out.end(),
              [&](const UVES_head *a, const UVES_head *b) { return s.mjd - a->mjd_end < s.mjd - b->mjd_end; });
    return out;
}

std::string encoder_warning(const UVES_head &chosen, const UVES_head &nearer, const UVES_head &s)
{
    // The dates are in days, hence the factor 24: a gap of 0.25 is printed as 6 hours. The space
    // before the tab ahead of "rather" belongs to the expected text and must stay.
    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "UVES_calsrch(): Selected WAV frame\n\t%s,\n\twhich has a time difference of %lf hrs relative to "
                  "science frame\n\t%s,\n \trather than WAV frame\n\t%s,\n\twhose time difference is %lf hrs, "
                  "because\n\tthe former has the same grating encoder value as the science frame.",
                  chosen.path.c_str(), (s.mjd - chosen.mjd_end) * 24, s.path.c_str(), nearer.path.c_str(),
                  (s.mjd - nearer.mjd_end) * 24);
    return warn_text(buf);
}

expectation expect_night(const std::vector<UVES_head> &heads)
{
    expectation x;
    // Paths already written, per object and not per exposure. A bias shared by two exposures of
    // one object is listed once, after the first of them, but appears again in the file of another
    // object.
    std::map<std::string, std::set<std::string>> listed;
    for (const UVES_head &s : heads) {
        if (s.catg != "sci")
            continue;
        const std::string arm = s.red ? "red" : "blue";
        // The first exposure of an object creates the entry and later ones append to it. The
        // reference stays good because a std::map does not move its elements.
        std::string &file = x.lists[s.type + ".list"];
        file += s.path + "\n";
        std::vector<const UVES_head *> chosen;
        // Standard star: nearest start.
        std::vector<const UVES_head *> stds;
        // Standards are ranked by the distance between the two starts, in either direction, unlike
        // the other calibrations, which are ranked by their end.
        for (const UVES_head &e : heads)
            if (e.catg == "std" && same_setup(e, s, false))
                stds.push_back(&e);
        std::sort(stds.begin(), stds.end(), [&](const UVES_head *a, const UVES_head *b) {
            return std::fabs(a->mjd - s.mjd) < std::fabs(b->mjd - s.mjd);
        });
        const auto wavs = nearest(heads, s, [](const UVES_head &e, const UVES_head &sc) {
            return e.catg == "wav" && same_setup(e, sc, true);
        });
        // Position 0 is the nearer ThAr frame, off the science encoder value, and position 1 the
        // farther one that matches it. The program should prefer the match, so wavs[1] goes into
        // the list and the pair gives one warning for each science exposure.
        EXPECT_EQ(wavs.size(), 2u) << s.path;
        EXPECT_NE(wavs[0]->enc, s.enc) << s.path;
        EXPECT_EQ(wavs[1]->enc, s.enc) << s.path;
        // Warnings and list entries follow different orders. The encoder warning precedes the one
        // for missing standards, while in the list file the standard comes before the ThAr frame;
        // that is why nothing is added to chosen until the standards are settled.
        x.warnings += encoder_warning(*wavs[1], *wavs[0], s);
        if (stds.empty())
            x.warnings += warn_text("UVES_calsrch(): No STDs found in cal. period for\n\t" + s.path +
                                    ".\n\tIncrease calibration period using -c option");
        else
            chosen.push_back(stds[0]);
        chosen.push_back(wavs[1]);
        const auto ords = nearest(heads, s, [](const UVES_head &e, const UVES_head &sc) {
            return e.catg == "ord" && same_setup(e, sc, false);
        });
        const auto fmts = nearest(heads, s, [](const UVES_head &e, const UVES_head &sc) {
            return e.catg == "fmt" && same_setup(e, sc, false);
        });
        const auto flats = nearest(heads, s, [](const UVES_head &e, const UVES_head &sc) {
            return e.type == "flat" && same_setup(e, sc, true);
        });
        // The bias test needs the local arm, which a filter for nearest() could not capture, so
        // the selection is written out here. Sorting by latest end gives the same order as sorting
        // by smallest gap, since the science start is the same for all of them.
        std::vector<const UVES_head *> biases;
        for (const UVES_head &e : heads)
            if (e.type == "bias" && e.setting == arm && e.binx == s.binx && e.biny == s.biny)
                biases.push_back(&e);
        std::sort(biases.begin(), biases.end(),
                  [&](const UVES_head *a, const UVES_head *b) { return a->mjd_end > b->mjd_end; });
        // All matches are taken below with no upper limit, so these counts also state what the
        // generated night must contain. If the generator's defaults change, they fail here and not
        // as a puzzling difference in a list file.
        EXPECT_EQ(ords.size(), 1u);
        EXPECT_EQ(fmts.size(), 1u);
        EXPECT_EQ(flats.size(), 5u);
        EXPECT_EQ(biases.size(), 5u);
        // From here the order has to follow LISTGROUPS: standard, ThAr, order definition, format
        // check, flats, biases. Calling at() throws on an empty vector, which matters because the
        // EXPECT checks above do not stop the function.
        chosen.push_back(ords.at(0));
        chosen.push_back(fmts.at(0));
        chosen.insert(chosen.end(), flats.begin(), flats.end());
        chosen.insert(chosen.end(), biases.begin(), biases.end());
        // insert() reports true only for a path new to this object, which plays the part of the
        // idx check in write_list. The first exposure therefore brings in its full set and later
        // ones only what has not been listed yet.
        for (const UVES_head *c : chosen)
            if (listed[s.type].insert(c->path).second)
                file += c->path + "\n";
    }
    return x;
}

// Each test gets its own temporary directory and freshly generated night, so files left by one run
// cannot show up in the directory listing of another.
class NightLists : public testing::Test {
  protected:
    tempdir dir;
    std::vector<UVES_head> heads;
    void SetUp() override
    {
        set_progname("Pandrel");
        std::string err;
        // A fatal failure in SetUp keeps the test body from running, so no test starts with a
        // night that was not written.
        ASSERT_EQ(gen_write_night(gen_plan_night(gen_night_opts{}), dir / "raw", dir / "night.list", &err), 0) << err;
        heads = read_night(dir / "night.list");
    }
};

TEST_F(NightLists, ListsAndCaseMapsInDebugMode)
{
    // The name unused.map must not turn up as a file: the directory check at the end accepts only
    // the case maps named after the objects.
    const run_result r = run_pandrel(
        dir, {"-d", "-c", "48", "48", "-std", "1", "-list", "-macmap", "unused.map", "night.list"});
    const expectation x = expect_night(heads);
    // The status is 1 for this completed run and also for the refused runs in the last test, so
    // only the two output streams tell success from failure.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, INFO_RUN + INFO_LIST + INFO_MACMAP);
    EXPECT_EQ(r.err, x.warnings);
    ASSERT_EQ(x.lists.size(), 4u);
    for (const auto &[name, text] : x.lists) {
        // Line by line first, so that a difference shows where it starts.
        const std::vector<std::string> got = lines(read_file(dir / name)), want = lines(text);
        // Equal lengths are asserted before the loop, because it indexes want by the length of
        // got.
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << name << " line " << i + 1;
        // Catches what splitting into lines hides, such as a missing newline at the end.
        EXPECT_EQ(read_file(dir / name), text) << name;
        const std::set<std::string> once(got.begin(), got.end());
        EXPECT_EQ(once.size(), got.size()) << name << ": a path twice";
    }
    // Left is the name with its case kept and its own count, right the lower-case type and its
    // count. Counts run separately for each setting: 390 and 564 both begin at 01, and the second
    // exposure in each gets 02.
    EXPECT_EQ(read_file(dir / "hes0515m4414.macmap"), "HEs0515m4414         390 01  hes0515m4414         390 01\n"
                                                      "HEs0515m4414         564 01  hes0515m4414         564 01\n"
                                                      "HEs0515m4414         390 02  hes0515m4414         390 02\n"
                                                      "HEs0515m4414         564 02  hes0515m4414         564 02\n");
    EXPECT_EQ(read_file(dir / "bdp17s3248.macmap"), "BDp17s3248           437 01  bdp17s3248           437 01\n"
                                                    "BDp17s3248           860 01  bdp17s3248           860 01\n"
                                                    "BDp17s3248           437 02  bdp17s3248           437 02\n"
                                                    "BDp17s3248           860 02  bdp17s3248           860 02\n");
    EXPECT_EQ(read_file(dir / "ngcu6397mb12.macmap"), "NGCu6397mB12         437 01  ngcu6397mb12         437 01\n"
                                                      "NGCu6397mB12         437 02  ngcu6397mb12         437 02\n");
    // Two spellings of one target: one file, their own case-kept numbers.
    EXPECT_EQ(read_file(dir / "q0347m383.macmap"), "Q0347m383            564 01  q0347m383            564 01\n"
                                                   "q0347m383            564 01  q0347m383            564 02\n");
    // The exact set also proves that nothing else was left behind. The three .tfits files belong
    // to debug mode runs with or without lists, as the next test shows.
    EXPECT_EQ(entries(dir.path),
              (std::set<std::string>{"raw", "night.list", "thar.tfits", "atmo.tfits", "flst.tfits",
                                     "hes0515m4414.list", "bdp17s3248.list", "ngcu6397mb12.list", "q0347m383.list",
                                     "hes0515m4414.macmap", "bdp17s3248.macmap", "ngcu6397mb12.macmap",
                                     "q0347m383.macmap"}));
}

TEST_F(NightLists, WithoutTheOptionsNoListOrCaseMap)
{
    const run_result r = run_pandrel(dir, {"-d", "-c", "48", "48", "night.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, INFO_RUN);
    EXPECT_EQ(entries(dir.path),
              (std::set<std::string>{"raw", "night.list", "thar.tfits", "atmo.tfits", "flst.tfits"}));
}

// Returns the first match in plan order, as a reference into plan that ends when the vector grows.
// It throws when nothing matches, so a changed generator stops the test at once.
const gen_planned &planned(const std::vector<gen_planned> &plan, const char *dprtype, int red)
{
    for (const gen_planned &p : plan)
        if (p.frame.red == red && gen_find(p.frame, "HIERARCH ESO DPR TYPE")->sval == dprtype)
            return p;
    throw std::runtime_error(std::string("no ") + dprtype + " frame planned");
}

double start_of(const gen_planned &p) { return gen_find(p.frame, "MJD-OBS")->dval; }

// A copy of a planned frame, moved to start at mjd.
gen_planned moved(const gen_planned &p, double mjd)
{
    // The name is derived from the new start, so two copies of one frame moved to different times
    // get different names and can be looked up separately.
    gen_planned c = p;
    gen_set_time(c.frame, mjd);
    c.name = gen_arcname(mjd);
    return c;
}

const UVES_head &by_name(const std::vector<UVES_head> &heads, const std::string &name)
{
    for (const UVES_head &h : heads)
        if (h.file == name)
            return h;
    throw std::runtime_error("no frame " + name);
}

std::string overlap_text(const char *word, const UVES_head &e, const UVES_head &s)
{
    char buf[2048];
    // For WAV the expected text has a letter t directly before "Setting"; for the other frame
    // types nothing is put there.
    std::snprintf(buf, sizeof buf,
                  "UVES_calsrch(): %s frame\n\t%s,\n\twhich runs between MJD=%lf-%lf, appears to overlap with "
                  "associated science frame\n\t%s\n\twhich runs between MJD=%lf-%lf.\n\t%sSetting time difference "
                  "relative to middle of science frame.",
                  word, e.path.c_str(), e.mjd, e.mjd_end, s.path.c_str(), s.mjd, s.mjd_end,
                  std::string(word) == "WAV" ? "t" : "");
    return warn_text(buf);
}

std::string toofew_text(const char *plural, int want, int found, const UVES_head &s)
{
    return warn_text("UVES_calsrch(): " + std::to_string(want) + " " + plural + " requested but only " +
                     std::to_string(found) + " found for\n\t" + s.path);
}

// One dichroic science exposure, its calibrations of the afternoon, and
// copies of some moved into the exposure: per science exposure, type by
// type, first the overlaps in time order, then too-few, then the encoder.
TEST(NightWarnings, OverlapTooFewAndEncoderInTheirOrder)
{
    set_progname("Pandrel");
    tempdir dir;
    gen_night_opts o;
    o.nsci = 1;
    // Without standards, and with only two each of biases, flats and ThAr frames, the numbers
    // requested further down can be made to exceed what is found.
    o.nstd = o.ntst = o.naqu = 0;
    o.nbias = o.nflat = o.nwav = 2;
    std::vector<gen_planned> plan = gen_plan_night(o);
    // The start times are copied as plain numbers, so they remain usable after plan has grown.
    const double blue = start_of(planned(plan, "OBJECT", 0)), red = start_of(planned(plan, "OBJECT", 1));
    // The ThAr frame at the science exposure's encoder value is the earlier one.
    const gen_planned &wav_at_g = planned(plan, "LAMP,WAVE", 0);
    // Offsets are in days: 0.002 is just under three minutes. The bias at 0.004 is deliberately
    // placed before the one at 0.002, so the expected warnings, earlier bias first, show that the
    // program sorts by time.
    const std::vector<gen_planned> extra = {
        moved(planned(plan, "BIAS", 0), blue + 0.004), moved(planned(plan, "BIAS", 0), blue + 0.002),
        moved(planned(plan, "LAMP,FLAT", 0), blue + 0.003), moved(wav_at_g, blue + 0.005),
        moved(planned(plan, "LAMP,ORDERDEF", 1), red + 0.001)};
    // Must come after the last use of wav_at_g, since growing the vector can move its elements and
    // leave that reference dangling.
    plan.insert(plan.end(), extra.begin(), extra.end()); // the list is out of time order
    std::string err;
    ASSERT_EQ(gen_write_night(plan, dir / "raw", dir / "night.list", &err), 0) << err;
    const std::vector<UVES_head> heads = read_night(dir / "night.list");

    const UVES_head &sb = by_name(heads, gen_arcname(blue)), &sr = by_name(heads, gen_arcname(red));
    const UVES_head &bias2 = by_name(heads, extra[1].name), &bias4 = by_name(heads, extra[0].name);
    const UVES_head &flat = by_name(heads, extra[2].name), &wav = by_name(heads, extra[3].name);
    const UVES_head &ord = by_name(heads, extra[4].name);
    // Two intervals overlap when each starts no later than the other ends. Checking this first
    // separates a badly generated night from a warning the program failed to give.
    for (const UVES_head *e : {&bias2, &bias4, &flat, &wav})
        ASSERT_TRUE(e->mjd <= sb.mjd_end && e->mjd_end >= sb.mjd) << e->path << " overlaps the blue exposure";
    ASSERT_TRUE(ord.mjd <= sr.mjd_end && ord.mjd_end >= sr.mjd);
    // Red: two afternoon ThAr frames, the nearer one off the encoder value.
    std::vector<const UVES_head *> redwavs;
    for (const UVES_head &e : heads)
        if (e.catg == "wav" && e.red)
            redwavs.push_back(&e);
    ASSERT_EQ(redwavs.size(), 2u);
    // The heads are in time order, so the first red ThAr frame is the earlier and therefore the
    // farther one.
    const UVES_head &far = *redwavs[0], &near = *redwavs[1];
    ASSERT_EQ(far.enc, sr.enc);
    ASSERT_NE(near.enc, sr.enc);
    char enc[2048];
    std::snprintf(enc, sizeof enc,
                  "UVES_calsrch(): Selected WAV frame\n\t%s,\n\twhich has a time difference of %lf hrs relative to "
                  "science frame\n\t%s,\n \trather than WAV frame\n\t%s,\n\twhose time difference is %lf hrs, "
                  "because\n\tthe former has the same grating encoder value as the science frame.",
                  far.path.c_str(), (sr.mjd - far.mjd_end) * 24, sr.path.c_str(), near.path.c_str(),
                  (sr.mjd - near.mjd_end) * 24);

    // The requests fix the shortages. Blue finds its 2 biases plus 2 moved copies, 4 of 5, and 2
    // ThAr frames plus 1 copy, 3 of 4; red gets no copies of these and finds 2 of each. Two flats
    // are enough for both arms, and asking for 0 standards keeps the missing standard warning
    // away.
    const run_result r = run_pandrel(dir, {"-d", "-c", "48", "48", "-bias", "5", "-flat", "2", "-wav", "4", "-ord",
                                           "1", "-fmt", "1", "-std", "0", "night.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, INFO_RUN);
    // Blue: nearest WAV is the moved one at the encoder value, so no encoder warning.
    EXPECT_EQ(r.err, overlap_text("BIAS", bias2, sb) + overlap_text("BIAS", bias4, sb) +
                         toofew_text("BIASes", 5, 4, sb) + overlap_text("FLAT", flat, sb) +
                         overlap_text("WAV", wav, sb) + toofew_text("WAVs", 4, 3, sb) +
                         toofew_text("BIASes", 5, 2, sr) + toofew_text("WAVs", 4, 2, sr) + warn_text(enc) +
                         overlap_text("ORD", ord, sr));
}

TEST_F(NightLists, TargetNameThatWouldLeaveTheDirectoryIsRefused)
{
    // A science exposure of the target "..", after the night's others.
    gen_frame f = gen_default(GEN_SCI);
    gen_set(f, "HIERARCH ESO OBS TARG NAME", "..");
    // Placed about 14 minutes after the last exposure, so the bad name is the last one in time
    // order. The objects before it have usable names, and a program that checked names while
    // writing would already have left their files.
    gen_set_time(f, heads.back().mjd + 0.01);
    put_frame(f, dir / "raw/dotdot.fits");
    write_file(dir / "night.list", read_file(dir / "night.list") + dir.path + "/raw/dotdot.fits\n");
    const std::set<std::string> before = {"raw", "night.list", "thar.tfits", "atmo.tfits", "flst.tfits"};
    for (const char *opt : {"-list", "-macmap"}) {
        // INFO_RUN still appears in full, since names are checked only after the calibration
        // search has finished, but no message about lists or case maps follows it.
        const run_result r = run_pandrel(dir, NOCALS + std::vector<std::string>{opt, "-d", "night.list"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, INFO_RUN);
        // Both options refuse through the same check, which reports the name of the routine that
        // called it; the letter after the dash selects the one expected.
        EXPECT_EQ(r.err, fatal_text(std::string(opt[1] == 'l' ? "UVES_list" : "UVES_Macmap") +
                                    "(): Target name .. of FITS file\n\t" + dir.path +
                                    "/raw/dotdot.fits\n\tcannot be used as a file or directory name"));
        // An unchanged directory shows that the usable objects got no files either, and it gives
        // the second option the same starting point as the first.
        EXPECT_EQ(entries(dir.path), before) << opt;
    }
}

} // namespace
