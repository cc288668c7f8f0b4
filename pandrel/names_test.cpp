/*
 * Checks the name builders against literal results, at the longest input that fits and at one that
 * does not. Small helpers make heads and science exposures with fixed paths, so that expected
 * messages can be written out in full. Refusals end the process, so they are tested with
 * EXPECT_EXIT, which runs the call in a child process and matches its exit code and its stderr.
 * Tests that expect such a message call set_progname first, because the program name is part of
 * the text.
 */
#include "names.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fills in just the type and path; a test that needs catg or setting must set them itself, as
// science() and cal() do.
UVES_head sci(const std::string &type)
{
    UVES_head h;
    h.type = type;
    h.path = "/raw/UVES.2013-06-03T01:02:03.000.fits";
    return h;
}

TEST(Names, SafeTypes)
{
    // The accepted cases mark the edge of the rule: a leading dot, a semicolon and an empty string
    // pass, because none of them adds a path component.
    const struct {
        const char *type;
        bool safe;
    } cases[] = {{"hds12345ma", true}, {"a;b", true}, {"", true},  {".x", true},
                 {".", false},         {"..", false}, {"a/b", false}, {"/", false}};
    for (const auto &c : cases)
        EXPECT_EQ(UVES_safetype(c.type), c.safe) << c.type;
}

TEST(Names, UnsafeTypeIsFatalNamingRoutineTargetAndFile)
{
    set_progname("Pandrel");
    // The leading ^ and closing $ pin the whole of stderr, bell character included, so any extra
    // output would fail this case. Dots and parentheses are escaped because the text is a regular
    // expression.
    EXPECT_EXIT(UVES_checktype("UVES_list", sci("..")), testing::ExitedWithCode(1),
                "^\aPandrel: FATAL ERROR: UVES_list\\(\\): Target name \\.\\. of FITS file\n\t/raw/UVES\\."
                "2013-06-03T01:02:03\\.000\\.fits\n\tcannot be used as a file or directory name\n$");
}

TEST(Names, ListAndCaseMapNamesUpToTheirLimit)
{
    set_progname("Pandrel");
    EXPECT_EQ(UVES_listname("UVES_list", sci("hd1")), "hd1.list");
    EXPECT_EQ(UVES_macmapname("UVES_Macmap", sci("hd1")), "hd1.macmap");
    // 58 characters plus the 5 of ".list" make 63, and below 56 plus the 7 of ".macmap" do the
    // same. The death tests that follow add one character to each.
    EXPECT_EQ(UVES_listname("UVES_list", sci(std::string(58, 'a'))).size(), 63u);
    EXPECT_EQ(UVES_macmapname("UVES_Macmap", sci(std::string(56, 'a'))).size(), 63u);
    EXPECT_EXIT(UVES_listname("UVES_list", sci(std::string(59, 'a'))), testing::ExitedWithCode(1),
                "UVES_list\\(\\): Name a{59}\\.list\n\tmade for target a{59} of FITS file\n\t.*\n\tis longer than 63 "
                "characters\n$");
    EXPECT_EXIT(UVES_macmapname("UVES_Macmap", sci(std::string(57, 'a'))), testing::ExitedWithCode(1),
                "UVES_Macmap\\(\\): Name a{57}\\.macmap");
}

UVES_scihead science(const std::string &type, const std::string &setting, int seqno)
{
    UVES_scihead s;
    s.head = sci(type);
    s.head.catg = "sci";
    s.head.setting = setting;
    s.seqno = seqno;
    return s;
}

UVES_head cal(const std::string &type, const std::string &catg)
{
    UVES_head h = sci(type);
    h.catg = catg;
    // A path different from the one in sci() lets a message show which frame was blamed, the
    // calibration or the science exposure.
    h.path = "/raw/cal.fits";
    return h;
}

