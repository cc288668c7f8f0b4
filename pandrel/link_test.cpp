// Object directories, links, information and SOF files, made from exposure
// tables and science records built by hand, looked at as a user would.
#include "link.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "link_fixture.h"
#include "messages.h"
#include "run_program.h"
#include "tempdir.h"

namespace {

// Runs UVES_link on exposure records built from a fixed night and checks what it leaves on disk:
// directories, link targets and the exact bytes of the information and SOF files. night() turns
// the table into records, science() wraps a copy of one as a science exposure, and add() attaches
// calibrations to it by table index. The fixture puts each test in its own directory, so names
// such as hd1 are relative to it. Fatal paths run in a death test's child process, which works in
// the same directory, so the parent can afterwards inspect what the child left there.
struct frame_row {
    const char *type, *catg, *setting, *file;
    double mjd, slitw, exptime, temp1, temp2, sens26;
    int enc;
};

// A blue night: a bias has no temperatures, SENS26 or encoder.
const frame_row NIGHT[] = {
    {"bias", "cal", "blue", "UVES.2013-06-03T10:00:00.000.fits", 56446.41666667, 0, 0, 0, 0, 0, 0},
    {"bias", "cal", "blue", "UVES.2013-06-03T10:01:00.000.fits", 56446.41736111, 0, 0, 0, 0, 0, 0},
    {"flat", "cal", "390", "UVES.2013-06-03T10:30:00.000.fits", 56446.4375, 1.0, 8.0, 11.1, 12.9, 0.15, 160112},
    {"thar", "wav", "390", "UVES.2013-06-03T11:00:00.000.fits", 56446.45833333, 1.0, 15.0, 11.0, 12.8, 0.31, 160110},
    {"thar", "ord", "390", "UVES.2013-06-03T11:10:00.000.fits", 56446.46527778, 0.5, 4.0, 10.96, 12.7, 0.3, 160112},
    {"thar", "fmt", "390", "UVES.2013-06-03T11:20:00.000.fits", 56446.47222222, 0.5, 2.0, 10.9, 12.66, 0.29, 160112},
    {"hr718", "std", "390", "UVES.2013-06-03T02:00:00.000.fits", 56446.08333333, 10.0, 60.0, 11.6, 13.4, 0.0, 160112},
    {"hd1", "sci", "390", "UVES.2013-06-03T03:00:00.000.fits", 56446.125, 1.0, 1800.0, 11.44, 13.1, -0.26, 160112},
};
// The values are row positions in NIGHT and so indices into the vector from night(). The two must
// keep the same order: WAV is 3 and has to stay the row whose catg is "wav".
enum { BIAS1, BIAS2, FLAT, WAV, ORD, FMT, STD, SCI };

// Nothing here creates this directory. A symbolic link needs no existing target, so links into it
// can be made and read back although they dangle; a test that needs a live target sets its own
// path.
const std::string RAW = "/raw/night/";

// Builds new records on each call, so a test may alter its table while NIGHT stays unchanged as
// the source of expected names.
std::vector<UVES_head> night()
{
    std::vector<UVES_head> t;
    for (const frame_row &r : NIGHT) {
        UVES_head h;
        h.type = r.type;
        h.catg = r.catg;
        h.setting = r.setting;
        h.file = r.file;
        h.path = RAW + r.file;
        h.mjd = r.mjd;
        h.slitw = r.slitw;
        h.exptime = r.exptime;
        h.temp1 = r.temp1;
        h.temp2 = r.temp2;
        h.sens26 = r.sens26;
        h.enc = r.enc;
        t.push_back(h);
    }
    return t;
}

// Copies the head, so a change to the table's science row must come before this call to have
// effect. Calibrations are held as indices instead, and a change to their rows counts until
// UVES_link runs.
UVES_scihead science(const UVES_head &h, const char *arm, int seqno)
{
    UVES_scihead s;
    s.head = h;
    s.arm = arm;
    s.seqno = seqno;
    return s;
}

// Stores at the old count and then raises it, so the list stays packed from index 0. No bound is
// checked here: callers must keep each list within NCALMAX entries.
void add(std::array<int, NCALMAX> &list, int &cnt, int idx) { list[static_cast<std::size_t>(cnt++)] = idx; }

// One calibration in each group and two in the bias group, so that numbering inside a group shows.
// The order within a list gives the number: BIAS1 becomes _01 and BIAS2 _02.
UVES_scihead fully_calibrated_blue(const std::vector<UVES_head> &t)
{
    UVES_scihead s = science(t[SCI], "blue", 1);
    add(s.std, s.std_cnt, STD);
    add(s.wav, s.wav_cnt, WAV);
    add(s.ord, s.ord_cnt, ORD);
    add(s.fmt, s.fmt_cnt, FMT);
    add(s.flat, s.flat_cnt, FLAT);
    add(s.bias, s.bias_cnt, BIAS1);
    add(s.bias, s.bias_cnt, BIAS2);
    return s;
}


// The result is a regular expression for a death test, so callers escape dots and parentheses in
// msg. The anchors at both ends make it cover the whole of standard error: output before or after
// the message fails the match.
std::string fatal(const std::string &msg) { return "^\aPandrel: FATAL ERROR: " + msg + "\n$"; }

// Returns a set, so the order in which readdir lists names does not matter. A directory that
// cannot be opened gives the same empty set as an empty one, so an empty result does not prove
// that the directory exists.
std::set<std::string> entries(const std::string &dir)
{
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (const dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.insert(e->d_name);
    closedir(d);
    return names;
}

// Reads the text stored in the link without following it, which works for dangling links too.
// readlink adds no terminating null, so the string is built from the returned length. A regular
// file or a missing path gives "(not a link)".
std::string link_target(const std::string &path)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? "(not a link)" : std::string(buf, static_cast<std::size_t>(n));
}

// Each test lays out in its own empty working directory.
class Link : public testing::Test {
  protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, when the process
    // has already moved back out of the directory.
    tempdir dir;
    std::string old;
    mode_t oldmask = 0;
    std::vector<UVES_head> t = night();
    void SetUp() override
    {
        // fatal() expects this name at the start of each message.
        set_progname("Pandrel");
        char buf[PATH_MAX];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old = buf;
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        // With no mask, a new directory gets exactly the mode the code asks for, which lets a test
        // compare it with 0755. A mask of 077 in the user's shell would otherwise turn that into
        // 0700.
        oldmask = umask(0);
    }
    // The mask and the working directory belong to the whole process, so both are put back before
    // the next test starts.
    void TearDown() override
    {
        umask(oldmask);
        EXPECT_EQ(chdir(old.c_str()), 0);
    }
    // Takes the records by reference because UVES_link fills in linkname and linkto. In a death
    // test this happens in the child, and the parent's records stay as they were.
    int link(std::vector<UVES_scihead> &sci)
    {
        return UVES_link(t.data(), static_cast<int>(t.size()), sci.data(), static_cast<int>(sci.size()));
    }
};

TEST_F(Link, BlueExposureWithEveryGroup)
{
    std::vector<UVES_scihead> sci{fully_calibrated_blue(t)};
    ASSERT_EQ(link(sci), 1);

    EXPECT_EQ(entries("."), std::set<std::string>{"hd1"});
    struct stat st;
    ASSERT_EQ(stat("hd1", &st), 0);
    // The mask drops the file type bits but keeps the set-id and sticky bits, so a stray one of
    // those would fail the comparison too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    const struct {
        const char *link;
        int frame;
    } links[] = {
        {"hd1_sci_390_01.fits", SCI},        {"hr718_std_390_01_01.fits", STD}, {"thar_wav_390_01_01.fits", WAV},
        {"thar_ord_390_01_01.fits", ORD},    {"thar_fmt_390_01_01.fits", FMT},  {"flat_cal_390_01_01.fits", FLAT},
        {"bias_cal_390_01_01.fits", BIAS1}, {"bias_cal_390_01_02.fits", BIAS2},
    };
    // Starts with the two regular files; the loop adds the link names. Comparing the complete set
    // also catches any extra entry.
    std::set<std::string> expected{"info_390_01.dat", "reduce_390_01.sof"};
    for (const auto &l : links) {
        expected.insert(l.link);
        EXPECT_EQ(link_target(std::string("hd1/") + l.link), RAW + NIGHT[l.frame].file) << l.link;
    }
    EXPECT_EQ(entries("hd1"), expected);
    EXPECT_EQ(sci[0].head.linkname, "hd1/hd1_sci_390_01.fits");
    EXPECT_EQ(sci[0].head.linkto, RAW + NIGHT[SCI].file);

