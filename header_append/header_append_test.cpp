// header_append from outside, on FITS files the tests write with CFITSIO.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_program.h"
#include "tempdir.h"

namespace {

// Each fatal message starts with this bell character, so it is part of the expected text.
const std::string BEL = "\a";

// The tests compare this text with the whole of stderr, so each tab, blank and newline counts. The
// name is the one the program prints, without any directory.
std::string usage_text(const std::string &name)
{
    return "\n" + name +
           ": Copy a header from one FITS file\n\tto a new, empty HDU in an existing, non-empty FITS file.\n"
           "\nUsage: " + name + " [OPTIONS] [INPUT FITS FILE] [OUTPUT FITS file or list]\n"
           "\nOptions:\n"
           "  -h, -help        : Print this message.\n"
           "  -ext  =  0       : Copy header in extension number x from input file.\n\n";
}

// The program name is fixed here, whereas the usage text follows argv[0].
std::string fatal(const std::string &msg) { return BEL + "header_append: FATAL ERROR: " + msg + "\n"; }

// One HDU of a fixture: a primary or image-extension image, or a binary table,
// with the cards written after the structural ones.
struct hdu_spec {
    // A CFITSIO HDU type. It picks the branch in write_hdu and is compared with the type read back
    // from the copy.
    int type;
    std::vector<std::string> cards;
    // Read for images only: the HDU gets zero axes and so consists of a header alone.
    bool dataless = false;
};

// The cards are written as they stand and later looked for as prefixes of the cards read back, so
// their spacing matters.
const hdu_spec raw_primary = {IMAGE_HDU,
                              {"ORIGFILE= 'UVES_BLUE437_FLAT_001.fits'",
                               "OBJECT  = 'FLAT    '",
                               "MJD-OBS =       56112.98765432",
                               "HIERARCH ESO INS PATH = 'BLUE    '",
                               "HIERARCH ESO INS GRAT1 WLEN = 437.0",
                               "HIERARCH ESO DET WIN1 BINX = 1",
                               "HIERARCH ESO DET WIN1 BINY = 2",
                               "HIERARCH ESO DPR TYPE = 'LAMP,FLAT'"}};
// Second HDU of in.fits, which the option -ext 1 selects.
const hdu_spec chip_ext = {IMAGE_HDU, {"EXTNAME = 'BLUE    '", "HIERARCH ESO DET CHIP1 NAME = 'EEV44'"}};
// Third HDU of in.fits, selected by -ext 2, and the one that is not an image.
const hdu_spec line_table = {BINARY_TBL,
                             {"HIERARCH ESO PRO CATG = 'LINE_TABLE_BLUE'", "TOLERANC=                 0.07"}};
const hdu_spec target_primary = {IMAGE_HDU, {"ORIGFILE= 'UVES_SCI_POINT_BLUE.fits'", "OBJECT  = 'HD 10000'"}};

// FAIL returns from this function only, so the calling helper carries on with the test marked as
// failed. It also requires a void return type.
void check(int status, const std::string &what)
{
    if (status) {
        char text[FLEN_STATUS];
        ffgerr(status, text);
        FAIL() << what << ": CFITSIO status " << status << " " << text;
    }
}

// The status is passed through from call to call: CFITSIO routines do nothing once it is positive,
// so write_fits can test it a single time at the end.
void write_hdu(fitsfile *f, const hdu_spec &h, int *status)
{
    if (h.type == BINARY_TBL) {
        char ttype[] = "ORDER", tform[] = "1J";
        char *types[] = {ttype}, *forms[] = {tform};
        // Three rows of one column, a 32-bit integer; the loop-free write below fills them with
        // orders 101 to 103.
        ffcrtb(f, BINARY_TBL, 3, 1, types, forms, nullptr, nullptr, status);
        int orders[] = {101, 102, 103};
        ffpclk(f, 1, 1, 1, 3, orders, status);
    } else {
        // No pixels are written. The 4 by 3 image of 16-bit values needs 24 bytes, which still
        // take a full 2880-byte data block in the file.
        long axes[] = {4, 3};
        ffcrim(f, SHORT_IMG, h.dataless ? 0 : 2, axes, status);
    }
    for (const std::string &c : h.cards)
        ffprec(f, c.c_str(), status);
}

void write_fits(const std::string &path, const std::vector<hdu_spec> &hdus)
{
    // ffinit refuses to create a file that already exists, and several tests write the same name
    // again. The result is ignored because the file may well be missing.
    std::remove(path.c_str());
    fitsfile *f = nullptr;
    int status = 0;
    ffinit(&f, path.c_str(), &status);
    for (const hdu_spec &h : hdus)
        write_hdu(f, h, &status);
    ffclos(f, &status);
    check(status, "writing " + path);
}

// What a reader sees in one HDU: its type and its cards.
struct hdu_seen {
    int type = -1;
    std::vector<std::string> cards;
};

std::vector<hdu_seen> read_fits(const std::string &path)
{
    std::vector<hdu_seen> out;
    fitsfile *f = nullptr;
    int status = 0, nhdu = 0;
    ffopen(&f, path.c_str(), READONLY, &status);
    ffthdu(f, &nhdu, &status);
    // HDU numbers count from 1, while the -ext option counts from 0. The loop ends at the first
    // error, and check reports it after the close.
    for (int i = 1; i <= nhdu && status == 0; ++i) {
        hdu_seen h;
        int nkeys = 0, more = 0;
        ffmahd(f, i, &h.type, &status);
        // The count leaves out the END card, so END never shows up in the cards collected below.
        ffghsp(f, &nkeys, &more, &status);
        for (int k = 1; k <= nkeys && status == 0; ++k) {
            char card[FLEN_CARD];
            ffgrec(f, k, card, &status);
            h.cards.push_back(card);
        }
        out.push_back(h);
    }
    ffclos(f, &status);
    check(status, "reading " + path);
    return out;
}

// True when each wanted card is the beginning of some card in the HDU. Order and extra cards do
// not matter, and padding or a comment behind the value is allowed. The match is loose at the end:
// a wanted "BINX = 1" would also accept "BINX = 10".
bool has_cards(const hdu_seen &h, const std::vector<std::string> &cards)
{
    for (const std::string &c : cards) {
        bool found = false;
        for (const std::string &k : h.cards)
            found = found || k.rfind(c, 0) == 0;
        if (!found)
            return false;
    }
    return true;
}

// Each test gets its own directory with a three-HDU in.fits and a one-HDU out.fits. The tests run
// the built program there, then read the files back to see what was appended.
class HeaderAppend : public testing::Test {
  protected:
    tempdir dir;
    void SetUp() override
    {
        // The order fixes what -ext means in the tests: 0 is raw_primary, 1 is chip_ext and 2 is
        // line_table.
        write_fits(dir / "in.fits", {raw_primary, chip_ext, line_table});
        write_fits(dir / "out.fits", {target_primary});
    }
    // The program starts inside the scratch directory, so the short names in args find their files
    // and appear unchanged in the messages. argv0 is what the program is told it is called, apart
    // from the path that is executed.
    run_result run(std::vector<std::string> args, std::string argv0 = "header_append")
    {
        run_spec s;
        s.program = built_program("header_append");
        s.argv0 = argv0;
        s.args = std::move(args);
        s.cwd = dir.path;
        return run_program(s);
    }
    // A success writes nothing at all.
    void expect_quiet_success(const run_result &r, const std::string &what)
    {
        // The program ends with status 1 on success and on a fatal error alike, so the empty
        // stderr is what tells the two apart.
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(r.out, "") << what;
    }
    // The file kept its old HDUs unchanged and gained one that holds the cards.
    void expect_appended(const std::string &name, const std::vector<hdu_spec> &before, const hdu_spec &copied)
    {
        const std::vector<hdu_seen> seen = read_fits(dir / name);
        // A wrong count leaves the helper here, before the loop below could index HDUs that were
        // not read.
        ASSERT_EQ(seen.size(), before.size() + 1) << name;
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(has_cards(seen[i], before[i].cards)) << name << " HDU " << i + 1;
        const hdu_seen &added = seen.back();
        // A primary image and an image extension have the same type, so this holds for a copied
        // primary header too.
        EXPECT_EQ(added.type, copied.type) << name;
        EXPECT_TRUE(has_cards(added, copied.cards)) << name;
        // A copied primary header becomes an extension header.
        EXPECT_EQ(added.cards.at(0).substr(0, 10), "XTENSION= ") << name;
    }
    // Compares the number of HDUs only; a change inside an existing HDU would not be noticed here.
    void expect_unchanged(const std::string &name, std::size_t nhdu)
    {
        EXPECT_EQ(read_fits(dir / name).size(), nhdu) << name;
    }
};

TEST_F(HeaderAppend, PrimaryHeaderIntoOneHduFile)
{
    // Keeps the bytes of the input file, to show at the end that copying from it leaves it as it
    // was.
    const std::string input = read_file(dir / "in.fits");
    expect_quiet_success(run({"in.fits", "out.fits"}), "");
    expect_appended("out.fits", {target_primary}, raw_primary);
    const std::vector<hdu_seen> seen = read_fits(dir / "out.fits");
    EXPECT_TRUE(has_cards(seen[1], {"XTENSION= 'IMAGE   '"}));
    EXPECT_EQ(read_file(dir / "in.fits"), input);
}

// The option may stand before, between or after the two names, and a negative number such as -4
// copies the primary header just as 0 does.
TEST_F(HeaderAppend, ExtensionChoice)
{
    const struct {
        std::vector<std::string> args;
        hdu_spec copied;
    } cases[] = {
        {{"-ext", "2", "in.fits", "out.fits"}, line_table},
        {{"in.fits", "out.fits", "-ext", "1"}, chip_ext},
        {{"in.fits", "-ext", "0", "out.fits"}, raw_primary},
        {{"-ext", "-4", "in.fits", "out.fits"}, raw_primary},
    };
    for (const auto &c : cases) {
        const std::string what = testing::PrintToString(c.args);
        // The previous case has appended to out.fits, so each case starts from a new one with a
        // single HDU.
        write_fits(dir / "out.fits", {target_primary});
        expect_quiet_success(run(c.args), what);
        expect_appended("out.fits", {target_primary}, c.copied);
    }
}

TEST_F(HeaderAppend, AppendsAtTheEndOfALongerFile)
{
    // With two HDUs already present the copy must become the third, not follow directly after the
    // primary.
    write_fits(dir / "out.fits", {target_primary, chip_ext});
    expect_quiet_success(run({"-ext", "2", "in.fits", "out.fits"}), "");
    expect_appended("out.fits", {target_primary, chip_ext}, line_table);
}

TEST_F(HeaderAppend, ExtensionBeyondTheLastHdu)
{
    // Extension numbers start at 0, so the last one in a file of three HDUs is 2, and 3 is the
    // first that must be refused.
    run_result r = run({"-ext", "3", "in.fits", "out.fits"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal("Cannot copy extension number 3 from file\n\tin.fits since only 3 HDUs exist"));
    expect_unchanged("out.fits", 1);
}

TEST_F(HeaderAppend, MoveCountsFromTheHduTheNameSelects)
{
    // The name selects the second HDU; access tests the name as a plain file.
    write_file(dir / "in.fits[1]", "");
    // From the second HDU, two steps lead to HDU 4, past the last of three. The message
    // nevertheless names HDU 3, which is simply 2 + 1.
    run_result r = run({"-ext", "2", "in.fits[1]", "out.fits"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal("Cannot move to extension 2 (HDU 3)\n\tin FITS file in.fits[1]."));
    expect_unchanged("out.fits", 1);
    // One step from the second HDU lands on the third, so the line table is copied and not
    // chip_ext.
    expect_quiet_success(run({"-ext", "1", "in.fits[1]", "out.fits"}), "");
    expect_appended("out.fits", {target_primary}, line_table);
}

TEST_F(HeaderAppend, UsageCases)
{
    // The file has to exist: when in.fits is taken as the value of -ext, the two names left are
    // out.fits and other. Both pass as files, so the usage text can only come from the bad number.
    write_file(dir / "other", "");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.fits"},
        {"-h"},
        {"-help"},
        {"in.fits", "out.fits", "-h"},
        {"in.fits", "out.fits", "nothere", "-help"},
        {"-ext"},
        {"in.fits", "out.fits", "-ext"},
        {"-ext", "x", "in.fits", "out.fits"},
        // The value is the next word whatever it is.
        {"-ext", "in.fits", "out.fits", "other"},
        {"-ext", "2", "in.fits"},
    };
    for (const auto &args : cases) {
        run_result r = run(args);
        // Status 3 belongs to the usage text and sets it apart from the 1 of success and fatal
        // errors. The text goes to stderr even when help was asked for.
        EXPECT_EQ(r.status, 3) << testing::PrintToString(args);
        EXPECT_EQ(r.err, usage_text("header_append")) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
    }
    expect_unchanged("out.fits", 1);
}

TEST_F(HeaderAppend, UsageNamesTheProgramAsStarted)
{
    // Only the last part of the path is printed, so both ways of starting the program give the
    // same text.
    for (const char *argv0 : {"./some/dir/hdrapp", "hdrapp"}) {
        run_result r = run({"-h"}, argv0);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, usage_text("hdrapp"));
    }
}

TEST_F(HeaderAppend, FurtherNamesIgnored)
{
    // The third name has no file behind it, yet causes no error, and the option after it is still
    // obeyed.
    expect_quiet_success(run({"in.fits", "out.fits", "nothere.fits", "-ext", "1"}), "");
    expect_appended("out.fits", {target_primary}, chip_ext);
}

TEST_F(HeaderAppend, CommandLineFatalCases)
{
    // One character more than the 63 that a name on the command line may have.
    const std::string name64(64, 'n');
    // The file must exist, or the access test would stop the run before the length is looked at.
    write_fits(dir / name64, {target_primary});
    // Together with the xxxx added below this makes 64 characters, too long as well, but with no
    // file of that name.
    const std::string gone64(60, 'g');
    // Exists and can be read, so it passes the access test and fails only when CFITSIO opens it.
    write_file(dir / "notfits.txt", "SIMPLE = T but no FITS\n");
    // A single name that does not exist gives the fatal error, whereas a lone in.fits gives the
    // usage text: the input file is tested before a missing output name is noticed. A bad output
    // name is reported as an input file too, and the tests hold the program to that wording.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"nothere.fits", "out.fits"}, fatal("Input file nothere.fits does not exist")},
        {{"in.fits", "nothere.fits"},
         fatal("Input file nothere.fits either does not exist or\n\tcannot be written to")},
        {{"nothere.fits"}, fatal("Input file nothere.fits does not exist")},
        {{name64, "out.fits"}, fatal("Input file name too long: " + name64)},
        {{"in.fits", name64}, fatal("Input file name too long: " + name64)},
        // The access test comes before the length test.
        {{gone64 + "xxxx", "out.fits"}, fatal("Input file " + gone64 + "xxxx does not exist")},
        {{"in.fits", gone64 + "xxxx"},
         fatal("Input file " + gone64 + "xxxx either does not exist or\n\tcannot be written to")},
        {{"notfits.txt", "out.fits"}, fatal("Cannot open input FITS file notfits.txt")},
    };
    for (const auto &c : cases) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
    }
    expect_unchanged("out.fits", 1);
    expect_unchanged(name64, 1);
}

