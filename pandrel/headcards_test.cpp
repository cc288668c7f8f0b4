// The one-pass header table held against CFITSIO's own keyword search, on
// frames with odd cards: every read both ways, card by card (status, value,
// header position), and the whole header reader both ways (record, messages
// and exit status).
#include "headcards.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>

#include "fitsowner.h"
#include "headread.h"
#include "messages.h"
#include "readtest.h"

namespace {

using edit = std::function<void(gen_frame &)>;

const char *const K_TYPE = "HIERARCH ESO DPR TYPE";
const char *const K_CATG = "HIERARCH ESO DPR CATG";
const char *const K_TARG = "HIERARCH ESO OBS TARG NAME";
const char *const K_CHIP = "HIERARCH ESO DET CHIP1 NAME";
const char *const K_MODE = "HIERARCH ESO INS MODE";

// Every card the header reader asks for, in the order it asks.
const char *const READER_KEYS[] = {
    K_TYPE, "OBJECT", K_CATG, "ARCFILE", "EXPTIME", "MJD-OBS", "HIERARCH ESO DET EXP RDTTIME",
    "HIERARCH ESO DET EXP XFERTIM", "HIERARCH ESO DET WIN1 BINX", "HIERARCH ESO DET WIN1 BINY", K_TARG,
    "HIERARCH ESO INS TEMP1 MEAN", "HIERARCH ESO INS TEMP2 MEAN", "HIERARCH ESO INS SENS26 MEAN",
    "HIERARCH ESO INS PATH", "HIERARCH ESO INS GRAT1 WLEN", "HIERARCH ESO INS GRAT2 WLEN",
    "HIERARCH ESO INS SLIT2 WID", "HIERARCH ESO INS SLIT3 WID", "HIERARCH ESO INS GRAT1 ENC",
    "HIERARCH ESO INS GRAT2 ENC", K_CHIP, "ORIGFILE", K_MODE,
};

// The same names written otherwise, names that are not there, and searches
// the table leaves to CFITSIO (HIERARCH alone, wild cards, blank names).
const char *const OTHER_KEYS[] = {
    "hierarch eso dpr type", "HIERARCH   ESO DPR TYPE", "ESO DPR TYPE", "HIERARCHESO DPR TYPE", "  EXPTIME  ",
    "exptime", "Mjd-Obs", "ESO", "SIMPLE", "NAXIS", "COMMENT", "HISTORY", "CONTINUE", "NOSUCH",
    "HIERARCH ESO NO SUCH CARD", "HIERARCH ESO INS SENS27 MEAN", "HIERARCH", "EXP*", "MJD-OB?", "NAXIS#", "",
    "   ", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
};

// A raw record in place of the card of that name, or before record at.
void raw_for(gen_frame &f, const std::string &key, const std::string &card)
{
    for (gen_card &c : f.prim.cards)
        if (c.vtype != GEN_RAW && c.key == key) {
            c = gen_card{"", GEN_RAW, card, 0, 0, ""};
            return;
        }
    throw std::runtime_error("no card " + key);
}

void raw_at(gen_frame &f, std::size_t at, const std::string &card)
{
    std::vector<gen_card> &cards = f.prim.cards;
    cards.insert(cards.begin() + static_cast<long>(std::min(at, cards.size())), gen_card{"", GEN_RAW, card, 0, 0, ""});
}

// In the written file, the start of the first record that begins with from
// becomes to: names that CFITSIO would upper-case or refuse to write.
void patch(const std::string &path, const std::string &from, const std::string &to)
{
    std::string bytes = read_file(path);
    for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80)
        if (bytes.compare(at, from.size(), from) == 0) {
            bytes.replace(at, to.size(), to);
            write_file(path, bytes);
            return;
        }
    throw std::runtime_error("no record begins with " + from);
}

struct framecase {
    const char *name;
    gen_kind kind;
    int red;
    edit change;
    std::vector<std::pair<std::string, std::string>> patches = {};
    const char *suffix = "";     // extended file-name syntax
    const char *unreadable = ""; // the card whose read by ffgky itself aborts
};

