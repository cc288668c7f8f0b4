// Reading the line table: the values that land in the record, and every
// reading failure as the user sees it.
#include "linetab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "messages.h"
#include "testtable.h"

namespace {

// Reads the table inside the test process, so it suits only specs that must read without error: a
// failure in UVES_rlinetab is fatal and would end the whole test run. Failing tables go through
// the program as a separate process instead. linetab owns its arrays through unique_ptr, so it can
// be moved but not copied, and the returned record stays valid after dir is gone.
linetab read(const ltspec &spec)
{
    tempdir dir;
    lt_write(spec, dir / "t.fits");
    linetab ts;
    UVES_rlinetab((dir / "t.fits").c_str(), &ts);
    return ts;
}

// Both ends count, so the number of orders is the distance between first and last plus one, and
// dord is the sign of the walk from first to last. 120 to 80 gives 41 orders and step -1. A single
// order has no direction, and the reader must then give 1.
TEST(LineTable, OrderRange)
{
    const struct {
        int first, last, norder, dord;
    } cases[] = {{120, 80, 41, -1}, {80, 120, 41, 1}, {100, 100, 1, 1}};
    for (const auto &c : cases) {
        ltspec t;
        t.orders(c.first, c.last);
        linetab ts = read(t);
        EXPECT_EQ(ts.sord, c.first);
        EXPECT_EQ(ts.eord, c.last);
        // Asserted, not expected, because the o_id lookups below use norder as their bound and
        // would run outside the array if it were wrong.
        ASSERT_EQ(ts.norder, c.norder);
        EXPECT_EQ(ts.dord, c.dord);
        for (int i = 0; i < ts.norder; ++i)
            EXPECT_EQ(ts.o_id[i], c.first + c.dord * i);
        // Ties count and step together: for 120 to 80, index 40 must hold 120 - 40 = 80. A count
        // one too small would pass the loop but not this line.
        EXPECT_EQ(ts.o_id[ts.norder - 1], c.last);
    }
}

// The parameter name is matched at its start and without regard to case, and the first match in
// card order wins. So tolerance_x with 0.02 beats the later tolerance with 0.9, degrees counts as
// the degree, and xtolerance is passed over in favour of Tolerance. Tolerance and degree may come
// in either order.
TEST(LineTable, ToleranceAndDegreeCards)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> params;
        double ptol;
        int deg;
    } cases[] = {
        {{{"Degree", "4"}, {"TOLERANCE", "0.07"}}, 0.07, 4},
        {{{"tolerance_x", "0.02"}, {"degree", "5"}, {"tolerance", "0.9"}}, 0.02, 5},
        {{{"xtolerance", "0.5"}, {"degrees", "3"}, {"Tolerance", "0.04"}}, 0.04, 3},
        // The real pipeline's order, far down the list.
        {{{"debug", "true"}, {"plotter", "no"}, {"range", "8"}, {"degree", "6"}, {"tolerance", "0.065"}}, 0.065, 6},
    };
    for (const auto &c : cases) {
        ltspec t;
        // The position in the list becomes the number in the card name, counted from 1: the first
        // pair is PARAM1, with one NAME and one VALUE card.
        t.params(c.params);
        linetab ts = read(t);
        EXPECT_DOUBLE_EQ(ts.ptol, c.ptol);
        EXPECT_EQ(ts.deg, c.deg);
    }
}