    // Values are rounded for print: temp1 11.44 becomes 11.4 and sens26 -0.26 becomes -0.3. The
    // flat's 0.15 prints as 0.1 because the nearest double lies just below 0.15. Link names are
    // padded on the right, file names on the left.
    EXPECT_EQ(read_file("hd1/info_390_01.dat"),
              "SCI  hd1_sci_390_01.fits                                UVES.2013-06-03T03:00:00.000.fits  1.0  "
              "1800.00 56446.12500000 11.4  -0.3 160112\n"
              "STD  hr718_std_390_01_01.fits                           UVES.2013-06-03T02:00:00.000.fits 10.0    "
              "60.00 56446.08333333 11.6   0.0 160112\n"
              "WAV  thar_wav_390_01_01.fits                            UVES.2013-06-03T11:00:00.000.fits  1.0    "
              "15.00 56446.45833333 11.0   0.3 160110\n"
              "ORD  thar_ord_390_01_01.fits                            UVES.2013-06-03T11:10:00.000.fits  0.5     "
              "4.00 56446.46527778 11.0   0.3 160112\n"
              "FMT  thar_fmt_390_01_01.fits                            UVES.2013-06-03T11:20:00.000.fits  0.5     "
              "2.00 56446.47222222 10.9   0.3 160112\n"
              "FLAT flat_cal_390_01_01.fits                            UVES.2013-06-03T10:30:00.000.fits  1.0     "
              "8.00 56446.43750000 11.1   0.1 160112\n"
              "BIAS bias_cal_390_01_01.fits                            UVES.2013-06-03T10:00:00.000.fits  0.0     "
              "0.00 56446.41666667  0.0   0.0 0\n"
              "BIAS bias_cal_390_01_02.fits                            UVES.2013-06-03T10:01:00.000.fits  0.0     "
              "0.00 56446.41736111  0.0   0.0 0\n");
    // SOF lines give link names without the directory, since the file lies beside the links. The
    // tag and the last word come from the group and arm.
    EXPECT_EQ(read_file("hd1/reduce_390_01.sof"), "hd1_sci_390_01.fits SCIENCE_BLUE sci\n"
                                                  "hr718_std_390_01_01.fits STANDARD_BLUE std\n"
                                                  "thar_wav_390_01_01.fits ARC_LAMP_BLUE wav1,wav2\n"
                                                  "thar_ord_390_01_01.fits ORDER_FLAT_BLUE ord\n"
                                                  "thar_fmt_390_01_01.fits ARC_LAMP_FORM_BLUE pred\n"
                                                  "flat_cal_390_01_01.fits FLAT_BLUE flat\n"
                                                  "bias_cal_390_01_01.fits BIAS_BLUE bias\n"
                                                  "bias_cal_390_01_02.fits BIAS_BLUE bias\n" +
                                                      BLUE_BLOCK + REFERENCE_BLOCK);
}