edit remove(const char *key)
{
    return [=](gen_frame &f) { gen_remove(f, key); };
}
edit raw(const char *key, const char *card)
{
    return [=](gen_frame &f) { raw_for(f, key, card); };
}
edit early(const char *card)
{
    return [=](gen_frame &f) { raw_at(f, 6, card); };
}
edit late(const char *card)
{
    return [=](gen_frame &f) { raw_at(f, f.prim.cards.size(), card); };
}
edit all(std::vector<edit> edits)
{
    return [=](gen_frame &f) {
        for (const edit &e : edits)
            e(f);
    };
}
const edit same = [](gen_frame &) {};

std::string long_string(char c, std::size_t n) { return std::string(n, c); }

// Frames of every kind as the generator makes them, and frames whose cards
// are written in every way the search and the conversions tell apart.
std::vector<framecase> frames()
{
    static const std::string past80 = "HIERARCH ESO OBS TARG NAME = '" + long_string('a', 60) + "'";
    static const std::string full68 = "HIERARCH ESO INS PATH = '" + long_string('R', 40) + "'";
    static const std::string name74 =
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA = 1";
    std::vector<framecase> v;
    for (gen_kind k : {GEN_SCI, GEN_STD, GEN_TST, GEN_AQU, GEN_BIAS, GEN_FLAT, GEN_WAV, GEN_ORD, GEN_FMT})
        for (int red = 0; red < 2; ++red)
            v.push_back({"kind", k, red, same});
    const std::vector<framecase> odd = {
        {"type twice, the second a bias", GEN_SCI, 0, late("HIERARCH ESO DPR TYPE = 'BIAS'")},
        {"type twice, the first a flat", GEN_SCI, 0, early("HIERARCH ESO DPR TYPE = 'FLAT'")},
        {"exposure time before and after", GEN_SCI, 1, all({early("EXPTIME = 1.5"), late("EXPTIME = 2.5")})},
        {"path twice around the type", GEN_FLAT, 0, all({early("HIERARCH ESO INS PATH = 'RED'"), late("HIERARCH ESO INS PATH = 'BLUE'")})},
        {"mode four times", GEN_SCI, 1,
         all({early("HIERARCH ESO INS MODE = 'X'"), early("HIERARCH ESO INS MODE = 'DIC'"), late("HIERARCH ESO INS MODE = 'Y'"),
              late("HIERARCH ESO INS MODE = 'BLUE'")})},
        {"two blanks after HIERARCH", GEN_BIAS, 0, raw(K_TYPE, "HIERARCH  ESO DPR TYPE = 'BIAS'")},
        {"two blanks inside the name", GEN_BIAS, 0, raw(K_TYPE, "HIERARCH ESO  DPR TYPE = 'BIAS'")},
        {"no blank before =", GEN_SCI, 0, raw("HIERARCH ESO DET WIN1 BINX", "HIERARCH ESO DET WIN1 BINX= 2")},
        {"blanks around =", GEN_SCI, 0, raw("HIERARCH ESO DET WIN1 BINY", "HIERARCH ESO DET WIN1 BINY     =     2")},
        {"HIERARCH without =", GEN_FLAT, 0, raw(K_TYPE, "HIERARCH ESO DPR TYPE 'FLAT'")},
        {"HIERARCH alone", GEN_FLAT, 0, early("HIERARCH")},
        {"lower-case ESO name", GEN_BIAS, 1, same, {{"HIERARCH ESO DPR TYPE", "HIERARCH eso dpr type"}}},
        {"lower-case HIERARCH", GEN_BIAS, 1, same, {{"HIERARCH ESO DPR TYPE", "hierarch ESO DPR TYPE"}}},
        {"lower-case plain name", GEN_SCI, 0, same, {{"EXPTIME ", "exptime "}}},
        {"= in column 9", GEN_SCI, 0, same, {{"EXPTIME = ", "EXPTIME=  "}}},
        {"ESO name without HIERARCH", GEN_SCI, 0, early("ESOXDPRX= 'FLAT'"), {{"ESOXDPRX= ", "ESO DPR TYPE"}}},
        {"name of 74 letters", GEN_SCI, 0, early("AAAAAAAA= 1"), {{"AAAAAAAA= 1", name74}}},
        {"undefined double", GEN_SCI, 0, raw("HIERARCH ESO INS TEMP1 MEAN", "HIERARCH ESO INS TEMP1 MEAN =")},
        {"undefined int", GEN_SCI, 0, raw("HIERARCH ESO DET WIN1 BINX", "HIERARCH ESO DET WIN1 BINX = / no value")},
        {"undefined type", GEN_BIAS, 0, raw(K_TYPE, "HIERARCH ESO DPR TYPE =")},
        {"undefined chip name", GEN_BIAS, 0, raw(K_CHIP, "HIERARCH ESO DET CHIP1 NAME =")},
        {"empty strings", GEN_SCI, 0, all({raw(K_TARG, "HIERARCH ESO OBS TARG NAME = ''"), raw(K_TYPE, "HIERARCH ESO DPR TYPE = ' '")})},
        {"number as a double", GEN_SCI, 0, raw("HIERARCH ESO INS TEMP2 MEAN", "HIERARCH ESO INS TEMP2 MEAN = '12.5'")},
        {"text as a double", GEN_SCI, 0, raw("HIERARCH ESO INS SENS26 MEAN", "HIERARCH ESO INS SENS26 MEAN = 'warm'")},
        {"logical as an int", GEN_SCI, 0, raw("HIERARCH ESO INS GRAT1 ENC", "HIERARCH ESO INS GRAT1 ENC = T")},
        {"fraction as an int", GEN_SCI, 0, raw("HIERARCH ESO DET WIN1 BINX", "HIERARCH ESO DET WIN1 BINX = 2.7")},
        {"exponent as an int", GEN_SCI, 0, raw("HIERARCH ESO DET WIN1 BINY", "HIERARCH ESO DET WIN1 BINY = 1E0")},
        {"int over INT_MAX", GEN_SCI, 1, raw("HIERARCH ESO INS GRAT2 ENC", "HIERARCH ESO INS GRAT2 ENC = 2147483648")},
        {"int at INT_MIN", GEN_SCI, 1, raw("HIERARCH ESO INS GRAT2 ENC", "HIERARCH ESO INS GRAT2 ENC = -2147483648")},
        {"int over 64 bits", GEN_SCI, 0, raw("HIERARCH ESO DET WIN1 BINX", "HIERARCH ESO DET WIN1 BINX = 99999999999999999999")},
        {"double overflow", GEN_SCI, 0, raw("MJD-OBS", "MJD-OBS =                 1E400")},
        {"D exponent", GEN_SCI, 0, raw("EXPTIME", "EXPTIME =               1.5D2")},
        {"long text as an int", GEN_SCI, 0,
         raw("HIERARCH ESO DET WIN1 BINX", "HIERARCH ESO DET WIN1 BINX = 'two, as once written by hand'"), {}, "",
         "HIERARCH ESO DET WIN1 BINX"},
        {"long number as an int", GEN_SCI, 1,
         raw("HIERARCH ESO INS GRAT2 ENC", "HIERARCH ESO INS GRAT2 ENC = 12345678901234567890123456789"), {}, "",
         "HIERARCH ESO INS GRAT2 ENC"},
        {"number as a string", GEN_SCI, 0, raw(K_CATG, "HIERARCH ESO DPR CATG = 42")},
        {"complex value", GEN_SCI, 1, raw(K_MODE, "HIERARCH ESO INS MODE = (1.0, 2.0)")},
        {"no closing quote", GEN_SCI, 1, raw(K_MODE, "HIERARCH ESO INS MODE = 'DICHR#2")},
        {"string past column 80", GEN_SCI, 0, raw(K_TARG, past80.c_str())},
        {"string of 40 letters", GEN_FLAT, 1, raw("HIERARCH ESO INS PATH", full68.c_str())},
        {"quote inside", GEN_SCI, 0, raw(K_TARG, "HIERARCH ESO OBS TARG NAME = 'O''Hara   '")},
        {"continued string", GEN_SCI, 0,
         all({raw("ARCFILE", "ARCFILE = 'UVES.2013-06-03T23:31:12&'"), [](gen_frame &f) {
                  for (std::size_t i = 0; i < f.prim.cards.size(); ++i)
                      if (f.prim.cards[i].vtype == GEN_RAW && f.prim.cards[i].sval.rfind("ARCFILE", 0) == 0) {
                          raw_at(f, i + 1, "CONTINUE  '.000.fits'");
                          return;
                      }
              }})},
        {"names inside comments", GEN_SCI, 0,
         all({early("COMMENT HIERARCH ESO DPR TYPE = 'BIAS'"), early("HISTORY EXPTIME = 3"), early("        ")})},
        {"no type, object bias", GEN_BIAS, 0, remove(K_TYPE)},
        {"neither type nor object", GEN_SCI, 0, all({remove(K_TYPE), remove("OBJECT")})},
        {"bias from origfile", GEN_BIAS, 1, all({remove(K_CHIP), raw("ORIGFILE", "ORIGFILE= 'UVES_RED.fits'")})},
        {"bias from the second HDU", GEN_BIAS, 0,
         all({remove(K_CHIP), [](gen_frame &f) {
                  gen_set(f, "ORIGFILE", "x.fits");
                  gen_second_image(f, "MIT/LL CCID-20");
                  gen_set(f.ext[0], "EXPTIME", 1.0);
                  gen_set(f.ext[0], "HIERARCH ESO DET CHIP2 NAME", "EEV");
              }})},
        {"second HDU opened by name", GEN_BIAS, 1,
         [](gen_frame &f) {
             gen_second_image(f, "EEV");
             for (const char *k : READER_KEYS)
                 if (const gen_card *c = gen_find(f, k))
                     f.ext[0].cards.push_back(*c);
         },
         {},
         "[1]"},
    };
    v.insert(v.end(), odd.begin(), odd.end());
    // Each card the reader needs, missing, undefined, of the wrong type, and
    // once more after itself with another value.
    for (const char *k : READER_KEYS) {
        const std::string key = k;
        for (int red = 0; red < 2; ++red) {
            const gen_kind kind = red ? GEN_BIAS : GEN_SCI;
            v.push_back({"missing", kind, red, remove(k)});
            v.push_back({"undefined", kind, red, [key](gen_frame &f) {
                             // A plain name takes its '=' in column 9.
                             const std::string name = key.size() < 8 ? key + std::string(8 - key.size(), ' ') : key;
                             if (gen_find(f, key))
                                 raw_for(f, key, name + (key.size() < 8 ? "=" : " ="));
                         }});
            v.push_back({"wrong type", kind, red, [key](gen_frame &f) {
                             const gen_card *c = gen_find(f, key);
                             if (c && c->vtype == GEN_STR)
                                 gen_set(f, key, 3.25);
                             else if (c)
                                 gen_set(f, key, "x");
                         }});
            v.push_back({"again", GEN_FLAT, red, [key](gen_frame &f) {
                             if (const gen_card *c = gen_find(f, key)) {
                                 gen_card again = *c;
                                 again.sval = "again";
                                 again.dval += 1;
                                 again.ival += 1;
                                 f.prim.cards.push_back(again);
                             }
                         }});
        }
    }
    return v;
}

