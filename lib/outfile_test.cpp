/*
 * Checks that text written through an outfile is in the file once outclose() has returned, and
 * that a refused write ends the process with status 1.
 */
#include "outfile.h"

#include <gtest/gtest.h>

#include "run_program.h"
#include "tempdir.h"

TEST(Outfile, WritesAndCloses)
{
    tempdir dir;
    const std::string name = dir / "out.txt";
    outfile out(std::fopen(name.c_str(), "w"), name);
    outprintf(out, "%s %d\n", "line", 1);
    outputs(out, "two\n");
    outclose(out);
    EXPECT_EQ(read_file(name), "line 1\ntwo\n");
}

TEST(Outfile, FullDiskIsFatalNamingTheFile)
{
    // Opening /dev/full succeeds and writes fail with ENOSPC, so no disk has to be filled.
    EXPECT_EXIT(
        {
            set_progname("prog");
            outfile out(std::fopen("/dev/full", "w"), "/dev/full");
            outprintf(out, "%s\n", "some text");
            outclose(out);
        },
        testing::ExitedWithCode(1), "^\aprog: FATAL ERROR: Cannot write to file /dev/full: No space left on device\n$");
}