// Any arm but exactly "blue" takes the red tags, temp2 and the red block.
TEST_F(Link, RedExposureTakesRedTagsAndTemp2)
{
    // Only the science row changes. The calibration rows still say 390, yet their links below
    // carry 580_02, because setting and sequence number in a link name come from the science
    // exposure.
    t[SCI].setting = "580";
    UVES_scihead s = science(t[SCI], "red", 2);
    add(s.wav, s.wav_cnt, WAV);
    add(s.flat, s.flat_cnt, FLAT);
    add(s.bias, s.bias_cnt, BIAS1);
    std::vector<UVES_scihead> sci{s};
    ASSERT_EQ(link(sci), 1);
    EXPECT_EQ(entries("hd1"), (std::set<std::string>{"hd1_sci_580_02.fits", "thar_wav_580_02_01.fits",
                                                     "flat_cal_580_02_01.fits", "bias_cal_580_02_01.fits",
                                                     "info_580_02.dat", "reduce_580_02.sof"}));
    // The temperatures are now temp2: 13.1 for the science frame, 12.8 for the arc and 12.9 for
    // the flat, where the blue arm would print 11.4, 11.0 and 11.1.
    EXPECT_EQ(read_file("hd1/info_580_02.dat"),
              "SCI  hd1_sci_580_02.fits                                UVES.2013-06-03T03:00:00.000.fits  1.0  "
              "1800.00 56446.12500000 13.1  -0.3 160112\n"
              "WAV  thar_wav_580_02_01.fits                            UVES.2013-06-03T11:00:00.000.fits  1.0    "
              "15.00 56446.45833333 12.8   0.3 160110\n"
              "FLAT flat_cal_580_02_01.fits                            UVES.2013-06-03T10:30:00.000.fits  1.0     "
              "8.00 56446.43750000 12.9   0.1 160112\n"
              "BIAS bias_cal_580_02_01.fits                            UVES.2013-06-03T10:00:00.000.fits  0.0     "
              "0.00 56446.41666667  0.0   0.0 0\n");
    // The group words after "wav1,wav2" carry no remnant of it.
    EXPECT_EQ(read_file("hd1/reduce_580_02.sof"), "hd1_sci_580_02.fits SCIENCE_RED sci\n"
                                                  "thar_wav_580_02_01.fits ARC_LAMP_RED wav1,wav2\n"
                                                  "flat_cal_580_02_01.fits FLAT_RED flat\n"
                                                  "bias_cal_580_02_01.fits BIAS_RED bias\n" +
                                                      RED_BLOCK + REFERENCE_BLOCK);
}