// The frame of a case, written and patched: its path.
std::string put_case(const framecase &c, std::size_t i, const tempdir &dir)
{
    gen_frame f = gen_default(c.kind, c.red);
    gen_pad(f, 300, 7 + i);
    c.change(f);
    const std::string path = dir / ("f" + std::to_string(i) + ".fits");
    put_frame(f, path);
    for (const auto &[from, to] : c.patches)
        patch(path, from, to);
    return path;
}

// What one read gave back.
struct answer {
    int ret, status, pos;
    std::string text;
    std::uint64_t dbits;
    int ival;

    bool operator==(const answer &) const = default;
};

std::ostream &operator<<(std::ostream &o, const answer &a)
{
    return o << "ret " << a.ret << " status " << a.status << " pos " << a.pos << " text [" << a.text << "] double "
             << std::hex << a.dbits << std::dec << " int " << a.ival;
}

// The same read through ffgky or through the table, into value buffers that
// start alike, so that whatever a read leaves in them is compared too.
answer ask(fitsfile *ref, headcards *hc, int datatype, const char *key, int status)
{
    char text[FLEN_VALUE];
    std::memset(text, '#', sizeof text);
    text[sizeof text - 1] = '\0';
    double d = -1234.5;
    int i = -4242;
    void *value = datatype == TSTRING ? static_cast<void *>(text) : datatype == TDOUBLE ? static_cast<void *>(&d)
                                                                                          : static_cast<void *>(&i);
    answer a{};
    a.ret = hc ? hc_read(*hc, datatype, key, value, &status) : ffgky(ref, datatype, key, value, nullptr, &status);
    a.status = status;
    if (hc) {
        a.pos = hc->next;
    } else {
        int s = 0, n = 0;
        ffghps(ref, &n, &a.pos, &s);
    }
    a.text = text;
    std::memcpy(&a.dbits, &d, sizeof d);
    a.ival = i;
    return a;
}