// Each name against its pattern, up to its limit and one past it.
TEST(Names, LinkInfoAndSofNames)
{
    set_progname("Pandrel");
    // Lengths chosen against the fixed parts: 45 + 18 for "/reduce_580_09.sof" and 47 + 16 for
    // "/info_580_09.dat" both give 63. b68 stays well below 127 and covers a four-digit setting.
    const std::string a45(45, 'a'), a47(47, 'a'), b68(68, 'b');
    // The names are made while the table is being initialised, so each must fit: a refused one
    // would end the whole test program here. The 111- and 108-character types reach exactly 127
    // with their suffixes of 16 and 19 characters.
    const struct {
        std::string made;
        std::string expected;
    } cases[] = {
        {UVES_scilinkname("UVES_link", science("hd1", "390", 1)), "hd1_sci_390_01.fits"},
        {UVES_scilinkname("UVES_link", science("hd1", "580", 100)), "hd1_sci_580_100.fits"},
        {UVES_scilinkname("UVES_link", science(b68, "1000", 7)), b68 + "_sci_1000_07.fits"},
        {UVES_callinkname("UVES_link", cal("bias", "cal"), science("hd1", "390", 2), 1), "bias_cal_390_02_01.fits"},
        {UVES_callinkname("UVES_link", cal("thar", "wav"), science("hd1", "860", 100), 12),
         "thar_wav_860_100_12.fits"},
        {UVES_callinkname("UVES_link", cal("hr718", "std"), science("hd1", "437", 3), 1), "hr718_std_437_03_01.fits"},
        {UVES_linkpath("UVES_link", cal("bias", "cal"), "hd1", "bias_cal_390_02_01.fits"),
         "hd1/bias_cal_390_02_01.fits"},
        {UVES_linktarget("UVES_link", cal("bias", "cal"), "/not/used"), "/raw/cal.fits"},
        {UVES_infoname("UVES_link", science("hd1", "390", 1)), "hd1/info_390_01.dat"},
        {UVES_infoname("UVES_link", science("hd1", "390", 100)), "hd1/info_390_100.dat"},
        {UVES_sofname("UVES_link", science("hd1", "580", 9)), "hd1/reduce_580_09.sof"},
        {UVES_sofname("UVES_link", science(a45, "580", 9)), a45 + "/reduce_580_09.sof"},
        {UVES_infoname("UVES_link", science(a47, "580", 9)), a47 + "/info_580_09.dat"},
        {UVES_scilinkname("UVES_link", science(std::string(111, 'a'), "580", 9)),
         std::string(111, 'a') + "_sci_580_09.fits"},
        {UVES_callinkname("UVES_link", cal(std::string(108, 's'), "std"), science("hd1", "580", 9), 1),
         std::string(108, 's') + "_std_580_09_01.fits"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.made, c.expected);
}

TEST(Names, RelativeTargetIsMadeAbsoluteAsGiven)
{
    UVES_head h = cal("hd1", "sci");
    // Paths are joined as text: "..", "." and a trailing "[1]" stay, and a cwd of "/" leaves a
    // double slash. An absolute path ignores cwd.
    const struct {
        const char *path;
        const char *cwd;
        const char *target;
    } cases[] = {
        {"night.fits", "/home/obs", "/home/obs/night.fits"},
        {"../raw/./night.fits", "/home/obs", "/home/obs/../raw/./night.fits"},
        {"raw/night.fits[1]", "/", "//raw/night.fits[1]"},
        {"/abs/night.fits", "/home/obs", "/abs/night.fits"},
    };
    for (const auto &c : cases) {
        h.path = c.path;
        EXPECT_EQ(UVES_linktarget("UVES_link", h, c.cwd), c.target);
    }
    // 26 characters of cwd, one slash and 100 of path make exactly 127.
    h.path = std::string(100, 'n');
    EXPECT_EQ(UVES_linktarget("UVES_link", h, std::string(26, 'c')).size(), 127u);
}

TEST(Names, NamesPastTheirLimitsAreRefused)
{
    set_progname("Pandrel");
    const std::string a46(46, 'a'), a48(48, 'a'), b68(68, 'b');
    UVES_head longpath = cal("hd1", "sci");
    // One character more than the longest path that fits with a 26-character cwd: 26 + 1 + 101 =
    // 128.
    longpath.path = std::string(101, 'n');
    // Each call is wrapped in a function so that it runs inside EXPECT_EXIT and not while the
    // table is built. The lambdas capture by reference, which holds because the strings and
    // longpath outlive the loop. In the link path case the directory is a{45} but the message must
    // name b{68}, the linked frame's target.
    const struct {
        std::function<void()> make;
        const char *message;
    } cases[] = {
        {[&] { UVES_sofname("UVES_link", science(a46, "580", 9)); },
         "^\aPandrel: FATAL ERROR: UVES_link\\(\\): Name a{46}/reduce_580_09\\.sof\n\tmade for target a{46} of FITS "
         "file\n\t/raw/UVES\\.2013-06-03T01:02:03\\.000\\.fits\n\tis longer than 63 characters\n$"},
        {[&] { UVES_infoname("UVES_link", science(a48, "580", 9)); },
         "UVES_link\\(\\): Name a{48}/info_580_09\\.dat\n.*is longer than 63 characters\n$"},
        {[&] { UVES_scilinkname("UVES_link", science(std::string(112, 'a'), "580", 9)); },
         "UVES_link\\(\\): Name a{112}_sci_580_09\\.fits\n.*is longer than 127 characters\n$"},
        {[&] { UVES_callinkname("UVES_link", cal(std::string(109, 's'), "std"), science("hd1", "580", 9), 1); },
         "UVES_link\\(\\): Name s{109}_std_580_09_01\\.fits\n\tmade for target s{109} of FITS file\n\t/raw/cal\\.fits\n"
         "\tis longer than 127 characters\n$"},
        {[&] { UVES_linkpath("UVES_link", cal(b68, "std"), std::string(45, 'a'), b68 + "_std_580_09_01.fits"); },
         "UVES_link\\(\\): Name a{45}/b{68}_std_580_09_01\\.fits\n\tmade for target b{68} .*is longer than 127"},
        {[&] { UVES_linktarget("UVES_link", longpath, std::string(26, 'c')); },
         "UVES_link\\(\\): Name c{26}/n{101}\n\tmade for target hd1 of FITS file\n\tn{101}\n\tis longer than 127"},
    };
    // Some patterns use ".*" to run across several lines of the message, which works because '.'
    // matches a newline in POSIX extended expressions.
    for (const auto &c : cases)
        EXPECT_EXIT(c.make(), testing::ExitedWithCode(1), c.message);
}

TEST(Names, ScriptNamesUpToTheirLimit)
{
    set_progname("Pandrel");
    UVES_head h = sci("hd1");
    h.setting = "437";
    // These builders share one signature, so plain function pointers can drive the same three
    // checks: the literal name, the longest directory, and one character more. Each longest value
    // is 63 less the fixed part, as in 63 - 16 = 47 for "/reduce_prep.prg".
    const struct {
        std::string (*make)(const char *, const UVES_head &);
        const char *name;
        std::size_t longest; // directory length at the 63-character limit
    } cases[] = {
        {UVES_prepprgname, "hd1/reduce_prep.prg", 47},     {UVES_prepcplname, "hd1/reduce_prep.cpl", 47},
        {UVES_masterprgname, "hd1/reduce_master.prg", 45}, {UVES_mastercplname, "hd1/reduce_master.cpl", 45},
        {UVES_makefilename, "hd1/Makefile", 54},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.make("UVES_wredscr", h), c.name);
        UVES_head fits = sci(std::string(c.longest, 'a'));
        EXPECT_EQ(c.make("UVES_wredscr", fits).size(), 63u) << c.name;
        UVES_head over = sci(std::string(c.longest + 1, 'a'));
        EXPECT_EXIT(c.make("UVES_wredscr", over), testing::ExitedWithCode(1),
                    "UVES_wredscr\\(\\): Name a+/.*\n\tmade for target a+ of FITS file\n\t.*\n\tis longer than 63 "
                    "characters\n$")
            << c.name;
    }
    // The exposure scripts take a third argument and so cannot join the table.
    EXPECT_EQ(UVES_redprgname("UVES_wredscr", h, "01"), "hd1/reduce_437_01.prg");
    EXPECT_EQ(UVES_redcplname("UVES_wredscr", h, "100"), "hd1/reduce_437_100.cpl");
    // 45 + 18 for "/reduce_437_01.cpl" gives 63; the three-digit number "100" then pushes the same
    // directory to 64 and is refused.
    h.type = std::string(45, 'a');
    EXPECT_EQ(UVES_redcplname("UVES_wredscr", h, "01").size(), 63u);
    EXPECT_EXIT(UVES_redprgname("UVES_wredscr", h, "100"), testing::ExitedWithCode(1),
                "UVES_wredscr\\(\\): Name a{45}/reduce_437_100\\.prg\n");
}

} // namespace
