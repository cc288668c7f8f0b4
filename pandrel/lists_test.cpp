// List files and case maps from science records built in memory, written in
// a fresh directory and read back as a user would.
#include "lists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "messages.h"
#include "run_program.h"
#include "tempdir.h"

namespace {

// Runs the writers inside the test's directory and comes back after.
struct incwd {
    std::string old;
    // The old directory is read in the initializer list, before the body moves away; taken any
    // later it would already be the new one.
    explicit incwd(const std::string &dir) : old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~incwd() { std::filesystem::current_path(old); }
};

// Names without their directory, from one level only; directories and links count as entries too.
// A set keeps the comparison independent of the order in which the directory yields them.
std::set<std::string> entries(const std::string &dir)
{
    std::set<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        out.insert(e.path().filename());
    return out;
}

UVES_head exposure(const std::string &path)
{
    UVES_head h;
    h.path = path;
    return h;
}

// seqno_cs comes before seqno, and both are ints, so a swap would compile. With 1, 2 in these
// places a record gets seqno_cs 1 and seqno 2.
UVES_scihead sci(const std::string &object, const std::string &type, const std::string &setting, int seqno_cs,
                 int seqno, const std::string &path)
{
    UVES_scihead s;
    s.head = exposure(path);
    s.head.catg = "sci";
    s.head.object = object;
    s.head.type = type;
    s.head.setting = setting;
    s.seqno = seqno;
    s.seqno_cs = seqno_cs;
    return s;
}

// Fills the front of a calibration list and its count; slots from cnt on keep what they held. idx
// may hold at most NCALMAX values, since std::copy doesn't check the size of its target.
void set(std::array<int, NCALMAX> &list, int &cnt, std::vector<int> idx)
{
    cnt = static_cast<int>(idx.size());
    std::copy(idx.begin(), idx.end(), list.begin());
}

class Lists : public testing::Test {
  protected:
    tempdir dir;
    // The calibration lists in recs hold positions in this vector, so they are valid only while
    // its order stays put.
    std::vector<UVES_head> heads;
    std::vector<UVES_scihead> recs;
    void SetUp() override { set_progname("Pandrel"); }
    void list()
    {
        incwd here(dir.path);
        EXPECT_EQ(UVES_list(heads.data(), static_cast<int>(heads.size()), recs.data(), static_cast<int>(recs.size())),
                  1);
    }
    void macmap()
    {
        incwd here(dir.path);
        EXPECT_EQ(UVES_Macmap(heads.data(), static_cast<int>(heads.size()), recs.data(), static_cast<int>(recs.size())),
                  1);
    }
    // Two objects, one of them under two spellings, sharing calibrations.
    void night()
    {
        // These take positions 0 to 7 in order: b0 0, b1 1, f0 2, w0 3, o0 4, m0 5, s0 6, w1 7.
        // The index lists below count on it, so a new path belongs after the last one.
        for (const char *p : {"/r/b0.fits", "/r/b1.fits", "/r/f0.fits", "/r/w0.fits", "/r/o0.fits", "/r/m0.fits",
                              "/r/s0.fits", "/r/w1.fits"})
            heads.push_back(exposure(p));
        // The bias list is {1, 0}, against the order of heads, so that b1 before b0 in the output
        // shows that the record's own order is followed.
        UVES_scihead a1 = sci("Ab", "ab", "437", 1, 1, "/r/ab1.fits");
        set(a1.std, a1.std_cnt, {6});
        set(a1.wav, a1.wav_cnt, {3});
        set(a1.ord, a1.ord_cnt, {4});
        set(a1.fmt, a1.fmt_cnt, {5});
        set(a1.flat, a1.flat_cnt, {2});
        set(a1.bias, a1.bias_cnt, {1, 0});
        // w0 and b0 are also used by the first record, but this is another object, so they must
        // appear again in its file.
        UVES_scihead h1 = sci("HD1", "hd1", "564", 1, 1, "/r/hd1.fits");
        set(h1.wav, h1.wav_cnt, {3});
        set(h1.bias, h1.bias_cnt, {0});
        // Another spelling with the same type, so it shares the first record's file. Of its four
        // calibrations only w1, position 7, is new there.
        UVES_scihead a2 = sci("AB", "ab", "437", 1, 2, "/r/ab2.fits");
        set(a2.wav, a2.wav_cnt, {7, 3});
        set(a2.bias, a2.bias_cnt, {0, 1});
        UVES_scihead a3 = sci("Ab", "ab", "390", 1, 1, "/r/ab3.fits");
        // hd1 stands between records of ab, so one file has to be gathered from records that
        // aren't neighbours.
        recs = {a1, h1, a2, a3};
        for (UVES_scihead &r : recs)
            heads.push_back(r.head);
    }
};

TEST_F(Lists, EachCalibrationOncePerFileAtItsFirstOccurrence)
{
    night();
    list();
    // After each science path come the files not yet listed, in the order std, wav, ord, fmt,
    // flat, bias. For the second record that leaves w1, for the third nothing.
    EXPECT_EQ(read_file(dir / "ab.list"), "/r/ab1.fits\n"
                                          "/r/s0.fits\n"
                                          "/r/w0.fits\n"
                                          "/r/o0.fits\n"
                                          "/r/m0.fits\n"
                                          "/r/f0.fits\n"
                                          "/r/b1.fits\n"
                                          "/r/b0.fits\n"
                                          "/r/ab2.fits\n"
                                          "/r/w1.fits\n"
                                          "/r/ab3.fits\n");
    EXPECT_EQ(read_file(dir / "hd1.list"), "/r/hd1.fits\n/r/w0.fits\n/r/b0.fits\n");
    EXPECT_EQ(entries(dir.path), (std::set<std::string>{"ab.list", "hd1.list"}));
}

TEST_F(Lists, CaseMapLines)
{
    night();
    // Three digits in a field padded to two: 1 prints as 01, but 123 in full.
    recs[2].seqno = 123;
    recs[1].head.object = "AVeryLongTargetName_Of25";
    recs[1].head.setting = "1000";
    macmap();
    // Each line pairs object, setting and seqno_cs with type, setting and seqno.
    EXPECT_EQ(read_file(dir / "ab.macmap"), "Ab                   437 01  ab                   437 01\n"
                                            "AB                   437 01  ab                   437 123\n"
                                            "Ab                   390 01  ab                   390 01\n");
    EXPECT_EQ(read_file(dir / "hd1.macmap"), "AVeryLongTargetName_Of25 1000 01  hd1                  1000 01\n");
    EXPECT_EQ(entries(dir.path), (std::set<std::string>{"ab.macmap", "hd1.macmap"}));
}

TEST_F(Lists, NoScienceWritesNothing)
{
    // This head has no catg of "sci" and recs stays empty, yet both writers must still return 1,
    // as the helpers check.
    heads.push_back(exposure("/r/b0.fits"));
    list();
    macmap();
    EXPECT_TRUE(entries(dir.path).empty());
}

TEST_F(Lists, ExistingFilesAreOverwritten)
{
    night();
    // If the writers appended, these lines would stand ahead of the new ones.
    write_file(dir / "hd1.list", "old\nold\nold\nold\nold\nold\n");
    write_file(dir / "hd1.macmap", "old\nold\nold\nold\nold\nold\n");
    list();
    macmap();
    EXPECT_EQ(read_file(dir / "hd1.list"), "/r/hd1.fits\n/r/w0.fits\n/r/b0.fits\n");
    EXPECT_EQ(read_file(dir / "hd1.macmap"), "HD1                  564 01  hd1                  564 01\n");
}

TEST_F(Lists, NamesThatWouldLeaveTheDirectoryOrGrowTooLongAreRefusedFirst)
{
    const struct {
        bool list;
        std::string type;
        // A regular expression matched after the common prefix; with no $ at its end it may cover
        // just the start of the message. For the lengths, 59 + 5 for .list and 57 + 7 for .macmap
        // both make 64, one above the limit of 63.
        std::string message;
    } cases[] = {
        {true, "..", "UVES_list\\(\\): Target name \\.\\. of FITS file\n\t/r/bad\\.fits\n\tcannot be used as a file or "
                     "directory name"},
        {true, ".", "UVES_list\\(\\): Target name \\. of FITS file"},
        {true, "a/b", "UVES_list\\(\\): Target name a/b of FITS file"},
        {true, std::string(59, 'x'), "UVES_list\\(\\): Name x{59}\\.list\n\tmade for target x{59} of FITS file\n\t/r/"
                                     "bad\\.fits\n\tis longer than 63 characters"},
        {false, "..", "UVES_Macmap\\(\\): Target name \\.\\. of FITS file\n\t/r/bad\\.fits"},
        {false, "/etc/x", "UVES_Macmap\\(\\): Target name /etc/x of FITS file"},
        {false, std::string(57, 'x'), "UVES_Macmap\\(\\): Name x{57}\\.macmap\n\tmade for target x{57}"},
    };
    night();
    for (const auto &c : cases) {
        std::vector<UVES_scihead> bad = recs;
        // The bad record comes fifth, after four good ones, so an empty directory afterwards shows
        // that names are checked before any file is created.
        bad.push_back(sci("X", c.type, "437", 1, 1, "/r/bad.fits"));
        incwd here(dir.path);
        if (c.list)
            EXPECT_EXIT(UVES_list(heads.data(), static_cast<int>(heads.size()), bad.data(), 5),
                        testing::ExitedWithCode(1), "^\aPandrel: FATAL ERROR: " + c.message);
        else
            EXPECT_EXIT(UVES_Macmap(heads.data(), static_cast<int>(heads.size()), bad.data(), 5),
                        testing::ExitedWithCode(1), "^\aPandrel: FATAL ERROR: " + c.message);
        EXPECT_TRUE(entries(dir.path).empty()) << c.type;
    }
}

TEST_F(Lists, LongestNamesAreAccepted)
{
    // 58 + 5 for .list and 56 + 7 for .macmap both give 63, the longest name accepted.
    recs = {sci("X", std::string(58, 'l'), "437", 1, 1, "/r/l.fits"),
            sci("Y", std::string(56, 'm'), "437", 1, 1, "/r/m.fits")};
    heads = {recs[0].head, recs[1].head};
    list();
    // The 58-letter target would need a .macmap name of 65 characters, so it has to go before the
    // second writer runs.
    recs.erase(recs.begin());
    macmap();
    EXPECT_EQ(entries(dir.path), (std::set<std::string>{std::string(58, 'l') + ".list", std::string(56, 'm') + ".list",
                                                        std::string(56, 'm') + ".macmap"}));
}

TEST_F(Lists, FileThatCannotBeOpenedIsFatal)
{
    night();
    // A directory in the file's place makes opening for writing fail even for root, whom file
    // permissions wouldn't stop.
    std::filesystem::create_directory(dir / "hd1.list");
    std::filesystem::create_directory(dir / "hd1.macmap");
    incwd here(dir.path);
    EXPECT_EXIT(UVES_list(heads.data(), static_cast<int>(heads.size()), recs.data(), 4), testing::ExitedWithCode(1),
                "^\aPandrel: FATAL ERROR: UVES_list\\(\\): Cannot open file list for\n\tobject hd1 for writing\n$");
    EXPECT_EXIT(UVES_Macmap(heads.data(), static_cast<int>(heads.size()), recs.data(), 4), testing::ExitedWithCode(1),
                "^\aPandrel: FATAL ERROR: UVES_Macmap\\(\\): Cannot open Macmap file for\n\tobject hd1 for writing\n$");
}

TEST_F(Lists, FailedWriteIsFatalNamingTheFile)
{
    night();
    // /dev/full can be opened but refuses writes with ENOSPC, so the failure comes after the open
    // has succeeded.
    std::filesystem::create_symlink("/dev/full", dir / "hd1.list");
    std::filesystem::create_symlink("/dev/full", dir / "ab.macmap");
    incwd here(dir.path);
    EXPECT_EXIT(UVES_list(heads.data(), static_cast<int>(heads.size()), recs.data(), 4), testing::ExitedWithCode(1),
                "^\aPandrel: FATAL ERROR: Cannot write to file hd1\\.list: No space left on device\n$");
    EXPECT_EXIT(UVES_Macmap(heads.data(), static_cast<int>(heads.size()), recs.data(), 4), testing::ExitedWithCode(1),
                "^\aPandrel: FATAL ERROR: Cannot write to file ab\\.macmap: No space left on device\n$");
}

} // namespace
