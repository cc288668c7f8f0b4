// Reduction scripts and Makefiles: the object-level files, the two scripts of
// each science exposure, and the line tables from which their bodies are made.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "Pandrel.h"
#include "outfile.h"

int UVES_wredscr(const UVES_scihead *sci, int nsci, int redstd, const std::string &tharfile,
                 const std::string &atmofile, const std::string &flstfile);

// The values every script line is made of, for one science exposure.
struct UVES_redvals {
    std::string directory;   // the object directory: the record's type
    std::string shdirectory; // the same, as one literal shell word (UVES_shquote)
    std::string setting;
    std::string number; // "%2.2d" of seqno
    std::string infix;  // "_%s_%s_" of setting and number
    std::string stem;   // "%s_%s" of setting and number
    std::string slit;
    std::string binning; // "%dx%d" of BINY and BINX
    std::string standard; // only when standard stars were chosen
    bool blue = false;
    bool stdon = false; // standards asked for and found
    double tolerance = 0;
    double divisor = 0;
    double wav1tol = 0;
    double wav2tol = 0;
    int lnbordi = 0;
    int unbordi = 0;
    int degree = 0;
    int minlines = 0;
    int maxlines = 0;
    int ldegree = 0;
    int udegree = 0;
};

// Naming values of one record; fatal when a name does not fit its field or
// cannot be written into a script.
UVES_redvals UVES_rednames(const UVES_scihead &sci, int redstd);

// Derived values from the central wavelength w and BINY.
void UVES_redderive(UVES_redvals &v, double w, int biny);

// value as one literal word for a POSIX shell: unchanged when made only of
// letters, digits and ".", "_", "+", "-", else single-quoted.
std::string UVES_shquote(const std::string &value);
// The same for a Makefile recipe line, where make expands '$' first.
std::string UVES_makequote(const std::string &value);

// One line of a script body: a printf format, the values its conversions
// take in order, and when the line is written.
enum class rv : unsigned char {
    none,
    // texts
    directory, shdirectory, setting, infix, stem, slit, binning, standard, letter, tag,
    letter_l, letter_u, progname,
    // ints
    lnbordi, unbordi, degree, ldegree, udegree, minlines, maxlines, zero,
    // doubles
    tolerance, wav1tol, wav2tol,
};
// kept: only where the CPL clean-up would catch the renamed products; the
// CPL writer decides those rows itself, UVES_wrow never writes them.
enum class when : unsigned char { always, stdon, kept };

struct script_row {
    const char *fmt;
    std::array<rv, 6> args;
    when cond;
};

// Letter and tag of the chip a line is written for.
struct script_chip {
    const char *letter;
    const char *tag;
};
constexpr script_chip CHIP_BLUE{"b", "_"};
constexpr script_chip CHIP_LOWER{"l", "L"};
constexpr script_chip CHIP_UPPER{"u", "U"};

// The only conversions the tables use.
enum class conv : unsigned char { bad, text, integer, real };

constexpr conv rv_kind(rv a)
{
    if (a == rv::none)
        return conv::bad;
    if (a <= rv::progname)
        return conv::text;
    if (a <= rv::zero)
        return conv::integer;
    return conv::real;
}

// Length of the conversion at fmt[i] ('%'), its kind in *k; 0 when unknown.
constexpr std::size_t conv_at(const char *fmt, std::size_t i, conv *k)
{
    const char *forms[] = {"%s", "%d", "%5.3lf"};
    const conv kinds[] = {conv::text, conv::integer, conv::real};
    for (int s = 0; s < 3; ++s) {
        std::size_t n = 0;
        while (forms[s][n] && fmt[i + n] == forms[s][n])
            ++n;
        if (!forms[s][n]) {
            *k = kinds[s];
            return n;
        }
    }
    *k = conv::bad;
    return 0;
}

// A row whose conversions and values agree one for one, for static_assert.
constexpr bool row_ok(const script_row &row)
{
    std::size_t a = 0;
    for (std::size_t i = 0; row.fmt[i]; ++i) {
        if (row.fmt[i] != '%')
            continue;
        conv k = conv::bad;
        const std::size_t n = conv_at(row.fmt, i, &k);
        if (!n || a == row.args.size() || rv_kind(row.args[a]) != k)
            return false;
        ++a;
        i += n - 1;
    }
    for (; a < row.args.size(); ++a)
        if (row.args[a] != rv::none)
            return false;
    return true;
}

template <std::size_t N> constexpr bool rows_ok(const script_row (&rows)[N])
{
    for (const script_row &r : rows)
        if (!row_ok(r))
            return false;
    return true;
}

// The text of one row, whatever its condition.
std::string UVES_rowtext(const script_row &row, const UVES_redvals &v, const script_chip &chip);
// Writes the row when its condition holds.
void UVES_wrow(outfile &out, const script_row &row, const UVES_redvals &v, const script_chip &chip);
