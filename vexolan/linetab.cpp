/*
 * Loads a wavelength calibration's line table from a FITS file into a linetab. Arm, chip, binning
 * and fit parameters come from the primary header; the order range and the line columns come from
 * the binary table's HDU, so the move between the two splits the reading into halves that cannot
 * be swapped. Sizes are read and checked before the arrays that depend on them are allocated.
 * Failures go to errormsg, and the code after such a call relies on its not returning.
 */
#include "linetab.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fitsowner.h"
#include "messages.h"

namespace {

// The binary table with the lines is the fifth HDU, four moves on.
const int LT_EXT = 4;
// A number and " NAME" or " VALUE" are appended, as in "HIERARCH ESO PRO REC1 PARAM3 NAME".
const char PARAM_PREFIX[] = "HIERARCH ESO PRO REC1 PARAM";

// Each call starts with a fresh status, because CFITSIO functions do nothing when handed an
// earlier error. A missing card and a value that cannot be converted both give false, and the
// caller decides whether that is fatal.
bool readkey(fitsfile *f, int type, const char *card, void *value)
{
    int status = 0;
    return ffgky(f, type, card, value, nullptr, &status) == 0;
}

void open_table(const char *name, fitsowner *fits)
{
    int status = 0;
    if (fits_open_file(&fits->fptr, name, READONLY, &status)) {
        // The owner must not keep a handle from an open that failed.
        fits->fptr = nullptr;
        errormsg("Cannot open input FITS file %s", name);
    }
}

// Demands the exact HDU count, so a file of another layout is refused before any card of it is
// interpreted.
void check_hducount(fitsowner *fits, const char *name)
{
    int status = 0, nhdu = 0;
    if (ffthdu(fits->fptr, &nhdu, &status)) {
        fits->close();
        errormsg("Cannot find number of HDUs in file %s", name);
    }
    if (nhdu != LT_NHDU) {
        fits->close();
        errormsg("Number of HDUs is %d instead of %d in file\n\t%s", nhdu, LT_NHDU, name);
    }
}

// Sets the central wavelength from the grating card that belongs to the arm: GRAT2 for red, GRAT1
// otherwise.
void read_arm(fitsowner *fits, const char *name, linetab *ts)
{
    char path[FLEN_VALUE] = "";
    const char *card = "HIERARCH ESO INS PATH";
    if (!readkey(fits->fptr, TSTRING, card, path)) {
        fits->close();
        errormsg("Cannot read value of header card %s from file\n\t%s", card, name);
    }
    // Only all-capital or all-small spellings count as red; any other path is taken as blue
    // without an error.
    const bool red = std::strstr(path, "RED") || std::strstr(path, "red");
    card = red ? "HIERARCH ESO INS GRAT2 WLEN" : "HIERARCH ESO INS GRAT1 WLEN";
    if (!readkey(fits->fptr, TDOUBLE, card, &ts->cwl)) {
        fits->close();
        errormsg("Cannot read value of header card %s from file\n\t%s.", card, name);
    }
}

// The first chip name found in a card's value decides.
const struct {
    const char *word;
    int chip;
} CHIPWORDS[] = {{"BLUE", 0}, {"blue", 0}, {"REDL", 1}, {"redl", 1}, {"REDU", 2}, {"redu", 2}};

// Gives 0 for blue, 1 for redl, 2 for redu and -1 for none. The order of CHIPWORDS decides, not
// the position in the value: a text holding both "REDL" and "BLUE" gives 0. "LINE_TABLE_REDL"
// gives 1 and "LAMP,WAVE" gives -1.
int chip_named(const char *value)
{
    for (const auto &cw : CHIPWORDS)
        if (std::strstr(value, cw.word))
            return cw.chip;
    return -1;
}

// OBJECT decides when it names a chip. Today's pipeline copies the arc
// frame's OBJECT ("LAMP,WAVE") into the table, but its product category
// ("LINE_TABLE_REDL") still names the chip.
void read_chip(fitsowner *fits, const char *name, linetab *ts)
{
    char object[FLEN_VALUE] = "";
    // OBJECT has to be present even when the category alone would name the chip.
    if (!readkey(fits->fptr, TSTRING, "OBJECT", object)) {
        fits->close();
        errormsg("Cannot read value of header card %s from file\n\t%s", "OBJECT", name);
    }
    ts->chip = chip_named(object);
    char catg[FLEN_VALUE] = "";
    // A missing category card is no error of its own: chip stays -1 and the check below reports
    // OBJECT.
    if (ts->chip < 0 && readkey(fits->fptr, TSTRING, "HIERARCH ESO PRO CATG", catg))
        ts->chip = chip_named(catg);
    if (ts->chip < 0) {
        fits->close();
        errormsg("Do not understand value of header card %s from file\n\t%s", "OBJECT", name);
    }
}

// Both factors are required; there is no default of 1 for an absent card.
void read_binning(fitsowner *fits, const char *name, linetab *ts)
{
    const struct {
        const char *card;
        int *value;
    } cards[] = {{"HIERARCH ESO DET WIN1 BINX", &ts->binx}, {"HIERARCH ESO DET WIN1 BINY", &ts->biny}};
    for (const auto &c : cards)
        if (!readkey(fits->fptr, TINT, c.card, c.value)) {
            fits->close();
            errormsg("Cannot read value of header card %s from FITS file\n\t%s.", c.card, name);
        }
}

// Number n of the first PARAMn NAME card whose lower-cased value begins with
// word; 0 when a NAME card is missing before that.
int find_param(fitsfile *f, const char *word)
{
    for (int n = 1; n < INT_MAX; ++n) {
        char card[FLEN_KEYWORD + 32], value[FLEN_VALUE] = "";
        std::snprintf(card, sizeof card, "%s%d%s", PARAM_PREFIX, n, " NAME");
        if (!readkey(f, TSTRING, card, value))
            return 0;
        strlower(value);
        // Only the length of word is compared, so a longer name with the same beginning matches
        // too, and the lowest number wins.
        if (std::strncmp(value, word, std::strlen(word)) == 0)
            return n;
    }
    return 0;
}

// Reads the VALUE card that shares its number with a NAME card found by find_param. The caller
// must pass a type that fits the variable behind value: TDOUBLE for a double, TINT for an int.
void read_paramvalue(fitsowner *fits, const char *name, int n, int type, void *value)
{
    char card[FLEN_KEYWORD + 32];
    std::snprintf(card, sizeof card, "%s%d%s", PARAM_PREFIX, n, " VALUE");
    if (!readkey(fits->fptr, type, card, value)) {
        fits->close();
        errormsg("Cannot read value of header card HIERARCH ESO PRO REC1 PARAM%d\n\tfrom FITS file\n\t%s.", n,
                 name);
    }
}

// Each parameter is looked up from number 1 again, so tolerance and degree may stand in either
// order in the header.
void read_solution(fitsowner *fits, const char *name, linetab *ts)
{
    int n = find_param(fits->fptr, "tolerance");
    if (!n) {
        fits->close();
        errormsg("Cannot find/read header card containing wavelength calibration\n\ttolerance in/from FITS "
                 "file\n\t%s.",
                 name);
    }
    read_paramvalue(fits, name, n, TDOUBLE, &ts->ptol);
    n = find_param(fits->fptr, "degree");
    if (!n) {
        fits->close();
        errormsg("Cannot find/read header card containing wavelength calibration\n\tpolynomial degree in/from "
                 "FITS file\n\t%s.",
                 name);
    }
    read_paramvalue(fits, name, n, TINT, &ts->deg);
}

// The move is relative, so it is right only while the primary HDU is current. Afterwards card
// reads see the table's header, which is why everything wanted from the primary must have been
// read by now.
void move_to_table(fitsowner *fits, const char *name)
{
    int status = 0, type = 0;
    if (ffmrhd(fits->fptr, LT_EXT, &type, &status)) {
        fits->close();
        errormsg("Cannot move to extension %d (HDU %d) in FITS file\n\t%s.", LT_EXT, LT_EXT + 1, name);
    }
    // Moving to an image extension would succeed as well, so the type needs its own check.
    if (type != BINARY_TBL) {
        fits->close();
        errormsg("Extension %d (HDU %d) not a binary table in file\n\t%s", LT_EXT, LT_EXT + 1, name);
    }
}

// Next HISTORY record from the current header position that begins with
// start (15 characters); false when none is left.
bool next_history(fitsfile *f, const char *start, char *card)
{
    char inc[81] = "HISTORY";
    char *incl[] = {inc};
    int status = 0;
    // The search goes on from the header position the previous read left, so repeated calls walk
    // forward through the HISTORY records and do not find earlier ones again.
    while (ffgnxk(f, incl, 1, nullptr, 0, card, &status) == 0)
        if (std::strncmp(card, start, 15) == 0)
            return true;
    return false;
}

// The int after the two words of the first record beginning with start;
// false when the record holds no such int.
bool history_order(fitsfile *f, const char *name, const char *start, int *order)
{
    char card[FLEN_CARD] = "";
    if (!next_history(f, start, card))
        errormsg("Cannot find header record beginning\n\twith %s in file \n\t%s", start, name);
    char w1[FLEN_CARD], w2[FLEN_CARD];
    // From "HISTORY FABSORD 120" the two words are skipped and order becomes 120. The width of 80
    // leaves room for the closing null in a card buffer.
    return std::sscanf(card, "%80s %80s %d", w1, w2, order) == 3;
}

void read_orders(fitsowner *fits, const char *name, linetab *ts)
{
    if (!history_order(fits->fptr, name, "HISTORY FABSORD", &ts->sord))
        errormsg("Cannot read starting diffraction\n\torder number from file \n\t%s", name);
    // LABSORD is searched for after FABSORD only. A span of more orders than
    // any echelle has cannot be a real order range, and would have the
    // arrays and the report grow with a number that a header card makes up.
    const bool ended = history_order(fits->fptr, name, "HISTORY LABSORD", &ts->eord);
    // Counts both ends, so orders 120 to 96 span 25. The subtraction is done in long long because
    // two extreme int values from the header would overflow an int.
    const long long span = std::llabs(static_cast<long long>(ts->sord) - ts->eord) + 1;
    if (!ended || span > LT_MAXORDERS)
        errormsg("Cannot read ending diffraction\n\torder number from file \n\t%s", name);
    ts->norder = static_cast<int>(span);
    // The table may run up or down in order number; 120 to 96 gives -1, and a single order gives
    // 1.
    ts->dord = ts->sord > ts->eord ? -1 : 1;
}

// The member name serves only the error message; any array the pointer held before is released by
// the reset.
void alloc_double(darr *a, const char *member, int n)
{
    a->reset(darray(static_cast<std::uint64_t>(n)));
    if (!*a)
        errormsg("Cannot allocate memory for ts.%s array of length %d", member, n);
}

void alloc_int(iarr *a, const char *member, int n)
{
    a->reset(iarray(static_cast<std::uint64_t>(n)));
    if (!*a)
        errormsg("Cannot allocate memory for ts.%s array of length %d", member, n);
}

// Needs norder, sord and dord from read_orders. Only o_id is given its values here: with sord 120
// and dord -1 it holds 120, 119, 118 and so on to the last order.
void alloc_orders(linetab *ts)
{
    alloc_double(&ts->o_rms, "o_rms", ts->norder);
    alloc_int(&ts->o_id, "o_id", ts->norder);
    alloc_int(&ts->o_n, "o_n", ts->norder);
    alloc_int(&ts->o_np, "o_np", ts->norder);
    for (int i = 0; i < ts->norder; ++i)
        ts->o_id[i] = ts->sord + ts->dord * i;
}

void table_size(fitsfile *f, const char *name, linetab *ts)
{
    int status = 0, ncol = 0;
    if (ffgncl(f, &ncol, &status))
        errormsg("Cannot read number of columns %s in FITS file\n\t%s", "TFIELDS", name);
    // Another number of columns means another table layout, even if the wanted names were all
    // there.
    if (ncol != LT_NCOL)
        errormsg("The binary table in file\n\t%s\n\thas %d columns. It should have %d", name, ncol, LT_NCOL);
    long nrows = 0;
    // More rows than an int counts is as unreadable as a broken NAXIS2.
    if (ffgnrw(f, &nrows, &status) || nrows > INT_MAX)
        errormsg("Cannot read number of rows %s in FITS file\n\t%s", "NAXIS2", name);
    // The check above makes this narrowing from long lossless at the upper end.
    ts->nlines = static_cast<int>(nrows);
}

// Rows of no bytes cost the file nothing, however many NAXIS2 claims, and no
// column can be read from them: the arrays for them are not allocated, and
// the run ends as reading the first column would end it.
void check_rowbytes(fitsfile *f, const char *name, const linetab &ts)
{
    int status = 0, colnum = 0;
    long rowlen = 0;
    // An empty table passes whatever its row length. With rows present, NAXIS1 must be readable
    // and positive.
    if (ts.nlines == 0 || (ffgkyj(f, "NAXIS1", &rowlen, nullptr, &status) == 0 && rowlen > 0))
        return;
    char templ[] = "X";
    // X is the first column read_columns asks for, so the message here is the one that reading
    // would have given: column missing, or column unreadable.
    if (ffgcno(f, CASEINSEN, templ, &colnum, &status))
        errormsg("Cannot find column '%s' in binary table in file\n\t%s", "X", name);
    errormsg("Cannot read column '%s' in binary table in file\n\t%s", "X", name);
}

// Gives every per-line array nlines elements, so one index addresses the same line in all of them.
// It must run before read_columns, which takes the raw pointers.
void alloc_rows(linetab *ts)
{
    const struct {
        darr *a;
        const char *member;
    } dbl[] = {{&ts->x, "x"},     {&ts->h, "h"},     {&ts->c, "c"},     {&ts->s, "s"},    {&ts->w, "w"},
               {&ts->dis, "dis"}, {&ts->wlf, "wlf"}, {&ts->wlc, "wlc"}, {&ts->res, "res"}};
    for (const auto &d : dbl)
        alloc_double(d.a, d.member, ts->nlines);
    const struct {
        iarr *a;
        const char *member;
    } ints[] = {{&ts->ora, "ora"}, {&ts->orr, "orr"}, {&ts->sts, "sts"}, {&ts->stp, "stp"}};
    for (const auto &i : ints)
        alloc_int(i.a, i.member, ts->nlines);
}

// Fills dest with the first nlines rows of the column, found by name without regard to case. dest
// must have room for nlines elements of the given type.
void read_column(fitsfile *f, const char *name, const char *col, int type, void *dest, int nlines)
{
    int status = 0, colnum = 0, anynul = 0;
    // The column search takes a writable template, so the name is copied.
    char templ[FLEN_VALUE];
    std::snprintf(templ, sizeof templ, "%s", col);
    if (ffgcno(f, CASEINSEN, templ, &colnum, &status))
        errormsg("Cannot find column '%s' in binary table in file\n\t%s", col, name);
    double dnul = 0.0;
    int inul = 0;
    // CFITSIO reads the null value through a pointer of the column's type, hence one variable for
    // each. A null value of zero turns its check for undefined elements off, and anynul is not
    // looked at.
    void *nul = type == TDOUBLE ? static_cast<void *>(&dnul) : static_cast<void *>(&inul);
    if (ffgcv(f, type, colnum, 1, 1, nlines, nul, dest, &anynul, &status))
        errormsg("Cannot read column '%s' in binary table in file\n\t%s", col, name);
}

void read_columns(fitsfile *f, const char *name, linetab *ts)
{
    // Column and member names do not always correspond: "Ident" goes to wlc and "WaveC" to wlf,
    // and "Y" goes to orr. The type beside each name must match the element type of its array,
    // since dest is untyped. The member res has no column and is not filled here.
    const struct {
        const char *col;
        int type;
        void *dest;
    } cols[] = {
        {"X", TDOUBLE, ts->x.get()},       {"Peak", TDOUBLE, ts->h.get()},  {"Background", TDOUBLE, ts->c.get()},
        {"Slope", TDOUBLE, ts->s.get()},   {"Xwidth", TDOUBLE, ts->w.get()}, {"Pixel", TDOUBLE, ts->dis.get()},
        {"Ident", TDOUBLE, ts->wlc.get()}, {"WaveC", TDOUBLE, ts->wlf.get()}, {"AbsOrder", TINT, ts->ora.get()},
        {"Y", TINT, ts->orr.get()},        {"Select", TINT, ts->sts.get()}, {"NLinSol", TINT, ts->stp.get()},
    };
    for (const auto &c : cols)
        read_column(f, name, c.col, c.type, c.dest, ts->nlines);
}

}  // namespace