TEST_F(HeaderAppend, SixtyThreeCharacterNamesAccepted)
{
    // The longest names accepted, tried for input and output in the same run.
    const std::string in63(63, 'i'), out63(63, 'o');
    write_fits(dir / in63, {raw_primary});
    write_fits(dir / out63, {target_primary});
    expect_quiet_success(run({in63, out63}), "");
    expect_appended(out63, {target_primary}, raw_primary);
}

TEST_F(HeaderAppend, ListOfThreeFiles)
{
    for (const char *f : {"a.fits", "b.fits", "c.fits"})
        write_fits(dir / f, {target_primary});
    // Covers blanks and a tab before a name, further words after it, which are ignored, and a last
    // line without a newline.
    write_file(dir / "list", "a.fits\n   b.fits  and a remark\n\tc.fits");
    expect_quiet_success(run({"-ext", "1", "in.fits", "list"}), "");
    for (const char *f : {"a.fits", "b.fits", "c.fits"})
        expect_appended(f, {target_primary}, chip_ext);
}

TEST_F(HeaderAppend, BlankThirdLineStopsTheList)
{
    // An empty line and one made of blanks and tabs must be treated the same.
    for (const char *blank : {"\n", "  \t \n"}) {
        // The round before has extended a.fits and b.fits, so all three are written anew.
        for (const char *f : {"a.fits", "b.fits", "c.fits"})
            write_fits(dir / f, {target_primary});
        write_file(dir / "list", std::string("a.fits\nb.fits\n") + blank + "c.fits\n");
        run_result r = run({"in.fits", "list"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, fatal("Incorrect format in line 3 of file list"));
        // Files are handled one at a time as the list is read: those before the bad line keep
        // their new HDU, and the one after it is not reached.
        expect_appended("a.fits", {target_primary}, raw_primary);
        expect_appended("b.fits", {target_primary}, raw_primary);
        expect_unchanged("c.fits", 1);
    }
}

TEST_F(HeaderAppend, EmptyListChangesNothing)
{
    // An empty file counts as a list with no lines, so the run succeeds without output.
    write_file(dir / "list", "");
    const std::string input = read_file(dir / "in.fits");
    expect_quiet_success(run({"in.fits", "list"}), "");
    EXPECT_EQ(read_file(dir / "list"), "");
    EXPECT_EQ(read_file(dir / "in.fits"), input);
}

TEST_F(HeaderAppend, ListedNameLimit)
{
    // In a list the limit is 62 characters, one less than for a name on the command line.
    const std::string name62(62, 'a'), name63(63, 'b');
    write_fits(dir / name62, {target_primary});
    write_fits(dir / name63, {target_primary});
    write_file(dir / "list", name62 + "\n" + name63 + "\n");
    run_result r = run({"in.fits", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal("Output file name\n\t" + name63 +
                           "\n\tspecified on line 2 of output list\n\tfile list is too long"));
    expect_appended(name62, {target_primary}, raw_primary);
    expect_unchanged(name63, 1);
}

TEST_F(HeaderAppend, ListedFileThatDoesNotOpen)
{
    write_fits(dir / "a.fits", {target_primary});
    write_file(dir / "text.dat", "no FITS here\n");
    // A missing file and an existing one that is not FITS give the same message.
    for (const char *bad : {"nothere.fits", "text.dat"}) {
        write_file(dir / "list", std::string("a.fits\n") + bad + "\n");
        run_result r = run({"in.fits", "list"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, fatal(std::string("Cannot open output FITS file ") + bad +
                               "\n\tspecified on line 2 of output file list list"));
    }
    // Each run extended a.fits before it stopped.
    EXPECT_EQ(read_fits(dir / "a.fits").size(), 3u);
}

TEST_F(HeaderAppend, LongListLineIsReadInPieces)
{
    write_fits(dir / "a.fits", {target_primary});
    write_fits(dir / "b.fits", {target_primary});
    // 127 characters fill the buffer; the rest of the line is the next one.
    const std::string first = "a.fits" + std::string(121, ' ');
    write_file(dir / "list", first + "b.fits\n\n");
    run_result r = run({"in.fits", "list"});
    EXPECT_EQ(r.err, fatal("Incorrect format in line 3 of file list"));
    expect_appended("a.fits", {target_primary}, raw_primary);
    expect_appended("b.fits", {target_primary}, raw_primary);
}

TEST_F(HeaderAppend, ListThatCannotBeRead)
{
    // A directory passes both access tests and opens as a stream, but gives no line.
    ASSERT_EQ(mkdir((dir / "listdir").c_str(), 0755), 0);
    // The failure to read must be reported, not taken for the end of an empty list, which would
    // count as success.
    run_result r = run({"in.fits", "listdir"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal("Problem reading file listdir on line 1"));
}

// Runs the program with files limited to the given size.
run_result run_with_file_limit(const run_spec &s, rlim_t bytes)
{
    // The limit is set on the test process, because the child inherits it. It has to be lifted
    // again before the tests write or rewrite files of their own.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    // Only the soft limit is lowered. With the hard limit left alone, an unprivileged process may
    // raise the soft one back afterwards.
    lim.rlim_cur = bytes;
    // Ignored signals stay ignored in the child: the write fails instead of killing it.
    struct sigaction ign{}, prev{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ign, &prev);
    setrlimit(RLIMIT_FSIZE, &lim);
    run_result r = run_program(s);
    // The limit goes first and the signal handling second, so at no point is the limit in force
    // while the signal could kill the test.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &prev, nullptr);
    return r;
}

TEST_F(HeaderAppend, NewHduThatDoesNotReachTheDisk)
{
    // One header block of its own; the new HDU adds a header and a data block.
    const hdu_spec header_only = {IMAGE_HDU, target_primary.cards, true};
    // Built by hand, since run() makes its own run_spec and starts the program without a limit.
    run_spec s;
    s.program = built_program("header_append");
    s.argv0 = "header_append";
    s.cwd = dir.path;
    write_file(dir / "list", "a.fits\n");
    // Cut in the new header and in its data: CFITSIO itself reports neither.
    for (rlim_t limit : {4096, 8192}) {
        // Both files are written again for each limit, because the run before was cut off while
        // extending them.
        write_fits(dir / "out.fits", {header_only});
        write_fits(dir / "a.fits", {header_only});
        s.args = {"in.fits", "out.fits"};
        // The file is 2880 bytes long at first and would grow to 8640. A limit of 4096 falls in
        // the new header block, from 2880 to 5760, and 8192 falls in the data block after it.
        run_result r = run_with_file_limit(s, limit);
        EXPECT_EQ(r.status, 1) << limit;
        EXPECT_EQ(r.err, fatal("Cannot write the new HDU to output FITS file out.fits")) << limit;
        s.args = {"in.fits", "list"};
        // The same failure by way of a list, where the message also gives the line and the name of
        // the list.
        r = run_with_file_limit(s, limit);
        EXPECT_EQ(r.status, 1) << limit;
        EXPECT_EQ(r.err, fatal("Cannot write the new HDU to output FITS file a.fits\n\tspecified on line 1 of "
                               "output file list list"))
            << limit;
    }
    // Room for all of it.
    write_fits(dir / "out.fits", {header_only});
    s.args = {"in.fits", "out.fits"};
    // Three blocks are 8640 bytes, exactly the finished size, so this also shows that the limit
    // alone does not make a run fail.
    expect_quiet_success(run_with_file_limit(s, 3 * 2880), "");
    expect_appended("out.fits", {header_only}, raw_primary);
}

} // namespace