// Changes the arm alone and keeps setting 390, which shows that the tags and the closing block
// follow the arm and not the setting.
TEST_F(Link, RedTagsForEveryGroup)
{
    UVES_scihead s = fully_calibrated_blue(t);
    s.arm = "red";
    std::vector<UVES_scihead> sci{s};
    ASSERT_EQ(link(sci), 1);
    EXPECT_EQ(read_file("hd1/reduce_390_01.sof"), "hd1_sci_390_01.fits SCIENCE_RED sci\n"
                                                  "hr718_std_390_01_01.fits STANDARD_RED std\n"
                                                  "thar_wav_390_01_01.fits ARC_LAMP_RED wav1,wav2\n"
                                                  "thar_ord_390_01_01.fits ORDER_FLAT_RED ord\n"
                                                  "thar_fmt_390_01_01.fits ARC_LAMP_FORM_RED pred\n"
                                                  "flat_cal_390_01_01.fits FLAT_RED flat\n"
                                                  "bias_cal_390_01_01.fits BIAS_RED bias\n"
                                                  "bias_cal_390_01_02.fits BIAS_RED bias\n" +
                                                      RED_BLOCK + REFERENCE_BLOCK);
}

// Empty groups add no line and no placeholder, while the arm's block and the reference block are
// still written after the science line.
TEST_F(Link, NoCalibrationsGiveTheScienceLineAndBothBlocks)
{
    std::vector<UVES_scihead> sci{science(t[SCI], "blue", 1)};
    ASSERT_EQ(link(sci), 1);
    EXPECT_EQ(entries("hd1"), (std::set<std::string>{"hd1_sci_390_01.fits", "info_390_01.dat", "reduce_390_01.sof"}));
    EXPECT_EQ(read_file("hd1/info_390_01.dat"),
              "SCI  hd1_sci_390_01.fits                                UVES.2013-06-03T03:00:00.000.fits  1.0  "
              "1800.00 56446.12500000 11.4  -0.3 160112\n");
    EXPECT_EQ(read_file("hd1/reduce_390_01.sof"),
              "hd1_sci_390_01.fits SCIENCE_BLUE sci\n" + BLUE_BLOCK + REFERENCE_BLOCK);
}

TEST_F(Link, NoScienceExposureCreatesNothing)
{
    // A null record pointer is accepted with a count of 0, and the call still returns 1 as for
    // success.
    EXPECT_EQ(UVES_link(t.data(), static_cast<int>(t.size()), nullptr, 0), 1);
    EXPECT_TRUE(entries(".").empty());
}

