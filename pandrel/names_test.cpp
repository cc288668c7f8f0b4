#include "names.h"

#include <gtest/gtest.h>

namespace {

UVES_head sci(const std::string &type)
{
    UVES_head h;
    h.type = type;
    h.path = "/raw/UVES.2013-06-03T01:02:03.000.fits";
    return h;
}

TEST(Names, SafeTypes)
{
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
    EXPECT_EXIT(UVES_checktype("UVES_list", sci("..")), testing::ExitedWithCode(1),
                "^\aPandrel: FATAL ERROR: UVES_list\\(\\): Target name \\.\\. of FITS file\n\t/raw/UVES\\."
                "2013-06-03T01:02:03\\.000\\.fits\n\tcannot be used as a file or directory name\n$");
}

TEST(Names, ListAndCaseMapNamesUpToTheirLimit)
{
    set_progname("Pandrel");
    EXPECT_EQ(UVES_listname("UVES_list", sci("hd1")), "hd1.list");
    EXPECT_EQ(UVES_macmapname("UVES_Macmap", sci("hd1")), "hd1.macmap");
    EXPECT_EQ(UVES_listname("UVES_list", sci(std::string(58, 'a'))).size(), 63u);
    EXPECT_EQ(UVES_macmapname("UVES_Macmap", sci(std::string(56, 'a'))).size(), 63u);
    EXPECT_EXIT(UVES_listname("UVES_list", sci(std::string(59, 'a'))), testing::ExitedWithCode(1),
                "UVES_list\\(\\): Name a{59}\\.list\n\tmade for target a{59} of FITS file\n\t.*\n\tis longer than 63 "
                "characters\n$");
    EXPECT_EXIT(UVES_macmapname("UVES_Macmap", sci(std::string(57, 'a'))), testing::ExitedWithCode(1),
                "UVES_Macmap\\(\\): Name a{57}\\.macmap");
}

TEST(Names, ScriptNamesUpToTheirLimit)
{
    set_progname("Pandrel");
    UVES_head h = sci("hd1");
    h.setting = "437";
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
    EXPECT_EQ(UVES_redprgname("UVES_wredscr", h, "01"), "hd1/reduce_437_01.prg");
    EXPECT_EQ(UVES_redcplname("UVES_wredscr", h, "100"), "hd1/reduce_437_100.cpl");
    h.type = std::string(45, 'a');
    EXPECT_EQ(UVES_redcplname("UVES_wredscr", h, "01").size(), 63u);
    EXPECT_EXIT(UVES_redprgname("UVES_wredscr", h, "100"), testing::ExitedWithCode(1),
                "UVES_wredscr\\(\\): Name a{45}/reduce_437_100\\.prg\n");
}

} // namespace
