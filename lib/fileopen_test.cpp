/*
 * Exercises the codes that ask nothing, 4 to 6, and unknown ones, by calling faskropen and
 * faskwopen directly on files in a temporary directory. Fatal cases run as death tests because
 * errormsg ends the process: the exit status must be 1 and stderr must match. The program name set
 * before each test is part of the matched text.
 */
#include "fileopen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "messages.h"
#include "run_program.h"
#include "tempdir.h"

class FileOpen : public testing::Test {
  protected:
    void SetUp() override { set_progname("prog"); }
    tempdir dir;
};

TEST_F(FileOpen, ReadQuietMissingIsNullAndSilent)
{
    std::string name = dir / "missing";
    testing::internal::CaptureStderr();
    EXPECT_EQ(faskropen("q?", name, FASK_QUIET), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The name is passed by reference, so this checks that code 4 left it alone.
    EXPECT_EQ(name, dir / "missing");
}

TEST_F(FileOpen, ReadFatalMissing)
{
    std::string name = dir / "missing";
    EXPECT_EXIT(faskropen("q?", name, FASK_FATAL), testing::ExitedWithCode(1),
                "^\aprog: FATAL ERROR: faskropen\\(\\): Cannot open file " + name + " for reading\n$");
}

TEST_F(FileOpen, BangNameRefusedByFatalOpenedByQuiet)
{
    // Relative name in the test's own directory, so that "!x" is a real file.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    write_file("!x", "text\n");
    std::string name = "!x";
    // The file is there and readable, so only the '!' test can cause this refusal.
    EXPECT_EXIT(faskropen("q?", name, FASK_FATAL), testing::ExitedWithCode(1),
                "faskropen\\(\\): Cannot open file !x for reading");
    std::FILE *f = faskropen("q?", name, FASK_QUIET);
    EXPECT_NE(f, nullptr);
    if (f)
        std::fclose(f);
}

TEST_F(FileOpen, UnknownCodes)
{
    std::string name = dir / "x";
    // Code 6, append, is valid for writing only, so it counts as unknown here and is absent from
    // the loop below.
    for (int code : {0, 6, 7, -1})
        EXPECT_EXIT(faskropen("q?", name, code), testing::ExitedWithCode(1),
                    "^\aprog: FATAL ERROR: faskropen\\(\\): Unknown option: " + std::to_string(code) + "\n$");
    for (int code : {0, 7, -3})
        EXPECT_EXIT(faskwopen("q?", name, code), testing::ExitedWithCode(1),
                    "^\aprog: FATAL ERROR: faskwopen\\(\\): Unknown option: " + std::to_string(code) + "\n$");
}

TEST_F(FileOpen, WriteQuietTruncatesAndCreates)
{
    std::string name = dir / "f";
    write_file(name, "old content\n");
    std::FILE *f = faskwopen("q?", name, FASK_QUIET);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Nothing was written, so the empty file shows that opening alone truncates.
    EXPECT_EQ(read_file(name), "");
    std::string fresh = dir / "new";
    f = faskwopen("q?", fresh, FASK_QUIET);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(read_file(fresh), "");
}

TEST_F(FileOpen, WriteQuietOnDirectoryIsNull)
{
    // A directory cannot be opened for writing, whatever its permissions.
    std::string name = dir.path;
    EXPECT_EQ(faskwopen("q?", name, FASK_QUIET), nullptr);
}

TEST_F(FileOpen, WriteAppendKeepsContent)
{
    std::string name = dir / "f";
    write_file(name, "one\n");
    std::FILE *f = faskwopen("q?", name, FASK_APPEND);
    ASSERT_NE(f, nullptr);
    std::fputs("two\n", f);
    std::fclose(f);
    EXPECT_EQ(read_file(name), "one\ntwo\n");
}

TEST_F(FileOpen, WriteFatalNeedsAnExistingFile)
{
    std::string name = dir / "missing";
    // Code 5 never creates a file: the missing name fails the access test before fopen.
    EXPECT_EXIT(faskwopen("q?", name, FASK_FATAL), testing::ExitedWithCode(1),
                "^\aprog: FATAL ERROR: faskwopen\\(\\): Cannot open file " + name + " for writing\n$");
    std::string existing = dir / "f";
    write_file(existing, "old\n");
    std::FILE *f = faskwopen("q?", existing, FASK_FATAL);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // An existing file passes and is emptied without a question.
    EXPECT_EQ(read_file(existing), "");
    EXPECT_EQ(existing, dir / "f");
}