// Fills ts or ends in errormsg. The order of the steps matters: the chip, binning and solution
// cards are read before the move, the orders before the arrays sized by them, and the row length
// is checked before row arrays are allocated.
void UVES_rlinetab(const char *name, linetab *ts)
{
    fitsowner fits;
    open_table(name, &fits);
    check_hducount(&fits, name);
    read_arm(&fits, name, ts);
    read_chip(&fits, name, ts);
    read_binning(&fits, name, ts);
    read_solution(&fits, name, ts);
    move_to_table(&fits, name);
    read_orders(&fits, name, ts);
    alloc_orders(ts);
    table_size(fits.fptr, name, ts);
    check_rowbytes(fits.fptr, name, *ts);
    alloc_rows(ts);
    read_columns(fits.fptr, name, ts);
    fits.close();
}

// Releases all arrays that alloc_orders and alloc_rows set up. The counts nlines and norder keep
// their values, so they must not be used as array sizes afterwards. A new array member has to be
// added here as well as where it is allocated.
void UVES_freelinetab(linetab *ts)
{
    for (darr *a : {&ts->x, &ts->h, &ts->c, &ts->s, &ts->w, &ts->dis, &ts->wlf, &ts->wlc, &ts->res, &ts->o_rms})
        a->reset();
    for (iarr *a : {&ts->ora, &ts->orr, &ts->sts, &ts->stp, &ts->o_id, &ts->o_n, &ts->o_np})
        a->reset();
}