// ffgky's own TINT read of a value text of 29 characters or more aborts the
// process when the conversion fails: such a read runs in a child, once per
// text, and the search itself in the parent, through ffgkey.
const int CRASHED = -1;
std::map<std::string, answer> child_reads;

answer ask_ref(fitsfile *ref, int datatype, const char *key, int status)
{
    if (datatype != TINT || status > 0)
        return ask(ref, nullptr, datatype, key, status);
    int s = 0, n = 0, pos = 0, ks = 0;
    char text[FLEN_VALUE];
    ffghps(ref, &n, &pos, &s);
    ffgkey(ref, key, text, nullptr, &ks);
    if (ks != 0 || std::strlen(text) < 29) {
        ffmaky(ref, pos, &s);
        return ask(ref, nullptr, datatype, key, status);
    }
    auto [it, fresh] = child_reads.try_emplace(text);
    if (fresh) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        ffmaky(ref, pos, &s);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(2);
            const answer a = ask(ref, nullptr, datatype, key, status);
            const int sent[3] = {a.ret, a.status, a.ival};
            _exit(write(fds[1], sent, sizeof sent) == sizeof sent ? 0 : 1);
        }
        close(fds[1]);
        int got[3] = {0, 0, 0}, st = 0;
        const bool read_all = read(fds[0], got, sizeof got) == static_cast<ssize_t>(sizeof got);
        close(fds[0]);
        waitpid(pid, &st, 0);
        answer &a = it->second;
        a = answer{CRASHED, 0, 0, "", 0, 0};
        if (WIFEXITED(st) && WEXITSTATUS(st) == 0 && read_all)
            a = answer{got[0], got[1], 0, "", 0, got[2]};
        ffmaky(ref, pos, &s);
        ffgkey(ref, key, text, nullptr, &ks);
    }
    answer a = it->second;
    ffghps(ref, &n, &a.pos, &s);
    return a;
}