// Arm and chip are decided apart: INS PATH picks the wavelength card and OBJECT the chip, so BLUE
// with REDU gives 437 and chip 2. The path selects the red arm when it contains RED or red, as
// xredx does; the mixed-case Red matches neither and takes the blue wavelength. In OBJECT, BLUE is
// tried before REDL and REDL before REDU, which settles names that hold two of them.
TEST(LineTable, ArmAndChip)
{
    const struct {
        std::string path, object;
        double cwl;
        int chip;
    } cases[] = {
        {"BLUE", "LINE_TABLE_BLUE", 437, 0},
        {"RED", "LINE_TABLE_REDL", 564, 1},
        {"xredx", "line_table_redu", 564, 2},
        {"Red", "blue", 437, 0},
        {"BLUE", "BLUE_REDU", 437, 0},
        {"BLUE", "REDU", 437, 2},
        {"RED", "redl_REDU", 564, 1},
        {"RED", "REDLREDU", 564, 1},
    };
    for (const auto &c : cases) {
        ltspec t;
        t.set("HIERARCH ESO INS PATH", 's', c.path);
        t.set("OBJECT", 's', c.object);
        linetab ts = read(t);
        EXPECT_EQ(ts.cwl, c.cwl) << c.path;
        EXPECT_EQ(ts.chip, c.chip) << c.object;
    }
}

TEST(LineTable, BinningAndColumns)
{
    ltspec t;
    // Two different factors, so that a reader which swapped the axes would be caught.
    t.set("HIERARCH ESO DET WIN1 BINX", 'i', "2");
    t.set("HIERARCH ESO DET WIN1 BINY", 'i', "3");
    // Column names are matched without regard to case.
    t.columns[12] = "PIXEL";
    // Indices into the 26 columns in file order, counted from 0. Only the spelling changes here;
    // the position and the form of the column stay as they were.
    t.columns[21] = "nlinsol";
    for (int k = 0; k < 3; ++k) {
        // Over the three rows NLinSol runs 0, 1, 2 and Select 1, 0, 1, so the two flag columns
        // cannot be mistaken for each other, and a reader that turned NLinSol into a plain yes or
        // no would fail on the 2.
        ltrow r = lt_line(k + 1, 10.0 * k, 0.005, k, 1 - k % 2);
        // Absolute orders fall from 124 while the relative ones rise from 1, so ora and orr cannot
        // pass with each other's values.
        r.absorder = 124 - k;
        t.rows.push_back(r);
    }
    linetab ts = read(t);
    EXPECT_EQ(ts.binx, 2);
    EXPECT_EQ(ts.biny, 3);
    // Asserted first because it bounds the row indices used below.
    ASSERT_EQ(ts.nlines, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ts.orr[k], k + 1);
        EXPECT_EQ(ts.stp[k], k);
        EXPECT_EQ(ts.sts[k], 1 - k % 2);
        EXPECT_EQ(ts.ora[k], 124 - k);
        // Exact comparison of doubles is meant: a value must come back from the file bit for bit,
        // with no detour through a narrower type.
        EXPECT_EQ(ts.wlc[k], t.rows[k].ident);
        EXPECT_EQ(ts.wlf[k], t.rows[k].wavec);
        EXPECT_EQ(ts.dis[k], t.rows[k].pixel);
        // Reading only provides the residual array, filled with zeros. The rows were built with
        // residuals of 0, 10 and 20 m/s, so a reader that already computed them would show here.
        EXPECT_EQ(ts.res[k], 0.0);
        // The unused columns hold 1000 + row.
        for (const darr *a : {&ts.x, &ts.h, &ts.c, &ts.s, &ts.w})
            EXPECT_EQ((*a)[k], 1000.0 + k);
    }
}

// One broken table: a label for test output, the edit that breaks a sound spec, and the expected
// message without the wrapping that lt_fatal adds.
struct failcase {
    const char *what;
    std::function<void(ltspec &)> change;
    std::string msg;
};