// Later exposures of an object use its directory; one calibration chosen for
// several exposures is linked once for each, under each exposure's name.
TEST_F(Link, SharedDirectoryAndSharedCalibration)
{
    // Sequence numbers are padded to at least two digits and not cut: 1 gives 01 and 100 gives
    // 100.
    UVES_scihead a = science(t[SCI], "blue", 1), b = science(t[SCI], "blue", 100);
    b.head.setting = "437";
    UVES_scihead other = science(t[SCI], "blue", 1);
    other.head.type = "hd2";
    for (UVES_scihead *s : {&a, &b, &other})
        add(s->bias, s->bias_cnt, BIAS1);
    // The hd2 record stands between the two of hd1, so reuse of a directory made in this run must
    // not depend on an object's records being adjacent.
    std::vector<UVES_scihead> sci{a, other, b};
    ASSERT_EQ(link(sci), 1);
    EXPECT_EQ(entries("."), (std::set<std::string>{"hd1", "hd2"}));
    EXPECT_EQ(entries("hd1"),
              (std::set<std::string>{"hd1_sci_390_01.fits", "bias_cal_390_01_01.fits", "info_390_01.dat",
                                     "reduce_390_01.sof", "hd1_sci_437_100.fits", "bias_cal_437_100_01.fits",
                                     "info_437_100.dat", "reduce_437_100.sof"}));
    EXPECT_EQ(entries("hd2"), (std::set<std::string>{"hd2_sci_390_01.fits", "bias_cal_390_01_01.fits",
                                                     "info_390_01.dat", "reduce_390_01.sof"}));
    for (const char *l : {"hd1/bias_cal_390_01_01.fits", "hd1/bias_cal_437_100_01.fits", "hd2/bias_cal_390_01_01.fits"})
        EXPECT_EQ(link_target(l), RAW + NIGHT[BIAS1].file) << l;
    EXPECT_EQ(read_file("hd1/reduce_437_100.sof"), "hd1_sci_437_100.fits SCIENCE_BLUE sci\n"
                                                   "bias_cal_437_100_01.fits BIAS_BLUE bias\n" +
                                                       BLUE_BLOCK + REFERENCE_BLOCK);
    EXPECT_EQ(sci[2].head.linkname, "hd1/hd1_sci_437_100.fits");
}

// A link name wider than its 50 columns or a file name wider than its 33 is
// printed whole, followed by the format's one blank.
TEST_F(Link, FieldsWiderThanTheirColumnsArePrintedWhole)
{
    const struct {
        std::size_t typelen; // the science link name has 16 characters more
        std::string file;
    } cases[] = {
        {34, std::string(28, 'f') + ".fits"},  // 50 and 33: exactly full
        {35, std::string(29, 'g') + ".fits"},  // 51 and 34
        {45, std::string(60, 'h') + ".fits"},
    };
    // The standard's link name has 40 + 19 = 59 characters and its file name 55, so both fields
    // overflow in each case.
    t[STD].type = std::string(40, 's');
    t[STD].file = std::string(50, 'x') + ".fits";
    for (const auto &c : cases) {
        UVES_scihead s = science(t[SCI], "blue", 1);
        // Each case has a different length and so its own directory; a repeated name would stop
        // the second call at the existing directory. The longest, 45, is also the limit for the
        // SOF path: 45 + 1 + 17 = 63 characters.
        s.head.type = std::string(c.typelen, 'o');
        s.head.file = c.file;
        add(s.std, s.std_cnt, STD);
        std::vector<UVES_scihead> sci{s};
        ASSERT_EQ(link(sci), 1);
        EXPECT_EQ(read_file(s.head.type + "/info_390_01.dat"),
                  "SCI  " + s.head.type + "_sci_390_01.fits " + c.file + "  1.0  1800.00 56446.12500000 11.4  -0.3 "
                  "160112\n"
                  "STD  " + t[STD].type + "_std_390_01_01.fits " + t[STD].file + " 10.0    60.00 56446.08333333 "
                  "11.6   0.0 160112\n")
            << c.typelen;
    }
}

// A single FITS file named by a relative path would otherwise give a link
// that resolves from the object directory.
TEST_F(Link, RelativeTargetIsMadeAbsolute)
{
    // A relative link target is resolved from the directory holding the link, so this path would
    // be looked up below hd1. The "./" shows that the working directory is only put in front, with
    // no tidying of the path.
    t[SCI].path = "raw/./" + std::string(NIGHT[SCI].file);
    std::vector<UVES_scihead> sci{science(t[SCI], "blue", 1)};
    ASSERT_EQ(link(sci), 1);
    char cwd[PATH_MAX];
    // Asks the system for the directory instead of using dir.path, which may lead there through a
    // symbolic link and so be spelled differently.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string target = std::string(cwd) + "/raw/./" + NIGHT[SCI].file;
    EXPECT_EQ(link_target("hd1/hd1_sci_390_01.fits"), target);
    EXPECT_EQ(sci[0].head.linkto, target);
}

