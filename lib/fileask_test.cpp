// The asking codes of faskropen and faskwopen, typed at through a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pty_session.h"
#include "run_program.h"
#include "tempdir.h"

namespace {

// Each test runs this program in its own temporary directory, so the short relative names below
// refer to the files that SetUp writes there.
const std::string DRIVER = built_program("input_driver");
const std::string RQ = "Valid input data file? ", WQ = "Output file? ";
// get_input prints this after a reply it cannot convert. The question is not shown again after it,
// so the expected screens below have no second RQ at that point.
const std::string BAD = "get_input(): Bad input, try again!\n";

std::string cannot_read(const std::string &name)
{
    return "\ainput_driver: ERROR: faskropen(): Cannot open file file " + name + " for reading\n";
}

std::string exists(const std::string &name)
{
    // The answer variable starts as 'y' and the format "%c" begins with '%', so get_input shows
    // the value in brackets as the default.
    return "input_driver: WARNING: File " + name + " exists!\nOverwrite (y/n)? [y]: ";
}

class FileAsk : public testing::Test {
  protected:
    void SetUp() override
    {
        // data.txt serves as the readable name, and old.txt as the existing writable one that
        // triggers the overwrite question.
        write_file(dir / "data.txt", "data\n");
        write_file(dir / "old.txt", "old\n");
        // Counts its arguments into made.txt, so a test sees that it ran and how.
        write_file(dir / "mk", "#!/bin/sh\necho ran $# > made.txt\necho command output\n");
        // Without the execute bit the shell would refuse ./mk, and the tests that type it would
        // see neither its output nor made.txt.
        chmod((dir / "mk").c_str(), 0755);
    }
    bool made() const { return std::filesystem::exists(dir / "made.txt"); }
    tempdir dir;
};

TEST_F(FileAsk, ReadAsksUntilTheNameCanBeRead)
{
    // The given data.txt is readable, yet code 1 neither shows nor uses it: the format "!%s" does
    // not start with '%', so a name must be typed.
    pty_session s({DRIVER, "ropen", "1", "data.txt"}, dir.path);
    s.expect(RQ);
    s.type("missing\n");
    s.expect(cannot_read("missing") + RQ);
    s.type("data.txt extra\n"); // the first word only
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, RQ + "missing\n" + cannot_read("missing") + RQ + "data.txt extra\n");
    EXPECT_EQ(s.out, "[data.txt] open\n");
}

