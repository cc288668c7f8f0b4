/*
 * Builds FITS files with a line table from an in-memory description and runs Vexolan on them. An
 * ltspec starts out complete, tests then alter its cards, history, columns or rows, and nothing
 * reaches the disk until lt_write. That function creates the HDUs strictly in sequence, because
 * CFITSIO writes keywords and data to the current HDU, which is the one created last. vexolan_on
 * joins the two halves: it writes the file into the test's directory and starts the program there.
 */
#include "testtable.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstdlib>

ltrow lt_line(int y, double res, double pix, int nlinsol, int select)
{
    ltrow r;
    r.y = y;
    r.select = select;
    r.nlinsol = nlinsol;
    r.ident = LT_WLC;
    // At LT_WLC a shift of 1 m/s is 1e-5 Angstrom, so res 10 becomes d = 1e-4.
    const double d = res * 1e-5;
    r.wavec = LT_WLC + d;
    // Chosen so that d divided by pixel gives back pix: 1e-4 / 0.005 = 0.02, and 1e-4 / 0.02 =
    // 0.005. fabs keeps the scale positive for a negative res, and a zero d takes a fixed value
    // because it would otherwise make the scale 0.
    r.pixel = d != 0.0 ? std::fabs(d) / pix : 0.03;
    r.absorder = 0;
    return r;
}

static const char *const COLUMNS[] = {
    "X",     "dX",       "Xwidth",   "Y",        "Peak",     "Background",       "Slope",
    "Order", "AbsOrder", "Ynew",     "WaveC",    "dLambdaC", "Pixel",            "Residual",
    "Residual_pix",      "Lambda_candidate",     "dLambda_candidate",            "dLambda_cat_sq",
    "dLambda_nn_sq",     "Ident",    "dIdent",   "NLinSol",  "Select",           "deltaX",
    "deltaLambda",       "Resol"};

ltspec::ltspec()
{
    cards = {
        {"OBJECT", 's', "LINE_TABLE_BLUE"},
        {"HIERARCH ESO INS PATH", 's', "BLUE"},
        {"HIERARCH ESO INS GRAT1 WLEN", 'd', "437."},
        {"HIERARCH ESO INS GRAT2 WLEN", 'd', "564."},
        {"HIERARCH ESO DET WIN1 BINX", 'i', "1"},
        {"HIERARCH ESO DET WIN1 BINY", 'i', "1"},
    };
    // Has to follow the assignment to cards, which would wipe out the parameter cards added here.
    params({{"debug", "true"}, {"degree", "6"}, {"tolerance", "0.065"}, {"kappa", "4"}});
    history = {"TRACEID 0", "OFFSET 0.000000", "WINDOW 2", "FABSORD 124", "LABSORD 121"};
    for (const char *c : COLUMNS) {
        columns.push_back(c);
        const std::string n = c;
        // forms runs parallel to columns and write_linetable indexes both with the same i, so a
        // test that adds or removes a column must do the same here.
        forms.push_back(n == "Y" || n == "Order" || n == "NLinSol" || n == "Select" ? "1J" : "1D");
    }
}

void ltspec::set(const std::string &name, char kind, const std::string &value)
{
    for (ltcard &c : cards)
        if (c.name == name) {
            // The first card of that name is changed in place and keeps its position in the
            // header; a new name goes to the end.
            c.kind = kind;
            c.value = value;
            return;
        }
    cards.push_back({name, kind, value});
}

void ltspec::drop(const std::string &name)
{
    std::erase_if(cards, [&](const ltcard &c) { return c.name == name; });
}

void ltspec::params(const std::vector<std::pair<std::string, std::string>> &nv)
{
    std::erase_if(cards, [](const ltcard &c) { return c.name.starts_with("HIERARCH ESO PRO REC1 PARAM"); });
    int n = 1;
    for (const auto &[name, value] : nv) {
        const std::string p = "HIERARCH ESO PRO REC1 PARAM" + std::to_string(n++);
        cards.push_back({p + " NAME", 's', name});
        // Values are string cards even when they look like numbers: the default degree is written
        // as the text 6 under PARAM2 VALUE.
        cards.push_back({p + " VALUE", 's', value});
    }
}

void ltspec::orders(int first, int last)
{
    std::erase_if(history, [](const std::string &h) { return h.starts_with("FABSORD") || h.starts_with("LABSORD"); });
    history.push_back("FABSORD " + std::to_string(first));
    history.push_back("LABSORD " + std::to_string(last));
}

