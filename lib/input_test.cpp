// get_input, getscbc and fcompl as a user meets them: a small program asks on a
// pseudo-terminal and the test types at it, key by key, and reads the screen.
#include "input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "pty_session.h"
#include "run_program.h"
#include "tempdir.h"

namespace {

const std::string DRIVER = built_program("input_driver");
// UP and DOWN are the three bytes ESC [ A and ESC [ B. DEL is byte 127, not backspace (byte 8),
// which the editor drops.
const std::string UP = "\x1b[A", DOWN = "\x1b[B", DEL = "\x7f", BEL = "\a";
const std::string BAD = "get_input(): Bad input, try again!\n";
const std::string FATAL = "\ainput_driver: FATAL ERROR: ";

// Arguments for one get_input call in the driver: the question q?, the format, then the defaults
// as text. The values the call leaves behind come back in s.out, one per line, with strings and
// characters in brackets.
std::vector<std::string> asking(const std::string &format, const std::vector<std::string> &defaults)
{
    std::vector<std::string> args{DRIVER, "ask", "q?", format};
    args.insert(args.end(), defaults.begin(), defaults.end());
    return args;
}

// Arguments for count getscbc calls with the limit n. The driver prompts with the number of the
// call, as in "1> ", and prints the return value and the line, as in "0 [ab]".
std::vector<std::string> reading(int count, int n = INPUT_LEN)
{
    return {DRIVER, "lines", std::to_string(count), std::to_string(n)};
}

// What the line editor writes to take a shown line of len characters off the screen.
std::string erase(std::size_t len)
{
    // ESC [ n D moves the cursor n columns left and ESC [ n P deletes n characters there, so
    // erase(3) is ESC [3D followed by ESC [3P.
    const std::string n = std::to_string(len);
    return "\x1b[" + n + "D\x1b[" + n + "P";
}

TEST(GetInput, DefaultsInTheQuestionAndReplies)
{
    struct row {
        std::string reply, out;
    } rows[] = {
        {"7", "7\n4\n"},     // the second keeps its default
        {"", "3\n4\n"},      // both keep theirs
        {"7 8 9", "7\n8\n"}, // a field beyond the format is ignored
    };
    for (const row &r : rows) {
        SCOPED_TRACE("reply \"" + r.reply + "\"");
        pty_session s(asking("%d %d", {"3", "4"}));
        s.expect("q? [3 4]: ");
        s.type(r.reply + "\n");
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.screen, "q? [3 4]: " + r.reply + "\n");
        EXPECT_EQ(s.out, r.out);
    }
}

// One blank ends the first field, so in "7  8" the second conversion starts at the other blank: %d
// and %s skip it, while %c stores it and never gets to the 8.
TEST(GetInput, SecondFieldStartsAtTheSecondOfTwoBlanks)
{
    struct row {
        std::string format, out;
    } rows[] = {
        {"%d %d", "7\n8\n"},
        {"%d %s", "7\n[8]\n"},
        {"%d %c", "7\n[ ]\n"}, // %c does not skip the blank
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.format);
        pty_session s(asking(r.format, {"3", "x"}));
        s.type("7  8\n");
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.out, r.out);
    }
}

// Width and precision shape the default that is shown, not the value that is kept: 1.5 appears as
// " 1.50" but stays 1.5, and "%.3s" shows abc yet keeps abcdef. For %c the width is also the
// number of characters read.
TEST(GetInput, ConversionsShowAndRead)
{
    struct row {
        std::string format;
        std::vector<std::string> defaults;
        std::string question, reply, out;
        bool bad = false; // then an empty reply follows, which keeps the value
    } rows[] = {
        {"%5.2lf", {"1.5"}, "q? [ 1.50]: ", "", "1.5\n"},
        {"%5.2lf", {"1.5"}, "q? [ 1.50]: ", "2.25", "2.25\n"},
        {"%.2e", {"1234.5"}, "q? [1.23e+03]: ", " 0.5", "0.5\n"},
        {"%g", {"0.25"}, "q? [0.25]: ", "x", "0.25\n", true},
        {"%03d", {"7"}, "q? [007]: ", "12", "12\n"},
        {"%5d", {"7"}, "q? [    7]: ", "123456", "123456\n"}, // no width on reading
        {"%d", {"7"}, "q? [7]: ", "99999999999", "7\n", true}, // beyond int
        {"%s", {"dflt"}, "q? [dflt]: ", "", "[dflt]\n"},
        {"%s", {"dflt"}, "q? [dflt]: ", "two words", "[two]\n"},
        {"%.3s", {"abcdef"}, "q? [abc]: ", "", "[abcdef]\n"},
        {"%4c", {"y"}, "q? [   y]: ", "abcdef", "[abcd]\n"}, // the width reads four
        {"%d, s=%s", {"4", "ab"}, "q? [4, s=ab]: ", "5", "5\n[ab]\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.format + " \"" + r.reply + "\"");
        pty_session s(asking(r.format, r.defaults));
        s.expect(r.question);
        s.type(r.reply + "\n");
        // After a bad reply the program takes one whole line before it reads again; junk is that
        // line and must not reach the variables. The empty reply after it is accepted because this
        // format has defaults.
        if (r.bad) {
            s.expect(BAD);
            s.type_canonical("junk\n");
            s.type("\n");
        }
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.out, r.out);
    }
}

