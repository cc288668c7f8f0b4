/*
 * Writes the body of a MIDAS reduction script by walking constant tables of lines, handing each
 * line to UVES_wrow with the exposure's values and a chip. A blue exposure prints the blue table
 * from top to bottom for its one chip. A red exposure follows a list of steps instead, which
 * either reuse a range of blue lines for the lower or upper chip or point to a line of their own.
 * Because the steps refer to blue lines by number, moving a blue line changes what the red script
 * says; compile-time checks catch bad ranges, but not a range that is valid and means the wrong
 * line.
 */
#include "midas.h"

#include <iterator>

namespace {

using enum rv;
using enum when;

// The blue body; row i is line i + 1. The red body reuses these lines by number.
constexpr script_row blue[] = {
    /*  1 */ {"!!! Block 00\n", {}, always},
    /*  2 */ {"create/icat bias%s%s.cat bias_cal%s*_%s.bdf\n", {infix, letter, infix, letter}, always},
    /*  3 */ {"create/icat flat%s%s.cat flat_cal%s*_%s.bdf\n", {infix, letter, infix, letter}, always},
    /*  4 */ {"create/icat thar%s%s.cat thar_wav%s01_%s.bdf\n", {infix, letter, infix, letter}, always},
    /*  5 */ {"create/icat sci%s%s.cat %s_sci%s%s.bdf\n", {infix, letter, directory, infix, letter}, always},
    /*  6 */ {"add/icat sci%s%s.cat %s_std%s01_%s.bdf\n", {infix, letter, standard, infix, letter}, stdon},
    /*  7 */ {"!!! Block 01\n", {}, always},
    /*  8 */ {"set/echelle NBORDI=%d\n", {lnbordi}, always},
    /*  9 */ {"orderp/uves thar_ord%s01_%s.bdf ord%s%s.cat\n", {infix, letter, infix, letter}, always},
    /* 10 */ {"pred/uves thar_fmt%s01_%s.bdf thar.tbl pred%s%s.cat 40,40 0,0 ?\n", {infix, letter, infix, letter}, always},
    /* 11 */ {"master/uves bias%s%s.cat mbias%s%s.cat\n", {infix, letter, infix, letter}, always},
    /* 12 */ {"set/echelle NBORDI=0\n", {}, always},
    /* 13 */ {"!!! Block 02\n", {}, always},
    /* 14 */ {"create/icat ref%s%s.cat d%s%s%s.tbl ESO.PRO.CATG\n", {infix, letter, setting, tag, binning}, always},
    /* 15 */ {"add/icat ref%s%s.cat o%s%s%s.tbl\n", {infix, letter, setting, tag, binning}, always},
    /* 16 */ {"add/icat ref%s%s.cat b%s%s%s.tbl\n", {infix, letter, setting, tag, binning}, always},
    /* 17 */ {"add/icat ref%s%s.cat l%sBLUE.tbl\n", {infix, letter, setting}, always},
    /* 18 */ {"add/icat ref%s%s.cat thar.tbl\n", {infix, letter}, always},
    /* 19 */ {"add/icat ref%s%s.cat mbias%s%s.cat\n", {infix, letter, infix, letter}, always},
    /* 20 */ {"!!! Block 03\n", {}, always},
    /* 21 */ {"write/descr d%s%s%s.tbl TOL %5.3lf\n", {setting, tag, binning, tolerance}, always},
    /* 22 */ {"wavec/uves thar%s%s.cat wav%s%s.cat ref%s%s.cat auto\n", {infix, letter, infix, letter, infix, letter}, always},
    /* 23 */ {"add/icat ref%s%s.cat l%s%s%s_*.tbl\n", {infix, letter, setting, tag, binning}, always},
    /* 24 */ {"!!! Block 04\n", {}, always},
    /* 25 */ {"master/uves flat%s%s.cat + ref%s%s.cat bmeasure=median\n", {infix, letter, infix, letter}, always},
    /* 26 */ {"add/icat ref%s%s.cat mf%s_%s_%s_%s.bdf\n", {infix, letter, setting, binning, slit, letter}, always},
    /* 27 */ {"!!! Block 05\n", {}, always},
    /* 28 */ {"reduce/uves sci%s%s.cat redu_sci%s%s.cat ref%s%s.cat e o median\n", {infix, letter, infix, letter, infix, letter}, always},
    /* 29 */ {"!!! Block 06\n", {}, always},
    /* 30 */ {"outdisk/fits wfxb_%s_sci%s%s.bdf wfxb_%s_sci%s%s.fits\n", {directory, infix, letter, directory, infix, letter}, always},
    /* 31 */ {"outdisk/fits errw%s_sci%s%s.bdf errw%s_sci%s%s.fits\n", {directory, infix, letter, directory, infix, letter}, always},
    /* 32 */ {"outdisk/fits fxb_%s_sci%s%s.bdf fxb_%s_sci%s%s.fits\n", {directory, infix, letter, directory, infix, letter}, always},
    /* 33 */ {"outdisk/fits err_%s_sci%s%s.bdf err_%s_sci%s%s.fits\n", {directory, infix, letter, directory, infix, letter}, always},
    /* 34 */ {"outdisk/fits x2_thar_wav%s01_%s.bdf thar_%s_sci%s%s.fits\n", {infix, letter, directory, infix, letter}, always},
    /* 35 */ {"outdisk/fits l%s%s%s_2.tbl wpol_%s_sci%s%s.fits\n", {setting, tag, binning, directory, infix, letter}, always},
    /* 36 */ {"outdisk/fits wfxb_%s_std%s%s.bdf wfxb_%s_std%s%s.fits\n", {standard, infix, letter, standard, infix, letter}, stdon},
    /* 37 */ {"outdisk/fits errw%s_std%s%s.bdf errw%s_std%s%s.fits\n", {standard, infix, letter, standard, infix, letter}, stdon},
    /* 38 */ {"outdisk/fits fxb_%s_std%s%s.bdf fxb_%s_std%s%s.fits\n", {standard, infix, letter, standard, infix, letter}, stdon},
    /* 39 */ {"outdisk/fits err_%s_std%s%s.bdf err_%s_std%s%s.fits\n", {standard, infix, letter, standard, infix, letter}, stdon},
    /* 40 */ {"$mv -f pm_%s_EEV.ps phmod%s%s.ps\n", {setting, infix, letter}, always},
    /* 41 */ {"$mv -f resol_l%s%s%s_2.tbl.ps resol%s%s.ps\n", {setting, tag, binning, infix, letter}, always},
    /* 42 */ {"$mv -f disp_res_l%s%s%s_2.tbl.dat vexolan%s%s.dat\n", {setting, tag, binning, infix, letter}, always},
};
// The count is pinned because red_ok() uses the same 42 as its upper bound. Adding a blue line
// means changing both numbers, the row numbers in the comments and the ranges in red[].
static_assert(std::size(blue) == 42 && rows_ok(blue));

// Red lines that stand in place of a blue line, or come in addition to them.
constexpr script_row red_nbordi_upper{"set/echelle NBORDI=%d\n", {unbordi}, always};
constexpr script_row red_line17{"add/icat ref%s%s.cat l%sRED%s.tbl\n", {infix, letter, setting, tag}, always};
constexpr script_row red_line28{
    "reduce/uves sci%s%s.cat redu%s%s.cat ref%s%s.cat e o median\n", {infix, letter, infix, letter, infix, letter},
    always};
constexpr script_row red_mit{"$mv -f pm_%s_MIT.ps phmod%s%s.ps\n", {setting, infix, letter}, always};
static_assert(row_ok(red_nbordi_upper) && row_ok(red_line17) && row_ok(red_line28) && row_ok(red_mit));

// A step of the red body: blue lines from..to for one chip, or a red line.
struct red_step {
    // Line numbers counted from 1, with both ends included; 0 when the step has a row of its own.
    int from;
    int to;
    script_chip chip;
    // When set, this row is printed and the range is ignored. The step doesn't own it.
    const script_row *own;
};

// The chip is a filler here, since such a line has no field that depends on it.
constexpr red_step plain(int n) { return {n, n, CHIP_LOWER, nullptr}; } // a line without a chip value
constexpr red_step lower(int from, int to) { return {from, to, CHIP_LOWER, nullptr}; }
constexpr red_step upper(int from, int to) { return {from, to, CHIP_UPPER, nullptr}; }
// Keeps the address of the row, so the row must be a constant that outlives the table, not a
// temporary.
constexpr red_step own(const script_row &row, script_chip chip) { return {0, 0, chip, &row}; }

constexpr red_step red[] = {
    // Block 00
    plain(1), lower(2, 6), upper(2, 6),
    // Block 01: line 8 carries the lower NBORDI
    plain(7), lower(8, 11), own(red_nbordi_upper, CHIP_UPPER), upper(9, 11), plain(12),
    // Block 02
    plain(13), lower(14, 16), own(red_line17, CHIP_LOWER), lower(18, 19),
    upper(14, 16), own(red_line17, CHIP_UPPER), upper(18, 19),
    // Block 03
    plain(20), lower(21, 23), upper(21, 23),
    // Block 04
    plain(24), lower(25, 26), upper(25, 26),
    // Block 05
    plain(27), own(red_line28, CHIP_LOWER), own(red_line28, CHIP_UPPER),
    // Block 06
    plain(29), lower(30, 35), upper(30, 35), lower(36, 39), upper(36, 39),
    lower(40, 40), own(red_mit, CHIP_UPPER), lower(41, 41), upper(41, 41), lower(42, 42), upper(42, 42),
};

// Own rows must have from at 0; ranges must run forward within 1 to 42. That keeps blue[n - 1] in
// bounds, and a step such as lower(6, 2), which would print nothing, stops the build.
constexpr bool red_ok()
{
    for (const red_step &s : red)
        if (s.own ? s.from != 0 : s.from < 1 || s.to < s.from || s.to > 42)
            return false;
    return true;
}
static_assert(red_ok());

void wblue(outfile &out, const UVES_redvals &v)
{
    for (const script_row &row : blue)
        UVES_wrow(out, row, v, CHIP_BLUE);
}

void wred(outfile &out, const UVES_redvals &v)
{
    for (const red_step &s : red) {
        // Tested first, because from is 0 in such a step and the loop below would start at
        // blue[-1].
        if (s.own) {
            UVES_wrow(out, *s.own, v, s.chip);
            continue;
        }
        // Line numbers start at 1 and the array at 0: lower(8, 11) prints blue[7] to blue[10].
        for (int n = s.from; n <= s.to; ++n)
            UVES_wrow(out, blue[n - 1], v, s.chip);
    }
}

} // namespace

// Starts at the Block 00 line; whatever precedes it in the script must already be in out.
void UVES_wmidas(outfile &out, const UVES_redvals &v)
{
    if (v.blue)
        wblue(out, v);
    else
        wred(out, v);
}