// Where ffgky aborts, the table's read fails and leaves the value alone.
void expect_same(const answer &table, const answer &ref, const std::string &what)
{
    if (ref.ret != CRASHED) {
        EXPECT_EQ(table, ref) << what;
        return;
    }
    EXPECT_GT(table.status, 0) << what;
    EXPECT_EQ(table.ret, table.status) << what;
    EXPECT_EQ(table.ival, -4242) << what;
    EXPECT_EQ(table.pos, ref.pos) << what;
}

// Opened as the reader opens it: the image test, and with count the HDU
// count, which the reader reads only for a bias that needs it. The reads
// through CFITSIO come after the count, as they did when every file's HDUs
// were counted first.
void open_as_reader(fitsowner &f, const std::string &path, bool count = false)
{
    int status = 0, type = 0, nhdu = 0;
    ASSERT_EQ(fits_open_file(&f.fptr, path.c_str(), READONLY, &status), 0) << path;
    ffghdt(f.fptr, &type, &status);
    if (count)
        ffthdu(f.fptr, &nhdu, &status);
    ASSERT_EQ(status, 0) << path;
}

const int DATATYPES[] = {TSTRING, TDOUBLE, TINT, TLOGICAL};

// Both ways side by side: the reader's own reads in its order, then a long
// seeded run of reads of every key and type, a few entered with a status
// already set.
void compare_reads(const std::string &path, const std::string &what)
{
    fitsowner ref, one;
    open_as_reader(ref, path, true);
    open_as_reader(one, path);
    headcards hc;
    hc_load(hc, one.fptr);
    ASSERT_GT(hc.next, 0) << what;
    for (const char *k : READER_KEYS)
        for (int t : {TSTRING, TDOUBLE, TINT})
            expect_same(ask(nullptr, &hc, t, k, 0), ask_ref(ref.fptr, t, k, 0), what + ": " + k + " as " + std::to_string(t));
    std::vector<const char *> keys(std::begin(READER_KEYS), std::end(READER_KEYS));
    keys.insert(keys.end(), std::begin(OTHER_KEYS), std::end(OTHER_KEYS));
    std::uint64_t state = 12345;
    for (int n = 0; n < 600; ++n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const char *k = keys[(state >> 33) % keys.size()];
        const int t = DATATYPES[(state >> 20) % std::size(DATATYPES)];
        const int status = (state >> 10) % 50 == 0 ? KEY_NO_EXIST : 0;
        expect_same(ask(nullptr, &hc, t, k, status), ask_ref(ref.fptr, t, k, status),
                    what + ": read " + std::to_string(n) + " of [" + k + "] as " + std::to_string(t));
    }
}

