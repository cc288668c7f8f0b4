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

} // namespace