TEST(GetInput, VariablesMustMatchTheFormat)
{
    float f = 0;
    int i = 0;
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // pattern is open at the front and leaves the message's prefix unchecked.
    EXPECT_EXIT(get_input("q?", "%d", &f), testing::ExitedWithCode(1),
                "get_input\\(\\): Variable does not match format!\n$");
    EXPECT_EXIT(get_input("q?", "%d %d", &i), testing::ExitedWithCode(1),
                "get_input\\(\\): Variable does not match format!\n$");
}

// A format beginning with '!' shows no defaults, and an empty reply then counts as bad. Three bad
// replies are allowed, so the fourth may still succeed.
TEST(GetInput, ThreeBadRepliesThenAGoodOne)
{
    pty_session s(asking("!%d %d", {"3", "4"}));
    s.expect("q? ");
    // Empty, a field that does not convert, too few fields.
    const char *bad[] = {"", "x 5", "7"};
    std::string screen = "q? ";
    for (int i = 0; i < 3; ++i) {
        s.type(std::string(bad[i]) + "\n");
        s.expect(BAD);
        const std::string junk = "junk" + std::to_string(i) + "\n";
        s.type_canonical(junk);
        // The parentheses make "\n" + BAD a std::string first; bad[i] + "\n" alone would add two
        // pointers and not compile.
        screen += bad[i] + ("\n" + BAD) + junk;
    }
    s.type("8 9\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, screen + "8 9\n");
    EXPECT_EQ(s.out, "8\n9\n");
}

// One failed field does not stop the next: in "x 5" the first leaves 3 as it was, while the second
// still stores 5. The reply is bad as a whole, yet the 5 is what a later empty reply keeps.
TEST(GetInput, ValueOfABadReplyStays)
{
    pty_session s(asking("%d %d", {"3", "4"}));
    s.type("x 5\n");
    s.expect(BAD);
    s.type_canonical("junk\n");
    s.type("\n"); // empty: keeps what the bad reply stored
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "q? [3 4]: x 5\n" + BAD + "junk\n\n");
    EXPECT_EQ(s.out, "3\n5\n");
}

TEST(GetInput, EmptyReplyIsBadWithoutDefaults)
{
    pty_session s(asking("!%s", {"dflt"}));
    s.expect("q? ");
    s.type("\n");
    s.expect(BAD);
    s.type_canonical("junk\n");
    s.type("word other\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "q? \n" + BAD + "junk\nword other\n");
    EXPECT_EQ(s.out, "[word]\n");
}

TEST(GetInput, FourthBadReplyIsFatal)
{
    pty_session s(asking("!%s", {""}));
    for (int i = 0; i < 3; ++i) {
        s.type("\n");
        s.expect(BAD);
        s.type_canonical("junk\n");
    }
    s.type("\n");
    s.expect("Too many errors!\n");
    EXPECT_EQ(s.finish(), 1);
    EXPECT_EQ(s.screen, "q? \n" + BAD + "junk\n\n" + BAD + "junk\n\n" + BAD + "junk\n\n" + FATAL +
                            "get_input(): Too many errors!\n");
    EXPECT_EQ(s.out, "");
}

// The member before is what the screen shows when the scan meets the unknown conversion. Defaults
// are written as the format is walked, so "%d %x" gets as far as "[3 " and then fails. A '-' flag,
// %ld, a width with no letter and %% are unknown too.
TEST(GetInput, UnknownConversionIsFatalWhenReached)
{
    struct row {
        std::string format, before;
    } rows[] = {
        {"%x", "q? ["}, {"%h", "q? ["}, {"%-5d", "q? ["}, {"%ld", "q? ["},
        {"%5", "q? ["}, {"%d %x", "q? [3 "}, {"%d%%", "q? [3"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.format);
        pty_session s(asking(r.format, {"3"}));
        s.expect("format type!\n");
        EXPECT_EQ(s.finish(), 1);
        EXPECT_EQ(s.screen, r.before + FATAL + "get_input(): Don't know format type!\n");
    }
    // Without defaults the conversion is reached only with the reply.
    pty_session s(asking("!%x", {}));
    s.expect("q? ");
    s.type("a\n");
    s.expect("format type!\n");
    EXPECT_EQ(s.finish(), 1);
    EXPECT_EQ(s.screen, "q? a\n" + FATAL + "get_input(): Don't know format type!\n");
}

// getscbc reports the failed switch as a non-fatal error and returns 1; get_input then ends the
// program with its own message, so both appear, after the question.
TEST(GetInput, InputThatIsNotATerminalIsFatal)
{
    run_spec spec;
    spec.program = DRIVER;
    spec.argv0 = "prog";
    spec.args = {"ask", "q?", "%d", "3"};
    const run_result r = run_program(spec);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "q? [3]: \aprog: ERROR: getscbc(): Couldn't turn off ICANON!\n"
                     "\aprog: FATAL ERROR: get_input(): Cannot read a reply from the terminal!\n");
    EXPECT_EQ(r.out, "");
}