// A later object's directory stops the run before the first object is laid
// out, so the next run does not meet a half-built directory.
TEST_F(Link, ExistingObjectDirectoryStopsBeforeAnythingIsMade)
{
    // The file inside and the check of the listing afterwards show that a directory from before
    // the run is left untouched.
    ASSERT_EQ(mkdir("hd2", 0700), 0);
    write_file("hd2/keep", "mine\n");
    UVES_scihead other = science(t[SCI], "blue", 1);
    other.head.type = "hd2";
    std::vector<UVES_scihead> sci{science(t[SCI], "blue", 1), other};
    EXPECT_EXIT(link(sci), testing::ExitedWithCode(1),
                fatal("UVES_link\\(\\): Object directory hd2\n\talready exists!"));
    EXPECT_NE(access("hd1", F_OK), 0);
    EXPECT_EQ(entries("hd2"), std::set<std::string>{"keep"});
}

TEST_F(Link, RegularFileOfTheObjectsName)
{
    // A regular file does not count as an existing object directory, so the run gets as far as
    // creating one, fails there and reports that message instead.
    write_file("hd1", "a file\n");
    std::vector<UVES_scihead> sci{science(t[SCI], "blue", 1)};
    EXPECT_EXIT(link(sci), testing::ExitedWithCode(1),
                fatal("UVES_link\\(\\): Cannot create directory hd1\\.\n\tCheck permission settings\\?"));
    EXPECT_EQ(read_file("hd1"), "a file\n");
}

// A second record of the same names, with a bias of its own: its files are
// truncated and get its science lines before its link is tried; no
// calibration of it is linked or written.
std::vector<UVES_scihead> same_names_twice(std::vector<UVES_head> &t)
{
    // Type, setting and sequence number agree, so both records lead to the same paths. The
    // different file name and exposure time below tell which of them wrote the files last.
    std::vector<UVES_scihead> sci{fully_calibrated_blue(t), science(t[SCI], "blue", 1)};
    sci[1].head.file = "second.fits";
    sci[1].head.exptime = 900;
    add(sci[1].bias, sci[1].bias_cnt, BIAS1);
    return sci;
}

// The 54 blanks are 31 to fill the 19-character link name up to 50, one separator, and 22 in front
// of the 11-character file name to fill 33.
const std::string SECOND_INFO = "SCI  hd1_sci_390_01.fits" + std::string(54, ' ') +
                                "second.fits  1.0   900.00 56446.12500000 11.4  -0.3 160112\n";
// Only the science line: the run ends at the link, before calibrations and the closing blocks.
const std::string SECOND_SOF = "hd1_sci_390_01.fits SCIENCE_BLUE sci\n";

// The existence test sees the science link of an earlier record of the same
// name when its target exists.
TEST_F(Link, TakenScienceLinkName)
{
    write_file(dir / "sci.fits", "x");
    // Must be set before the records are built, since they copy the path. The first record then
    // makes a link with a live target, which the second one's existence test finds.
    t[SCI].path = dir / "sci.fits";
    std::vector<UVES_scihead> sci = same_names_twice(t);
    EXPECT_EXIT(link(sci), testing::ExitedWithCode(1),
                fatal("UVES_link\\(\\): Symlink hd1_sci_390_01\\.fits\n\tin directory hd1 already exists\\. "
                      "Solution unknown!"));
    EXPECT_EQ(link_target("hd1/hd1_sci_390_01.fits"), dir / "sci.fits");
    EXPECT_EQ(read_file("hd1/info_390_01.dat"), SECOND_INFO);
    EXPECT_EQ(read_file("hd1/reduce_390_01.sof"), SECOND_SOF);
}

// The existence test follows links, so a dangling one fails at symlink.
TEST_F(Link, DanglingLinkAtTheScienceLinksPath)
{
    std::vector<UVES_scihead> sci = same_names_twice(t);
    // A path of its own shows that the message names the second record's target, while the link on
    // disk still holds the first one's.
    sci[1].head.path = "/raw/other.fits";
    EXPECT_EXIT(link(sci), testing::ExitedWithCode(1),
                fatal("UVES_link\\(\\): Cannot create symlink hd1/hd1_sci_390_01\\.fits\n\tto file "
                      "/raw/other\\.fits\n\tCheck permission settings\\?"));
    EXPECT_EQ(link_target("hd1/hd1_sci_390_01.fits"), RAW + NIGHT[SCI].file);
    EXPECT_EQ(read_file("hd1/info_390_01.dat"), SECOND_INFO);
    EXPECT_EQ(read_file("hd1/reduce_390_01.sof"), SECOND_SOF);
}