// The frames in shards, so that the shards run side by side.
constexpr int SHARDS = 8;
class HeadCardShard : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Frames, HeadCardShard, testing::Range(0, SHARDS));

TEST_P(HeadCardShard, EveryReadAsCfitsioSearchesAndConverts)
{
    tempdir dir;
    const std::vector<framecase> cases = frames();
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < cases.size(); i += SHARDS) {
        const std::string path = put_case(cases[i], i, dir);
        compare_reads(path + cases[i].suffix, std::to_string(i) + " " + cases[i].name);
    }
}

TEST(HeadCards, ARepeatedCardComesAfterTheLastOneFoundAndTheSearchWrapsRound)
{
    tempdir dir;
    gen_frame f = gen_default(GEN_SCI, 0);
    raw_at(f, 6, "HIERARCH ESO DPR TYPE = 'FIRST'");
    raw_at(f, f.prim.cards.size(), "HIERARCH ESO DPR TYPE = 'LAST'");
    put_frame(f, dir / "f.fits");
    fitsowner h;
    open_as_reader(h, dir / "f.fits");
    headcards hc;
    hc_load(hc, h.fptr);
    std::vector<std::string> got;
    for (const char *k : {K_TYPE, K_TYPE, K_TYPE, "EXPTIME", K_TYPE, "hierarch eso dpr type"}) {
        char v[FLEN_VALUE] = "";
        int status = 0;
        hc_read(hc, TSTRING, k, v, &status);
        got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"FIRST", "OBJECT", "LAST", "1800.0", "OBJECT", "LAST"}));
}

// CFITSIO's own int read of a long text aborts the process; Pandrel takes
// the card for one it cannot read.
TEST(HeadCards, PandrelNamesAnIntCardHoldingALongText)
{
    tempdir dir;
    gen_frame f = gen_default(GEN_SCI, 0);
    raw_for(f, "HIERARCH ESO DET WIN1 BINY", "HIERARCH ESO DET WIN1 BINY = 'one, then two after the repair'");
    put_frame(f, dir / "f.fits");
    write_file(dir / "in.list", dir / "f.fits\n");
    const run_result r = run_pandrel(dir, {"-d", "in.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal_text("UVES_rfitshead(): Cannot read value of header card HIERARCH ESO DET WIN1 BINY\n\tfrom "
                                "FITS file " +
                                dir / "f.fits" + "."));
}