// Each case breaks a three-row table its own way; the run must end with its message.
template <std::size_t N> void expect_failures(const failcase (&cases)[N])
{
    // Every case starts from a new spec and a new directory, so one edit cannot leak into the next
    // case.
    for (const auto &c : cases) {
        ltspec t;
        // Three rows on relative orders 1 to 3 with residuals of 10, 20 and 30 m/s. They are set
        // before the edit, so a case may change them too.
        t.rows = {lt_line(1, 10), lt_line(2, 20), lt_line(3, 30)};
        c.change(t);
        tempdir dir;
        // The program runs as a child process because a reading failure ends the process that
        // meets it; called directly, the first case would stop the test binary.
        run_result r = vexolan_on(dir, t);
        // A good run also ends with status 1, so the status alone proves little. The exact error
        // text and the empty standard output are what show that reading failed, and that it did so
        // before any of the report was printed.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, lt_fatal(c.msg)) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

// Tables as today's pipeline writes them: OBJECT is the arc frame's, and the
// product category names the chip. OBJECT still decides where it names one.
TEST(LineTable, ChipFromProductCategory)
{
    // The card consulted only when OBJECT can be read but names no chip. The lambdas below capture
    // this pointer by reference, so they have to run before the test returns, as expect_failures
    // does.
    const char *const CATG = "HIERARCH ESO PRO CATG";
    // The category follows the same precedence as OBJECT: BLUE_REDU gives chip 0, and lower case
    // is accepted. The last two rows set the cards against each other, and OBJECT wins even where
    // the chip name is just a word in a target name, as in "blue star".
    const struct {
        std::string object, catg;
        int chip;
    } cases[] = {
        {"LAMP,WAVE", "LINE_TABLE_BLUE", 0},
        {"LAMP,WAVE", "LINE_TABLE_REDL", 1},
        {"LAMP,WAVE", "LINE_TABLE_REDU", 2},
        {"LAMP,WAVE", "line_table_redu", 2},
        {"LAMP,WAVE", "BLUE_REDU", 0},
        {"", "LINE_TABLE_REDL", 1},
        {"LINE_TABLE_REDU", "LINE_TABLE_BLUE", 2},
        {"blue star", "LINE_TABLE_REDL", 0},
    };
    for (const auto &c : cases) {
        ltspec t;
        // The red arm throughout, also for the tables expected to give chip 0: the chip must come
        // from the two name cards and not from the path.
        t.set("HIERARCH ESO INS PATH", 's', "RED");
        t.set("OBJECT", 's', c.object);
        t.set(CATG, 's', c.catg);
        EXPECT_EQ(read(t).chip, c.chip) << c.object << " " << c.catg;
    }
    const std::string n = "t.fits";
    // The message names OBJECT even when the category was the last card tried, so the user sees
    // the same text whether the category is absent, names no chip or is not a text.
    const std::string notunderstood = "Do not understand value of header card OBJECT from file\n\t" + n;
    const failcase failures[] = {
        {"no category", [](ltspec &t) { t.set("OBJECT", 's', "LAMP,WAVE"); }, notunderstood},
        {"category naming no chip",
         [&](ltspec &t) {
             t.set("OBJECT", 's', "LAMP,WAVE");
             t.set(CATG, 's', "LINE_TABLE");
         },
         notunderstood},
        {"category of no value",
         [&](ltspec &t) {
             t.set("OBJECT", 's', "LAMP,WAVE");
             t.set(CATG, 'u', "");
         },
         notunderstood},
        {"category a number",
         [&](ltspec &t) {
             // The number 2 is also the code of the REDU chip in the record, but the card is
             // searched for a chip name and never taken as the code itself.
             t.set("OBJECT", 's', "LAMP,WAVE");
             t.set(CATG, 'i', "2");
         },
         notunderstood},
        // No fallback when OBJECT itself cannot be read.
        {"no object",
         [&](ltspec &t) {
             // The category here would give a chip, so the failure proves that a missing OBJECT is
             // fatal before the category is considered.
             t.drop("OBJECT");
             t.set(CATG, 's', "LINE_TABLE_BLUE");
         },
         "Cannot read value of header card OBJECT from file\n\t" + n},
    };
    expect_failures(failures);
}

// The pipeline's own tables: OBJECT "LAMP,WAVE" in all three.
TEST(LineTable, ChipOfThePipelinesTables)
{
    // The two red tables share the wavelength 580, so the chip is the only checked value that
    // tells them apart.
    const struct {
        const char *file;
        double cwl;
        int chip;
    } cases[] = {
        {"linetable_blue_437.fits", 437, 0},
        {"linetable_redl_580.fits", 580, 1},
        {"linetable_redu_580.fits", 580, 2},
    };
    for (const auto &c : cases) {
        // A fresh record per file, since the reader fills in a record that starts from the
        // defaults.
        linetab ts;
        UVES_rlinetab((testdata_dir() + "/" + c.file).c_str(), &ts);
        EXPECT_EQ(ts.cwl, c.cwl) << c.file;
        EXPECT_EQ(ts.chip, c.chip) << c.file;
    }
}

// One fault per table, listed roughly in the order the reader meets them. The messages are
// compared byte for byte, and they differ in small things such as a closing full stop or a space
// before a line break, so a change of wording in the reader has to be matched here.
TEST(LineTable, ReadingFailures)
{
    // The plain file name, as the messages repeat the name given on the command line and not a
    // full path.
    const std::string n = "t.fits";
    const failcase cases[] = {
        {"9 HDUs", [](ltspec &t) { t.nhdu = 9; }, "Number of HDUs is 9 instead of 10 in file\n\t" + n},
        {"11 HDUs", [](ltspec &t) { t.nhdu = 11; }, "Number of HDUs is 11 instead of 10 in file\n\t" + n},
        {"no path", [](ltspec &t) { t.drop("HIERARCH ESO INS PATH"); },
         "Cannot read value of header card HIERARCH ESO INS PATH from file\n\t" + n},
        {"no blue wlen", [](ltspec &t) { t.drop("HIERARCH ESO INS GRAT1 WLEN"); },
         "Cannot read value of header card HIERARCH ESO INS GRAT1 WLEN from file\n\t" + n + "."},
        {"no red wlen",
         [](ltspec &t) {
             // The spec starts out on the blue arm. Without this switch the missing GRAT2 card
             // would not be asked for and the table would read without error.
             t.set("HIERARCH ESO INS PATH", 's', "RED");
             t.drop("HIERARCH ESO INS GRAT2 WLEN");
         },
         "Cannot read value of header card HIERARCH ESO INS GRAT2 WLEN from file\n\t" + n + "."},
        {"no object", [](ltspec &t) { t.drop("OBJECT"); },
         "Cannot read value of header card OBJECT from file\n\t" + n},
        {"object of the arc", [](ltspec &t) { t.set("OBJECT", 's', "LAMP,WAVE"); },
         "Do not understand value of header card OBJECT from file\n\t" + n},
        {"no binx", [](ltspec &t) { t.drop("HIERARCH ESO DET WIN1 BINX"); },
         "Cannot read value of header card HIERARCH ESO DET WIN1 BINX from FITS file\n\t" + n + "."},
        {"no biny", [](ltspec &t) { t.drop("HIERARCH ESO DET WIN1 BINY"); },
         "Cannot read value of header card HIERARCH ESO DET WIN1 BINY from FITS file\n\t" + n + "."},
        {"gap before tolerance",
         [](ltspec &t) {
             // The PARAM cards are walked from 1 until a NAME is missing. Tolerance is PARAM3
             // here, so removing the name of PARAM2 ends the walk before it, and the reader
             // reports it as not found although its cards are in the file.
             t.params({{"degree", "6"}, {"kappa", "4"}, {"tolerance", "0.065"}});
             t.drop("HIERARCH ESO PRO REC1 PARAM2 NAME");
         },
         "Cannot find/read header card containing wavelength calibration\n\ttolerance in/from FITS file\n\t" + n +
             "."},
        {"no degree", [](ltspec &t) { t.params({{"tolerance", "0.065"}, {"kappa", "4"}}); },
         "Cannot find/read header card containing wavelength calibration\n\tpolynomial degree in/from FITS "
         "file\n\t" +
             n + "."},
        {"tolerance not a number", [](ltspec &t) { t.params({{"degree", "6"}, {"debug", "x"}, {"tolerance", "abc"}}); },
         "Cannot read value of header card HIERARCH ESO PRO REC1 PARAM3\n\tfrom FITS file\n\t" + n + "."},
        {"no tolerance value",
         [](ltspec &t) {
             // Only the VALUE card goes and the NAME stays, so the parameter is found and the
             // complaint is about its value, not about a missing tolerance.
             t.params({{"tolerance", "0.065"}, {"degree", "6"}});
             t.drop("HIERARCH ESO PRO REC1 PARAM1 VALUE");
         },
         "Cannot read value of header card HIERARCH ESO PRO REC1 PARAM1\n\tfrom FITS file\n\t" + n + "."},
        {"degree not a number", [](ltspec &t) { t.params({{"tolerance", "0.065"}, {"degree", "six"}}); },
         "Cannot read value of header card HIERARCH ESO PRO REC1 PARAM2\n\tfrom FITS file\n\t" + n + "."},
        {"image at HDU 5", [](ltspec &t) { t.hdu5 = IMAGE_HDU; },
         "Extension 4 (HDU 5) not a binary table in file\n\t" + n},
        {"ASCII table at HDU 5", [](ltspec &t) { t.hdu5 = ASCII_TBL; },
         "Extension 4 (HDU 5) not a binary table in file\n\t" + n},
        {"no FABSORD", [](ltspec &t) { t.history = {"TRACEID 0", "LABSORD 94"}; },
         "Cannot find header record beginning\n\twith HISTORY FABSORD in file \n\t" + n},
        {"no LABSORD", [](ltspec &t) { t.history = {"FABSORD 124", "WINDOW 2"}; },
         "Cannot find header record beginning\n\twith HISTORY LABSORD in file \n\t" + n},
        {"LABSORD first", [](ltspec &t) { t.history = {"LABSORD 94", "FABSORD 124"}; },
         "Cannot find header record beginning\n\twith HISTORY LABSORD in file \n\t" + n},
        {"FABSORD unread", [](ltspec &t) { t.history = {"FABSORD x", "LABSORD 94"}; },
         "Cannot read starting diffraction\n\torder number from file \n\t" + n},
        {"LABSORD unread", [](ltspec &t) { t.history = {"FABSORD 124", "LABSORD"}; },
         "Cannot read ending diffraction\n\torder number from file \n\t" + n},
        {"25 columns",
         [](ltspec &t) {
             // Names and forms are parallel lists; both must shrink together so that column i
             // keeps its own form.
             t.columns.pop_back();
             t.forms.pop_back();
         },
         "The binary table in file\n\t" + n + "\n\thas 25 columns. It should have 26"},
        {"27 columns",
         [](ltspec &t) {
             // One column too many is refused as well, even with the required ones all present:
             // the count has to be exactly 26.
             t.columns.push_back("Extra");
             t.forms.push_back("1D");
         },
         "The binary table in file\n\t" + n + "\n\thas 27 columns. It should have 26"},
        {"no Pixel", [](ltspec &t) { t.columns[12] = "Pixels"; },
         "Cannot find column 'Pixel' in binary table in file\n\t" + n},
        {"no Y", [](ltspec &t) { t.columns[3] = "Ynum"; }, "Cannot find column 'Y' in binary table in file\n\t" + n},
        {"Select of text", [](ltspec &t) { t.forms[22] = "8A"; },
         "Cannot read column 'Select' in binary table in file\n\t" + n},
    };
    expect_failures(cases);
}

// Writes NAXIS2 of the line table (HDU 5) over the written one, so that the
// header claims rows the file never stored.
void claim_rows(const std::string &path, long rows)
{
    // The file is edited as plain bytes because the point is a header that disagrees with the
    // data, which a FITS library would not readily write.
    std::string bytes = read_file(path);
    int xtensions = 0;
    // Header cards are 80 bytes and FITS blocks 2880, which is 36 cards, so steps of 80 stay in
    // line with the cards even after passing over data.
    for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
        // The primary header begins with SIMPLE and each extension header with XTENSION, so the
        // fourth XTENSION opens HDU 5.
        if (bytes.compare(at, 8, "XTENSION") == 0)
            ++xtensions;
        // The padding and the equals sign are part of the comparison, so a longer keyword
        // beginning with NAXIS2 does not match.
        if (xtensions == 4 && bytes.compare(at, 9, "NAXIS2  =") == 0) {
            char card[81];
            // 8 characters of keyword, 2 of "= ", 20 of right-aligned number and 50 blanks make
            // exactly 80, with one byte of the buffer left for the terminator. The same length in
            // and out keeps all later bytes in place.
            std::snprintf(card, sizeof card, "%-8s= %20ld%50s", "NAXIS2", rows, "");
            bytes.replace(at, 80, card);
            write_file(path, bytes);
            return;
        }
    }
    // Reached only when the card was not found; without this the case would go on to test an
    // unchanged file.
    FAIL() << "no NAXIS2 in the line table of " << path;
}

// Sizes that a header card makes up: the arrays and the report would grow
// with them, though the file holds nothing for them.
TEST(LineTable, SizesTheFileDoesNotHold)
{
    ltspec wide;
    // Exactly LT_MAXORDERS orders, the largest range still accepted. The first case below has one
    // more, 0 to 10000, and is refused.
    wide.orders(1, 10000);
    linetab ts = read(wide);
    ASSERT_EQ(ts.norder, 10000);
    EXPECT_EQ(ts.o_id[9999], 10000);

    const std::string n = "t.fits";
    const std::string noend = "Cannot read ending diffraction\n\torder number from file \n\t" + n;
    // Ranges too wide are reported as an unreadable last order. From -2000000000 to 2000000000
    // there are 4000000001 orders, more than a 32-bit int can count, so the limit has to be tested
    // without the difference wrapping round.
    const struct {
        const char *what;
        std::function<void(ltspec &)> change;
        long rows; // NAXIS2 written over the table's; -1 keeps it
        std::string msg;
    } cases[] = {
        {"10001 orders", [](ltspec &t) { t.orders(0, 10000); }, -1, noend},
        {"orders across the ints", [](ltspec &t) { t.orders(-2000000000, 2000000000); }, -1, noend},
        {"rows of no bytes",
         [](ltspec &t) {
             // A repeat count of 0 gives a column no bytes in a row. The table can then claim
             // 300000000 rows and still agree with its data size, while one array of doubles for
             // them would take 2.4 GB. The reader must refuse at the first column, X.
             for (std::string &f : t.forms)
                 f = f == "1J" ? "0J" : "0D";
         },
         300000000, "Cannot read column 'X' in binary table in file\n\t" + n},
        {"rows of no bytes, no X",
         [](ltspec &t) {
             for (std::string &f : t.forms)
                 f = "0D";
             // With X renamed, the search for the column fails before its width matters, so the
             // message is "find" and not "read".
             t.columns[0] = "Xpos";
         },
         5, "Cannot find column 'X' in binary table in file\n\t" + n},
    };
    for (const auto &c : cases) {
        ltspec t;
        c.change(t);
        tempdir dir;
        lt_write(t, dir / n);
        // The claim goes in after lt_write, which writes the true row count; the order cannot be
        // turned round.
        if (c.rows >= 0)
            claim_rows(dir / n, c.rows);
        run_result r = vexolan(dir, {n});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, lt_fatal(c.msg)) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

// Two faults at once: the one the reading meets first is the one reported.
TEST(LineTable, FirstFaultReportedFirst)
{
    const std::string n = "t.fits";
    // Renames the column instead of removing it. The table keeps its 26 columns and so passes the
    // count check, which comes before any column is looked up.
    const auto drop_column = [](ltspec &t, const std::string &name) {
        for (std::string &c : t.columns)
            if (c == name)
                c += "_gone";
    };
    // Changes the stored form only; the name still matches, so the column is found and then fails
    // to read.
    const auto form = [](ltspec &t, const std::string &name, const std::string &f) {
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            if (t.columns[i] == name)
                t.forms[i] = f;
    };
    // Taken together the cases fix the reading order: HDU count, path, wavelength, OBJECT, BINX,
    // BINY, tolerance, degree, type of HDU 5, FABSORD, LABSORD, number of columns, then the
    // columns one at a time. Moving a check in the reader changes which message a doubly broken
    // file gives and fails here.
    const failcase cases[] = {
        {"9 HDUs, no path",
         [](ltspec &t) {
             t.nhdu = 9;
             t.drop("HIERARCH ESO INS PATH");
         },
         "Number of HDUs is 9 instead of 10 in file\n\t" + n},
        {"no path, no object",
         [](ltspec &t) {
             t.drop("HIERARCH ESO INS PATH");
             t.drop("OBJECT");
         },
         "Cannot read value of header card HIERARCH ESO INS PATH from file\n\t" + n},
        {"no blue wlen, object of the arc",
         [](ltspec &t) {
             t.drop("HIERARCH ESO INS GRAT1 WLEN");
             t.set("OBJECT", 's', "LAMP,WAVE");
         },
         "Cannot read value of header card HIERARCH ESO INS GRAT1 WLEN from file\n\t" + n + "."},
        // The blue arm never asks for the red card.
        {"no red wlen on the blue arm, object of the arc",
         [](ltspec &t) {
             t.drop("HIERARCH ESO INS GRAT2 WLEN");
             t.set("OBJECT", 's', "LAMP,WAVE");
         },
         "Do not understand value of header card OBJECT from file\n\t" + n},
        {"object of the arc, gap in the PARAM cards",
         [](ltspec &t) {
             // The missing PARAM1 name alone would stop the search for the tolerance; OBJECT is
             // judged earlier, so that fault stays unseen.
             t.set("OBJECT", 's', "LAMP,WAVE");
             t.drop("HIERARCH ESO PRO REC1 PARAM1 NAME");
         },
         "Do not understand value of header card OBJECT from file\n\t" + n},
        {"object of the arc, no binx",
         [](ltspec &t) {
             t.set("OBJECT", 's', "LAMP,WAVE");
             t.drop("HIERARCH ESO DET WIN1 BINX");
         },
         "Do not understand value of header card OBJECT from file\n\t" + n},
        {"no binx, no biny",
         [](ltspec &t) {
             // BINY is dropped first yet BINX is reported: the reader's order counts, not the
             // order of the edits.
             t.drop("HIERARCH ESO DET WIN1 BINY");
             t.drop("HIERARCH ESO DET WIN1 BINX");
         },
         "Cannot read value of header card HIERARCH ESO DET WIN1 BINX from FITS file\n\t" + n + "."},
        {"no biny, gap in the PARAM cards",
         [](ltspec &t) {
             t.drop("HIERARCH ESO DET WIN1 BINY");
             t.drop("HIERARCH ESO PRO REC1 PARAM1 NAME");
         },
         "Cannot read value of header card HIERARCH ESO DET WIN1 BINY from FITS file\n\t" + n + "."},
        {"no tolerance, no degree", [](ltspec &t) { t.params({{"kappa", "4"}}); },
         "Cannot find/read header card containing wavelength calibration\n\ttolerance in/from FITS file\n\t" + n +
             "."},
        {"tolerance not a number, no degree", [](ltspec &t) { t.params({{"kappa", "4"}, {"tolerance", "abc"}}); },
         "Cannot read value of header card HIERARCH ESO PRO REC1 PARAM2\n\tfrom FITS file\n\t" + n + "."},
        {"degree not a number, image at HDU 5",
         [](ltspec &t) {
             // Both parameters are read from the primary header before the reader moves on to HDU
             // 5, so the bad degree hides the wrong extension type.
             t.params({{"degree", "six"}, {"tolerance", "0.065"}});
             t.hdu5 = IMAGE_HDU;
         },
         "Cannot read value of header card HIERARCH ESO PRO REC1 PARAM1\n\tfrom FITS file\n\t" + n + "."},
        {"no degree, image at HDU 5",
         [](ltspec &t) {
             t.params({{"tolerance", "0.065"}});
             t.hdu5 = IMAGE_HDU;
         },
         "Cannot find/read header card containing wavelength calibration\n\tpolynomial degree in/from FITS "
         "file\n\t" +
             n + "."},
        {"no FABSORD, 25 columns",
         [](ltspec &t) {
             // The HISTORY records are searched before the columns are counted, so the short table
             // is not noticed.
             t.history = {"TRACEID 0", "LABSORD 121"};
             t.columns.pop_back();
             t.forms.pop_back();
         },
         "Cannot find header record beginning\n\twith HISTORY FABSORD in file \n\t" + n},
        {"FABSORD unread, no LABSORD", [](ltspec &t) { t.history = {"FABSORD x"}; },
         "Cannot read starting diffraction\n\torder number from file \n\t" + n},
        {"no LABSORD, 25 columns",
         [](ltspec &t) {
             t.history = {"FABSORD 124"};
             t.columns.pop_back();
             t.forms.pop_back();
         },
         "Cannot find header record beginning\n\twith HISTORY LABSORD in file \n\t" + n},
        {"LABSORD unread, 27 columns",
         [](ltspec &t) {
             // Finding LABSORD is not enough: its number is also read before the column count is
             // looked at.
             t.history = {"FABSORD 124", "LABSORD y"};
             t.columns.push_back("Extra");
             t.forms.push_back("1D");
         },
         "Cannot read ending diffraction\n\torder number from file \n\t" + n},
        {"27 columns, no Pixel",
         [&](ltspec &t) {
             // The count check comes first, so the missing name is not reached.
             t.columns.push_back("Extra");
             t.forms.push_back("1D");
             drop_column(t, "Pixel");
         },
         "The binary table in file\n\t" + n + "\n\thas 27 columns. It should have 26"},
        {"no X, no NLinSol",
         [&](ltspec &t) {
             // X is the first column read and NLinSol comes after it, whichever was renamed first.
             drop_column(t, "NLinSol");
             drop_column(t, "X");
         },
         "Cannot find column 'X' in binary table in file\n\t" + n},
        {"no Pixel, no Y",
         [&](ltspec &t) {
             drop_column(t, "Y");
             drop_column(t, "Pixel");
         },
         "Cannot find column 'Pixel' in binary table in file\n\t" + n},
        // Ident is read before WaveC, though the record holds WaveC first.
        {"no WaveC, no Ident",
         [&](ltspec &t) {
             drop_column(t, "WaveC");
             drop_column(t, "Ident");
         },
         "Cannot find column 'Ident' in binary table in file\n\t" + n},
        // Each column is found and read before the next is looked for.
        {"Pixel of text, no Y",
         [&](ltspec &t) {
             // If the reader looked up all columns first and read them afterwards, the missing Y
             // would be reported here instead.
             form(t, "Pixel", "8A");
             drop_column(t, "Y");
         },
         "Cannot read column 'Pixel' in binary table in file\n\t" + n},
        {"Select of text, no NLinSol",
         [&](ltspec &t) {
             form(t, "Select", "8A");
             drop_column(t, "NLinSol");
         },
         "Cannot read column 'Select' in binary table in file\n\t" + n},
    };
    expect_failures(cases);
}

// The text starts with SIMPLE, like a real primary header, but is no valid card. The file exists,
// so the failure comes from opening it as FITS and is reported with a message of its own.
TEST(LineTable, NotAFitsFile)
{
    tempdir dir;
    write_file(dir / "x.fits", "SIMPLE? no, a text file\n");
    run_result r = vexolan(dir, {"x.fits"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, lt_fatal("Cannot open input FITS file x.fits"));
}

}  // namespace