// Calibration links get no existence test; their failure has no routine prefix.
TEST_F(Link, TakenCalibrationLinkName)
{
    UVES_scihead s = science(t[SCI], "blue", 2);
    // The same bias row stands in two groups. A link name takes type and catg from the row, and
    // numbering restarts in each group, so both become bias_cal_390_02_01.fits and the second
    // fails. The tag follows the group, hence FLAT_BLUE for a bias frame below.
    add(s.flat, s.flat_cnt, BIAS1);
    add(s.bias, s.bias_cnt, BIAS1);
    std::vector<UVES_scihead> sci{s};
    EXPECT_EXIT(link(sci), testing::ExitedWithCode(1),
                fatal("Cannot create symlink hd1/bias_cal_390_02_01\\.fits\n\tto file "
                      "/raw/night/UVES\\.2013-06-03T10:00:00\\.000\\.fits\\.\n\tCheck permission settings\\?"));
    // The lines written before the failure reach the files.
    EXPECT_EQ(read_file("hd1/reduce_390_02.sof"), "hd1_sci_390_02.fits SCIENCE_BLUE sci\n"
                                                  "bias_cal_390_02_01.fits FLAT_BLUE flat\n");
}

// Run in the death test's child: no descriptor is left but `spare`, until
// the fatal error hands them back for the exit.
std::vector<int> held;
// Clears the list after closing, so a second call cannot close descriptors that have since been
// given out again.
void release_descriptors()
{
    for (int fd : held)
        close(fd);
    held.clear();
}
void exhaust_descriptors(std::size_t spare)
{
    // The low limit keeps the loop short. It holds for the whole process, so this may run only in
    // a death test's child.
    const rlimit lim{64, 64};
    setrlimit(RLIMIT_NOFILE, &lim);
    // Each dup takes the lowest free descriptor until the limit makes it fail. Closing `spare` of
    // them again leaves exactly that many files that can be opened.
    for (int fd; (fd = dup(2)) >= 0;)
        held.push_back(fd);
    for (std::size_t i = 0; i < spare && !held.empty(); i++) {
        close(held.back());
        held.pop_back();
    }
    set_fatal_hook(release_descriptors);
}

TEST_F(Link, FilesThatCannotBeOpened)
{
    std::vector<UVES_scihead> sci{science(t[SCI], "blue", 1)};
    // The comma makes both calls run in the child, in this order. Creating a directory needs no
    // descriptor, so hd1 is made before the first open fails.
    EXPECT_EXIT((exhaust_descriptors(0), link(sci)), testing::ExitedWithCode(1),
                fatal("UVES_link\\(\\): Cannot open science exposure\n\tinformation file\n\thd1/info_390_01\\.dat "
                      "for writing"));
    // The first child leaves hd1 behind, and the next run would stop at it. rmdir succeeds only on
    // an empty directory, so this also checks that no file or link was made.
    ASSERT_EQ(rmdir("hd1"), 0);
    // One spare descriptor serves the information file, which is still open when the SOF file is
    // tried.
    EXPECT_EXIT((exhaust_descriptors(1), link(sci)), testing::ExitedWithCode(1),
                fatal("UVES_link\\(\\): Cannot open science exposure\n\tSOF file\n\thd1/reduce_390_01\\.sof for "
                      "writing"));
}

TEST_F(Link, FailedWriteIsFatalNamingTheFile)
{
    std::vector<UVES_scihead> sci{science(t[SCI], "blue", 1)};
    // The information line fits under the limit; the SOF file does not.
    auto limit_size = [] {
        // By default the signal ends the process at the size limit. When it is ignored, the write
        // fails with an error that the program can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{300, 300};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    EXPECT_EXIT((limit_size(), link(sci)), testing::ExitedWithCode(1),
                fatal("Cannot write to file hd1/reduce_390_01\\.sof: File too large"));
}