TEST(Getscbc, NotATerminalLeavesTheLine)
{
    run_spec spec;
    spec.program = DRIVER;
    spec.argv0 = "prog";
    spec.args = {"lines", "1"};
    const run_result r = run_program(spec);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "1> \aprog: ERROR: getscbc(): Couldn't turn off ICANON!\n");
    EXPECT_EQ(r.out, "1 [untouched]\n");
}

TEST(Getscbc, HistoryHoldsTheLastTenLines)
{
    pty_session s(reading(12));
    std::string screen;
    for (int k = 1; k <= 11; ++k) {
        const std::string prompt = std::to_string(k) + "> ", line = "l" + std::to_string(k);
        s.expect(prompt);
        s.type(line + "\n");
        screen += prompt + line + "\n";
    }
    s.expect("12> ");
    // Ten steps back reach l2; l1 is gone, so the eleventh rings.
    std::string keys;
    for (int i = 0; i < 11; ++i)
        keys += UP;
    s.type(keys + "\n");
    screen += "12> l11";
    // Each step erases the line shown before it, l(k+1), whose length is its digits plus the
    // letter: going to l10 or l9 erases 3 characters, going to l8 and below erases 2.
    for (int k = 10; k >= 2; --k)
        screen += erase(std::to_string(k + 1).size() + 1) + "l" + std::to_string(k);
    screen += BEL + "\n";
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, screen);
    EXPECT_TRUE(s.out.ends_with("0 [l11]\n0 [l2]\n")) << s.out;
}

TEST(Getscbc, BackAndForwardBringsTheTypedLineBack)
{
    pty_session s(reading(2));
    s.expect("1> ");
    s.type("first\n");
    s.expect("2> ");
    // Forward on the typed line rings; back to "first", back again rings at the
    // oldest line; forward returns "abc"; forward once more rings.
    s.type("abc" + DOWN + UP + UP + DOWN + DOWN + "\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "1> first\n2> abc" + BEL + erase(3) + "first" + BEL + erase(5) + "abc" + BEL + "\n");
    EXPECT_EQ(s.out, "0 [first]\n0 [abc]\n");
}

TEST(Getscbc, EditedRecallIsStoredAsANewLine)
{
    pty_session s(reading(3));
    s.expect("1> ");
    s.type("one\n");
    s.expect("2> ");
    // UP brings one, DEL cuts it to on, and X makes onX. The stored one is not changed, as the
    // third prompt shows.
    s.type(UP + DEL + "X\n");
    s.expect("3> ");
    s.type(UP + UP + "\n"); // onX, then the untouched one
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "1> one\n2> one\b \bX\n3> onX" + erase(3) + "one\n");
    EXPECT_EQ(s.out, "0 [one]\n0 [onX]\n0 [one]\n");
}

TEST(Getscbc, EmptyHistoryRingsBothWays)
{
    pty_session s(reading(1));
    s.type(UP + DOWN + "\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "1> " + BEL + BEL + "\n");
}

// The first DEL finds an empty line, and so does the last one once ab is gone; both are ignored
// without a bell. A DEL that does erase writes backspace, blank, backspace.
TEST(Getscbc, DelErasesOnlyWhatIsThere)
{
    pty_session s(reading(1));
    s.type(DEL + "ab" + DEL + DEL + DEL + "c\n");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "1> ab\b \b\b \bc\n");
    EXPECT_EQ(s.out, "0 [c]\n");
}