namespace {

void check(int status, const char *what)
{
    // A file that could not be built would make later results meaningless, so the whole test
    // program stops. CFITSIO calls do nothing once status is set, which lets several calls share
    // one check.
    if (status) {
        char text[FLEN_STATUS];
        ffgerr(status, text);
        ADD_FAILURE() << "fixture: " << what << ": " << text;
        std::abort();
    }
}

void write_cards(fitsfile *f, const std::vector<ltcard> &cards)
{
    int status = 0;
    for (const ltcard &c : cards) {
        char *name = const_cast<char *>(c.name.c_str());
        // The text in value is converted according to kind, and a kind other than s, d or u is
        // written as an integer. For d, the -15 asks for 15 significant digits instead of a fixed
        // number of decimals.
        if (c.kind == 's')
            ffpkys(f, name, c.value.c_str(), nullptr, &status);
        else if (c.kind == 'd')
            ffpkyd(f, name, std::strtod(c.value.c_str(), nullptr), -15, nullptr, &status);
        else if (c.kind == 'u')
            ffpkyu(f, name, nullptr, &status);
        else
            ffpkyj(f, name, std::strtol(c.value.c_str(), nullptr, 10), nullptr, &status);
        check(status, c.name.c_str());
    }
}

// The columns the reader takes, matched as it matches them: case aside.
double column_value(const ltrow &r, const std::string &name, std::size_t i)
{
    const struct {
        const char *name;
        double value;
    } known[] = {{"Y", static_cast<double>(r.y)},
                 {"Select", static_cast<double>(r.select)},
                 {"NLinSol", static_cast<double>(r.nlinsol)},
                 {"Ident", r.ident},
                 {"WaveC", r.wavec},
                 {"Pixel", r.pixel},
                 {"AbsOrder", r.absorder}};
    for (const auto &k : known)
        if (strcasecmp(name.c_str(), k.name) == 0)
            return k.value;
    // The unused columns get distinct values, to catch a mix-up of columns.
    return 1000.0 + static_cast<double>(i);
}

void write_linetable(fitsfile *f, const ltspec &spec)
{
    int status = 0;
    const int ncol = static_cast<int>(spec.columns.size());
    std::vector<char *> ttype, tform;
    for (int i = 0; i < ncol; ++i) {
        ttype.push_back(const_cast<char *>(spec.columns[i].c_str()));
        tform.push_back(const_cast<char *>(spec.forms[i].c_str()));
    }
    // Created with 0 rows; the table grows when the first column is written. It is now the current
    // HDU, so the HISTORY records below land in its header.
    ffcrtb(f, BINARY_TBL, 0, ncol, ttype.data(), tform.data(), nullptr, "LINE_T0_W2_X4", &status);
    check(status, "line table");
    for (const std::string &h : spec.history)
        ffphis(f, h.c_str(), &status);
    check(status, "history");
    const long n = static_cast<long>(spec.rows.size());
    for (int i = 0; i < ncol; ++i) {
        // A text column cannot take the doubles written below, so it stays unfilled, and a spec
        // without rows has nothing to write.
        if (spec.forms[i].find('A') != std::string::npos || n == 0)
            continue;
        std::vector<double> v;
        for (std::size_t k = 0; k < spec.rows.size(); ++k)
            v.push_back(column_value(spec.rows[k], spec.columns[i], k));
        // CFITSIO counts columns, rows and elements from 1, hence i + 1.
        ffpcl(f, TDOUBLE, i + 1, 1, 1, n, v.data(), &status);
        check(status, spec.columns[i].c_str());
    }
}

void write_other(fitsfile *f, int hdutype)
{
    int status = 0;
    if (hdutype == IMAGE_HDU) {
        long axes[2] = {4, 3};
        ffcrim(f, SHORT_IMG, 2, axes, &status);
    } else {
        char *ttype[] = {const_cast<char *>("A")};
        // ASCII tables need a Fortran-style format with a width, which binary tables do not
        // accept.
        char *tform[] = {const_cast<char *>(hdutype == ASCII_TBL ? "F8.3" : "1D")};
        ffcrtb(f, hdutype, 0, 1, ttype, tform, nullptr, nullptr, &status);
    }
    check(status, "extension");
}

}  // namespace

void lt_write(const ltspec &spec, const std::string &path)
{
    fitsfile *f = nullptr;
    int status = 0;
    // The leading exclamation mark makes CFITSIO replace an existing file instead of failing.
    ffinit(&f, ("!" + path).c_str(), &status);
    check(status, path.c_str());
    ffcrim(f, SHORT_IMG, 0, nullptr, &status);
    check(status, "primary");
    // The cards must be written before any extension is created, while the primary HDU is still
    // current.
    write_cards(f, spec.cards);
    for (int h = 2; h <= spec.nhdu; ++h) {
        // The primary is HDU 1, so h is the HDU number itself. With nhdu below 5 the file has no
        // line table at all.
        if (h == 5 && spec.hdu5 == BINARY_TBL)
            write_linetable(f, spec);
        else
            write_other(f, h == 5 ? spec.hdu5 : BINARY_TBL);
    }
    ffclos(f, &status);
    check(status, "close");
}

run_result vexolan(const tempdir &dir, std::vector<std::string> args)
{
    run_spec s;
    s.program = built_program("Vexolan");
    s.argv0 = "Vexolan";
    s.args = std::move(args);
    s.cwd = dir.path;
    return run_program(s);
}

run_result vexolan_on(const tempdir &dir, const ltspec &spec, std::vector<std::string> args, const std::string &name)
{
    lt_write(spec, dir / name);
    // The bare name is enough because the program runs with dir as its working directory; it goes
    // after the options.
    args.push_back(name);
    return vexolan(dir, std::move(args));
}

// Both expected texts open with the bell character and end in a newline, so msg is passed without
// either.
std::string lt_fatal(const std::string &msg) { return "\aVexolan: FATAL ERROR: " + msg + "\n"; }
std::string lt_error(const std::string &msg) { return "\aVexolan: ERROR: " + msg + "\n"; }