TEST_F(Link, FailedWriteOfTheInformationFile)
{
    // Eight information lines of 142 characters pass the limit; the SOF file
    // stays under it. The information file is closed first.
    std::vector<UVES_scihead> sci{fully_calibrated_blue(t)};
    auto limit_size = [] {
        signal(SIGXFSZ, SIG_IGN);
        // Six lines take 137 bytes each and the two bias lines, with a one-digit encoder, 132:
        // together 1086, above the limit.
        const rlimit lim{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
    EXPECT_EXIT((limit_size(), link(sci)), testing::ExitedWithCode(1),
                fatal("Cannot write to file hd1/info_390_01\\.dat: File too large"));
    // The write that crosses the limit is cut short there, so the file keeps its first 1000 bytes.
    EXPECT_EQ(read_file("hd1/info_390_01.dat").size(), 1000u);
    // Eight links and two files: the failure is reported only after all links have been made.
    EXPECT_EQ(entries("hd1").size(), 10u) << "every link made";
}

// Nothing is made for any object while a name of a later one is refused.
TEST_F(Link, RefusedNamesCreateNothing)
{
    UVES_scihead dot = science(t[SCI], "blue", 1), slash = dot, longname = dot, badstd = dot;
    dot.head.type = "..";
    slash.head.type = "hd1/../../x";
    // The SOF path would have 46 + 1 + 17 = 64 characters, one more than allowed.
    longname.head.type = std::string(46, 'a');
    // Changes the shared table, but only badstd lists this row, so the other cases do not meet the
    // bad name.
    t[STD].type = ".";
    add(badstd.std, badstd.std_cnt, STD);
    const struct {
        UVES_scihead s;
        std::string message;
    } cases[] = {
        {dot, fatal("UVES_link\\(\\): Target name \\.\\. of FITS file\n\t/raw/night/UVES\\.2013-06-03T03:00:00\\.000\\."
                    "fits\n\tcannot be used as a file or directory name")},
        {slash, fatal("UVES_link\\(\\): Target name hd1/\\.\\./\\.\\./x of FITS file\n\t.*\n\tcannot be used as a "
                      "file or directory name")},
        {badstd, fatal("UVES_link\\(\\): Target name \\. of FITS file\n\t/raw/night/UVES\\.2013-06-03T02:00:00\\.000"
                       "\\.fits\n\tcannot be used as a file or directory name")},
        {longname, fatal("UVES_link\\(\\): Name a{46}/reduce_390_01\\.sof\n\tmade for target a{46} of FITS file\n\t"
                         ".*\n\tis longer than 63 characters")},
    };
    for (const auto &c : cases) {
        // A valid exposure with a calibration comes first, so anything created before the second
        // record's names are checked would show in the listing.
        UVES_scihead good = science(t[SCI], "blue", 1);
        add(good.bias, good.bias_cnt, BIAS1);
        std::vector<UVES_scihead> sci{good, c.s};
        EXPECT_EXIT(link(sci), testing::ExitedWithCode(1), c.message);
        EXPECT_TRUE(entries(".").empty());
    }
}

TEST_F(Link, TooLongCalibrationLinkPathIsRefused)
{
    // The object name of 45 passes the limit of 63, so the calibration path is what fails: 45 + 1
    // + 68 + 19 = 133 characters against 127.
    t[STD].type = std::string(68, 's');
    UVES_scihead s = science(t[SCI], "blue", 1);
    s.head.type = std::string(45, 'o');
    add(s.std, s.std_cnt, STD);
    std::vector<UVES_scihead> sci{s};
    EXPECT_EXIT(link(sci), testing::ExitedWithCode(1),
                fatal("UVES_link\\(\\): Name o{45}/s{68}_std_390_01_01\\.fits\n\tmade for target s{68} of FITS file\n"
                      "\t/raw/night/UVES\\.2013-06-03T02:00:00\\.000\\.fits\n\tis longer than 127 characters"));
    EXPECT_TRUE(entries(".").empty());
}

TEST_F(Link, IndexOutsideTheTableIsRefused)
{
    UVES_scihead s = science(t[SCI], "blue", 1);
    // The table has 8 rows with indices 0 to 7, so its size is the first index out of range.
    add(s.flat, s.flat_cnt, static_cast<int>(t.size()));
    std::vector<UVES_scihead> sci{s};
    EXPECT_EXIT(link(sci), testing::ExitedWithCode(1), "Calibration index 8 of science frame");
    EXPECT_TRUE(entries(".").empty());
}

} // namespace