TEST(HeadCards, ReadsGoToCfitsioWhenTheTableIsOff)
{
    tempdir dir;
    const std::string path = put_case({"kind", GEN_SCI, 0, same}, 0, dir);
    fitsowner f;
    open_as_reader(f, path);
    hc_percard = true;
    headcards hc;
    hc_load(hc, f.fptr);
    hc_percard = false;
    EXPECT_EQ(hc.next, 0);
    EXPECT_TRUE(hc.cards.empty());
    double exptime = 0;
    int status = 0;
    EXPECT_EQ(hc_read(hc, TDOUBLE, "EXPTIME", &exptime, &status), 0);
    EXPECT_EQ(exptime, 1800.0);
}

// The whole reader on a frame, in a child process so that its fatal errors
// end only the child: exit status, standard error and the record it filled.
struct outcome {
    int code;
    std::string err, record;

    bool operator==(const outcome &) const = default;
};

std::ostream &operator<<(std::ostream &o, const outcome &r)
{
    return o << "exit " << r.code << "\nstderr [" << r.err << "]\nrecord [" << r.record << "]";
}

std::string record(const UVES_head &h)
{
    char buf[2048];
    std::snprintf(buf, sizeof buf, "%a %a %a %a %a %a %a %a %a|%d %d %d %d|%s|%s|%s|%s|%s|%s", h.mjd, h.slitw,
                  h.exptime, h.rdttime, h.xfertim, h.mjd_end, h.temp1, h.temp2, h.sens26, h.red, h.biny, h.binx,
                  h.enc, h.arcfile.c_str(), h.type.c_str(), h.object.c_str(), h.catg.c_str(), h.setting.c_str(),
                  h.mode.c_str());
    return buf;
}

outcome read_apart(const std::string &path, bool percard, const tempdir &dir)
{
    const std::string errfile = dir / "stderr", recfile = dir / "record";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // A fatal error's exit ends the child at once, without the checks
        // and clean-up of the test process at its end.
        std::atexit([] { _exit(1); });
        hc_percard = percard;
        const int fd = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
        UVES_head h;
        UVES_rfitshead(path, &h);
        std::FILE *out = std::fopen(recfile.c_str(), "w");
        std::fputs(record(h).c_str(), out);
        std::fclose(out);
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    outcome r{WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), read_file(errfile), ""};
    if (r.code == 0)
        r.record = read_file(recfile);
    unlink(recfile.c_str());
    return r;
}

TEST_P(HeadCardShard, TheReaderGivesTheSameRecordsAndMessagesAsWithAReadPerCard)
{
    set_progname("Pandrel");
    tempdir dir;
    const std::vector<framecase> cases = frames();
    int fatal = 0, aborted = 0, expect_aborted = 0;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < cases.size(); i += SHARDS) {
        expect_aborted += *cases[i].unreadable != '\0';
        const std::string path = put_case(cases[i], i, dir) + cases[i].suffix;
        const outcome table = read_apart(path, false, dir);
        const outcome percard = read_apart(path, true, dir);
        fatal += table.code == 1;
        if (percard.code < 128) {
            EXPECT_EQ(table, percard) << i << " " << cases[i].name;
            continue;
        }
        // Where CFITSIO's own int read aborts, the card is one that cannot be read.
        ++aborted;
        const outcome expect{1,
                             fatal_text(std::string("UVES_rfitshead(): Cannot read value of header card ") +
                                        cases[i].unreadable + "\n\tfrom FITS file " + path + "."),
                             ""};
        EXPECT_EQ(table, expect) << i << " " << cases[i].name;
    }
    // Each shard reaches the fatal paths, not only the good ones, and the
    // reads that abort in CFITSIO are those the cases say.
    EXPECT_GT(fatal, 0);
    EXPECT_EQ(aborted, expect_aborted);
}

} // namespace