// A dropped escape sequence goes as a whole: ESC x takes the x with it, and ESC [ C takes the [
// and the C, so just abcd is left.
TEST(Getscbc, OtherBytesAreDropped)
{
    pty_session s(reading(1));
    // Control bytes, backspace, bytes above 126, ESC with anything but '[', and
    // ESC [ with anything but A or B: none echoes, none is stored.
    const std::string keys = std::string("a") + "\x01" + "\x08" + "\x1f" + "\x1b" + "x" + "b" + "\x1b[C" + "c" +
                             "\xff" + "\x80" + "\x1b[Z" + "d\n";
    s.type(keys);
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "1> abcd\n");
    EXPECT_EQ(s.out, "0 [abcd]\n");
}

TEST(Getscbc, LineEndings)
{
    for (const std::string end : {"\n", "\r", "\x04"}) {
        pty_session s(reading(1));
        s.type("ab" + end);
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.screen, "1> ab\n");
        EXPECT_EQ(s.out, "0 [ab]\n");
    }
}

TEST(Getscbc, LineEndsAtNMinusOne)
{
    pty_session s(reading(2, 5));
    // With n = 5 the line is full after abcd and ends without a newline being typed. The unread
    // efg stays for the second call, which the typed newline ends.
    s.type("abcdefg\n");
    s.expect("2> ");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "1> abcd\n2> efg\n");
    EXPECT_EQ(s.out, "0 [abcd]\n0 [efg]\n");
}

TEST(Getscbc, ModesComeBackAsTheyWere)
{
    // Echo already off, or canonical mode already off: each stays so afterwards.
    for (tcflag_t off : {static_cast<tcflag_t>(ECHO), static_cast<tcflag_t>(ICANON)}) {
        pty_session s(reading(1), "", off);
        s.type("abc\n");
        EXPECT_EQ(s.finish(), 0);
        // getscbc echoes the keys itself, so abc shows once whether or not the terminal's own echo
        // was on.
        EXPECT_EQ(s.screen, "1> abc\n");
    }
}

class Completion : public testing::Test {
  protected:
    // Googletest builds a new fixture object for each test, so the tree is made anew. The prefixes
    // sub, lin and sin each begin one name, while alp begins two that part after alpha_.
    void SetUp() override
    {
        std::filesystem::create_directory(dir / "subdir");
        write_file(dir / "subdir/inner.fits", "");
        std::filesystem::create_directory_symlink("subdir", dir / "linkdir");
        write_file(dir / "single.txt", "");
        write_file(dir / "alpha_one.fits", "");
        write_file(dir / "alpha_two.fits", "");
    }
    tempdir dir;
};

// A single match is finished with '/' for a directory, also through a link, or with a blank for a
// file. Several matches ring the bell and add what they share, here ha_; no match just rings.
TEST_F(Completion, TabCompletesTheLastWord)
{
    struct row {
        std::string typed, echo, line;
    } rows[] = {
        {"sub", "subdir/", "subdir/"},
        {"lin", "linkdir/", "linkdir/"},
        {"sin", "single.txt ", "single.txt "},
        {"subdir/in", "subdir/inner.fits ", "subdir/inner.fits "},
        {"alp", "alp" + BEL + "ha_", "alpha_"},
        {"x  sub", "x  subdir/", "x  subdir/"},
        // . and .. match an empty prefix: never a single name.
        {"", BEL, ""},
        {"subdir/", "subdir/" + BEL, "subdir/"},
        {"/", "/" + BEL, "/"},
        {"zzz", "zzz" + BEL, "zzz"},
        {"nodir/x", "nodir/x\ainput_driver: ERROR: fcompl(): Couldn't open directory nodir!\n", "nodir/x"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("\"" + r.typed + "\"");
        pty_session s(reading(1), dir.path);
        s.type(r.typed + "\t\n");
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.screen, "1> " + r.echo + "\n");
        EXPECT_EQ(s.out, "0 [" + r.line + "]\n");
    }
}

TEST_F(Completion, StopsAtTheEndOfTheLineWithABell)
{
    // n = 6 leaves room for five characters: sub takes three, so only di of dir/ fits. The bell
    // comes before the added text, and the full line ends by itself, with no newline typed.
    pty_session s(reading(1, 6), dir.path);
    s.type("sub\t");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.screen, "1> sub\adi\n");
    EXPECT_EQ(s.out, "0 [subdi]\n");
}

} // namespace
