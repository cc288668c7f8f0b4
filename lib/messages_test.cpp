/*
 * Checks the program name, the message routines and the small utilities by what a caller sees:
 * text on stderr, exit status and returned values. Messages are captured within the process where
 * the routine returns, and through a child process where it exits. The program name is one global
 * that the message routines print, so a test that compares a whole message sets it first. Files
 * and links are made in temporary directories.
 */
#include "messages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tempdir.h"

TEST(Progname, LastComponentOfArgv0)
{
    const struct {
        const char *argv0, *name;
    } cases[] = {
        {"Pandrel", "Pandrel"},
        {"./Pandrel", "Pandrel"},
        {"/usr/local/bin/Vexolan", "Vexolan"},
        {"some/dir/", ""},
    };
    for (const auto &c : cases) {
        set_progname(c.argv0);
        EXPECT_STREQ(progname, c.name) << c.argv0;
    }
}

TEST(Messages, PrefixesBellsAndNewline)
{
    set_progname("./x/prog");
    testing::internal::CaptureStderr();
    warnmsg("w %d", 1);
    nferrormsg("e %s", "two");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog: WARNING: w 1\n\aprog: ERROR: e two\n");
}

TEST(Messages, FatalEndsWithStatusOneAndFlushesStreams)
{
    tempdir dir;
    const std::string file = dir / "partial.txt";
    // The block runs in a child process, which shares the file system but not the parent's memory.
    // f is not closed there, so the text reaches the file by the flush in exit.
    EXPECT_EXIT(
        {
            set_progname("prog");
            std::FILE *f = std::fopen(file.c_str(), "w");
            std::fputs("written before\n", f);
            errormsg("bad %s", "thing");
        },
        testing::ExitedWithCode(1), "^\aprog: FATAL ERROR: bad thing\n$");
    std::FILE *f = std::fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(buf, "written before\n");
}

TEST(Arrays, ZeroFilled)
{
    double *d = darray(3);
    int *i = iarray(5);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(i, nullptr);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(d[k], 0.0);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(i[k], 0);
    std::free(d);
    std::free(i);
    // calloc is asked for one element when n is 0, so a null result means failure and not an empty
    // array.
    int *empty = iarray(0);
    EXPECT_NE(empty, nullptr);
    std::free(empty);
}

TEST(Arrays, ImpossibleSizeIsANonFatalError)
{
    set_progname("prog");
    testing::internal::CaptureStderr();
    // UINT64_MAX / 2 elements of 8 or 4 bytes exceed SIZE_MAX, so zarray refuses by its division,
    // before calloc is called.
    EXPECT_EQ(darray(UINT64_MAX / 2), nullptr);
    EXPECT_EQ(iarray(UINT64_MAX / 2), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\aprog: ERROR: darray(): Cannot allocate memory for array\n"
              "\aprog: ERROR: iarray(): Cannot allocate memory for array\n");
}

TEST(Isdir, FollowsLinks)
{
    tempdir dir;
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
    std::FILE *f = std::fopen((dir / "f").c_str(), "w");
    std::fclose(f);
    // stat follows tod to the directory d but fails on dangling, which isdir reports as 0.
    ASSERT_EQ(symlink("d", (dir / "tod").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    const struct {
        const char *name;
        int want;
    } cases[] = {{"d", 1}, {"tod", 1}, {"f", 0}, {"dangling", 0}, {"missing", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(isdir((dir / c.name).c_str()), c.want) << c.name;
}

TEST(Strlower, OnlyAsciiLettersChange)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"ThAr", "thar"},
        {"HD 12345-A+_$", "hd 12345-a+_$"},
        {"", ""},
        {"\xC4\xD6\xDC-Z", "\xC4\xD6\xDC-z"},
    };
    for (const auto &c : cases) {
        std::string s = c.in;
        EXPECT_EQ(strlower(s.data()), 1);
        EXPECT_EQ(s, c.out);
    }
}