TEST_F(FileAsk, ReadFirstQuestionWantsAName)
{
    // An empty reply keeps the current value only when the format starts with '%'. Here it goes on
    // to the conversion, finds no word and counts as bad.
    pty_session s({DRIVER, "ropen", "1", "data.txt"}, dir.path);
    s.type("\n");
    s.expect(BAD);
    // After a bad reply discard_line throws away one whole line, so junk is never tried as a name
    // and no "cannot open" message appears for it.
    s.type_canonical("junk\n");
    s.type("data.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, RQ + "\n" + BAD + "junk\ndata.txt\n");
    EXPECT_EQ(s.out, "[data.txt] open\n");
}

TEST_F(FileAsk, TypedNameIsCutAt255Characters)
{
    // The line ends by itself at 255 characters; the rest is the next reply.
    const std::string a255(255, 'a'), a45(45, 'a');
    pty_session s({DRIVER, "ropen", "1", ""}, dir.path);
    s.expect(RQ);
    // 300 characters are typed. The editor stops at 255 and prints the newline itself; the other
    // 45 wait in the terminal and, with the typed newline, answer the next question. Both names
    // are missing, so two refusals follow.
    s.type(a255 + a45 + "\n");
    s.expect(cannot_read(a255) + RQ + a45 + "\n" + cannot_read(a45) + RQ);
    s.type("data.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, RQ + a255 + "\n" + cannot_read(a255) + RQ + a45 + "\n" + cannot_read(a45) + RQ + "data.txt\n");
    EXPECT_EQ(s.out, "[data.txt] open\n");
}

TEST_F(FileAsk, ReadWithTheNameAsDefault)
{
    write_file(dir / "other.txt", "");
    // An empty reply keeps the given name, any other reply replaces it.
    struct row {
        std::string given, reply, out;
    } rows[] = {
        {"data.txt", "", "[data.txt] open\n"},
        {"data.txt", "other.txt", "[other.txt] open\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.reply);
        pty_session s({DRIVER, "ropen", "2", r.given}, dir.path);
        s.type(r.reply + "\n");
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.screen, "Valid input data file? [" + r.given + "]: " + r.reply + "\n");
        EXPECT_EQ(s.out, r.out);
    }
    // A kept default that cannot be read is asked for again, now without a default.
    pty_session s({DRIVER, "ropen", "2", "missing"}, dir.path);
    // Enter keeps "missing", which then fails the read test. The loop asks with "!%s", so the
    // second question has no brackets.
    s.type("\n");
    s.expect(cannot_read("missing") + RQ);
    s.type("data.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "Valid input data file? [missing]: \n" + cannot_read("missing") + RQ + "data.txt\n");
}

TEST_F(FileAsk, ReadRetryAsksOnlyWhenNeeded)
{
    // Code 3 skips the first question, and a readable name never enters the asking loop, so the
    // terminal stays empty.
    pty_session quiet({DRIVER, "ropen", "3", "data.txt"}, dir.path);
    EXPECT_EQ(quiet.finish(), 0);
    EXPECT_EQ(quiet.screen, "");
    EXPECT_EQ(quiet.out, "[data.txt] open\n");

    // Here the refusal comes before any question, because the caller's name is tested first.
    pty_session s({DRIVER, "ropen", "3", "missing"}, dir.path);
    s.expect(cannot_read("missing") + RQ);
    s.type("data.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, cannot_read("missing") + RQ + "data.txt\n");
    EXPECT_EQ(s.out, "[data.txt] open\n");
}

TEST_F(FileAsk, ReadBangReplyRunsTheCommandAndAsksAgain)
{
    pty_session s({DRIVER, "ropen", "1", ""}, dir.path);
    s.expect(RQ);
    // The conversion stops at the first blank, so the name becomes "!./mk" and the shell gets
    // "./mk". A command that ran is followed by the question alone, with no refusal.
    s.type("!./mk with args\n");
    s.expect(RQ);
    // This file exists only if the command ran in the same directory, so opening it proves that
    // too.
    s.type("made.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, RQ + "!./mk with args\n" + RQ + "made.txt\n");
    // The command writes to the driver's standard output, not to the screen where the questions
    // go.
    EXPECT_EQ(s.out, "command output\n[made.txt] open\n");
    EXPECT_EQ(read_file(dir / "made.txt"), "ran 0\n"); // the first word only, no arguments
}

TEST_F(FileAsk, GivenBangNameIsNeverRun)
{
    // Code 3 shows nothing before testing the caller's name: it is refused, not run.
    pty_session s({DRIVER, "ropen", "3", "!./mk"}, dir.path);
    s.expect(cannot_read("!./mk") + RQ);
    s.type("data.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_FALSE(made());

    // The writing side passes over such a name without a message and goes straight to the
    // question, unlike the reading side above.
    pty_session w({DRIVER, "wopen", "3", "!./mk"}, dir.path);
    w.expect(WQ);
    w.type("new.txt\n");
    EXPECT_EQ(w.finish(), 0);
    EXPECT_EQ(w.screen, WQ + "new.txt\n");
    EXPECT_FALSE(made());
}

TEST_F(FileAsk, WriteNewName)
{
    pty_session s({DRIVER, "wopen", "1", ""}, dir.path);
    s.expect(WQ);
    // A missing file fails the W_OK test, which fask_ask_write takes as nothing to overwrite, so
    // the name is accepted at once.
    s.type("new.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, WQ + "new.txt\n");
    EXPECT_EQ(s.out, "[new.txt] open\n");
    EXPECT_EQ(read_file(dir / "new.txt"), "new\n");
}

TEST_F(FileAsk, WriteOverwriteQuestion)
{
    struct row {
        std::string answer;
        bool overwrite;
    } rows[] = {{"", true}, {"y", true}, {"yes", true}, {"Y", false}, {"n", false}, {"x", false}};
    // Only the first character counts and case matters: "yes" gives 'y' and agrees, "Y" does not.
    // An empty answer keeps the default 'y'.
    for (const row &r : rows) {
        SCOPED_TRACE("answer \"" + r.answer + "\"");
        // Both files are reset for each row. An other.txt left by an earlier refusal would bring
        // up a second overwrite question that the session does not answer.
        write_file(dir / "old.txt", "old\n");
        std::filesystem::remove(dir / "other.txt");
        pty_session s({DRIVER, "wopen", "1", ""}, dir.path);
        s.expect(WQ);
        s.type("old.txt\n");
        s.expect(exists("old.txt"));
        s.type(r.answer + "\n");
        std::string screen = WQ + "old.txt\n" + exists("old.txt") + r.answer + "\n";
        // Any answer but 'y' leads back to the name question, which offers no default.
        if (!r.overwrite) {
            s.expect(WQ);
            s.type("other.txt\n");
            screen += WQ + "other.txt\n";
        }
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.screen, screen);
        const std::string chosen = r.overwrite ? "old.txt" : "other.txt";
        EXPECT_EQ(s.out, "[" + chosen + "] open\n");
        // Truncation happens only in the fopen after the asking ends, so a refused file keeps its
        // text.
        EXPECT_EQ(read_file(dir / "old.txt"), r.overwrite ? "new\n" : "old\n");
        EXPECT_EQ(read_file(dir / chosen), "new\n");
    }
}

TEST_F(FileAsk, WriteDefaultAndRetry)
{
    // The default does not exist yet, so Enter settles the name without an overwrite question.
    pty_session def({DRIVER, "wopen", "2", "out.txt"}, dir.path);
    def.expect("Output file? [out.txt]: ");
    def.type("\n");
    EXPECT_EQ(def.finish(), 0);
    EXPECT_EQ(def.out, "[out.txt] open\n");
    EXPECT_EQ(read_file(dir / "out.txt"), "new\n");

    // With code 3 a name that is not an existing writable file passes straight through to the
    // opening.
    pty_session quiet({DRIVER, "wopen", "3", "fresh.txt"}, dir.path);
    EXPECT_EQ(quiet.finish(), 0);
    EXPECT_EQ(quiet.screen, "");
    EXPECT_EQ(read_file(dir / "fresh.txt"), "new\n");

    // An existing file asks at once, without a first question.
    pty_session s({DRIVER, "wopen", "3", "old.txt"}, dir.path);
    s.expect(exists("old.txt"));
    s.type("n\n");
    s.expect(WQ);
    s.type("fresh2.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, exists("old.txt") + "n\n" + WQ + "fresh2.txt\n");
    EXPECT_EQ(read_file(dir / "old.txt"), "old\n");
}

TEST_F(FileAsk, WriteBangReplyRunsTheCommandAndAsksAgain)
{
    pty_session s({DRIVER, "wopen", "1", ""}, dir.path);
    s.expect(WQ);
    // The '!' is tested before access, so a command is never taken for a new file name to create.
    s.type("!./mk\n");
    s.expect(WQ);
    s.type("new.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, WQ + "!./mk\n" + WQ + "new.txt\n");
    EXPECT_EQ(s.out, "command output\n[new.txt] open\n");
    EXPECT_TRUE(made());
}

TEST_F(FileAsk, WriteNameThatCannotBeCreatedIsNull)
{
    // Fails the access test, so no overwrite question, and then the opening.
    pty_session s({DRIVER, "wopen", "1", ""}, dir.path);
    s.expect(WQ);
    // fopen with "w" creates a file but not its directory. The asking side does not check for
    // this, so the caller has to handle the null stream.
    s.type("nodir/x.txt\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, WQ + "nodir/x.txt\n");
    EXPECT_EQ(s.out, "[nodir/x.txt] null\n");
}

} // namespace
