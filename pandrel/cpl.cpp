/*
 * Turns two fixed tables of command lines, one for the blue arm and one for the red, into the
 * script that reduces one exposure. A row holds a printf-style format, the values that fill it in
 * order, and the condition under which it is written. The order of the rows is the order of the
 * commands: calibrations, extraction, renaming of the products, then the clean-up. Before writing,
 * the rename rows are filled in and matched against the clean-up's glob, and the result decides
 * whether the six KEEP rows go out. The same matching answers outside callers through
 * UVES_cplproduct.
 */
#include "cpl.h"

#include <fnmatch.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

using enum rv;
using enum when;

// Three comment lines, then the new line that keeps the clean-up a command of its own.
constexpr const char *STDCOMMENT =
    "# WARNING: %s has not yet been updated to copy the pipeline\n#   products for standard stars to files with "
    "standardized names. Please\n#   contact the author if you require a certain naming convention here."
    "\n";

// The clean-up removes an arm's pipeline files by a glob ("*_blue*",
// "*_red[lu]*"). For an object whose name begins like the arm word
// ("bluestar", "redlx") that glob also catches the renamed products, the
// earlier exposures' too: there every "<directory>_sci_" name waits in a
// directory of the exposure's own while the clean-up runs, and comes back by
// its own name. The marker file gives each glob here a match, so neither sh
// nor csh complains of an empty one. Plain command lines only: the master
// script may be read by sh or by csh.
constexpr script_row KEEP_MKDIR = {"/bin/mkdir keep%s\n", {infix}, kept};
// There is no slash between the two values, so the marker is a file beside the keep directory, not
// in it. Its name ends in the directory value and "_sci_", which is what lets the globs of
// KEEP_OUT and KEEP_BACK match it.
constexpr script_row KEEP_MARK = {"/bin/touch keep%s%s_sci_\n", {infix, shdirectory}, kept};
// The star stands directly before the directory value, with no underscore, because the "errw"
// products have none there: both "wfxb_NAME_sci..." and "errwNAME_sci..." must be caught. This row
// has to follow the renames and precede the clean-up.
constexpr script_row KEEP_OUT = {"/bin/mv -f *%s_sci_* keep%s\n", {shdirectory, infix}, kept};
// Uses the same pattern as KEEP_OUT, so whatever went in comes out again, the marker included.
constexpr script_row KEEP_BACK = {"/bin/mv -f keep%s/*%s_sci_* .\n", {infix, shdirectory}, kept};
// The marker has come back with the products by now, so it is removed from the working directory;
// before KEEP_BACK it would not be found there.
constexpr script_row KEEP_UNMARK = {"/bin/rm -f keep%s%s_sci_\n", {infix, shdirectory}, kept};
// Must stay last: rmdir refuses a directory that still holds files, so a product that failed to
// come back is left in place and not deleted.
constexpr script_row KEEP_RMDIR = {"/bin/rmdir keep%s\n", {infix}, kept};

// A row of its own because UVES_wcpl also passes it to the overlap test, which then reads the very
// glob the script will run. That test takes everything after the third blank, here "*_blue*", so
// the product glob must remain the fourth and last word. The row must also come after the renames,
// since the glob matches sources such as "wfxb_blue.fits" before they are moved.
constexpr script_row BLUE_CLEANUP = {"/bin/rm -f reduce%s*.sof *_blue*\n", {infix}, always};
// Same layout as the blue row. The bracket takes one letter, so "_redl" and "_redu" match while a
// name that has only "_redx" does not.
constexpr script_row RED_CLEANUP = {"/bin/rm -f reduce%s*.sof *_red[lu]*\n", {infix}, always};

// A directory value in a command line goes in as one literal shell word.
constexpr script_row blue[] = {
    /*  1 */ {"kestrov.csh %s\n", {stem}, always},
    /*  2 */ {"dulvane.csh %s\n", {stem}, always},
    /*  3 */ {"#esorex uves_cal_predict --plotter='cat > gnuplot%s$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce%spred.sof\n", {infix, infix}, always},
    /*  4 */ {"quennar.py %s -x -p phmod%s%s.ps XDIF YDIF XMOD YMOD\n", {stem, infix, letter}, always},
    /*  5 */ {"esorex uves_cal_orderpos reduce%sord.sof\n", {infix}, always},
    /*  6 */ {"esorex uves_cal_mbias reduce%sbias.sof\n", {infix}, always},
    /*  7 */ {"esorex uves_cal_mflat reduce%sflat.sof\n", {infix}, always},
    /*  8 */ {"esorex uves_cal_wavecal --degree=%d --tolerance=%5.3lf --minlines=%d --maxlines=%d reduce%swav1.sof\n", {degree, wav1tol, minlines, maxlines, infix}, always},
    /*  9 */ {"esorex uves_cal_response reduce%sstd.sof\n", {infix}, stdon},
    /* 10 */ {"esorex uves_obs_scired --debug reduce%ssci.sof\n", {infix}, always},
    /* 11 */ {"ferrimo.csh %s %5.3lf %d nlines %d %d\n", {stem, wav2tol, degree, minlines, maxlines}, always},
    /* 12 */ {"#esorex uves_cal_wavecal --debug --extract.method=weighted --plotter='cat > gnuplot%s$$.gp' --degree=%d --tolerance=%5.3lf --minlines=%d --maxlines=%d reduce%swav2.sof\n", {infix, degree, wav2tol, minlines, maxlines, infix}, always},
    /* 13 */ {"Vexolan linetable_blue.fits > vexolan%s%s.dat\n", {infix, letter}, always},
    /* 14 */ {"quennar.py %s -x -p resol%s%s.ps WaveC Resol X Ynew\n", {stem, infix, letter}, always},
    /* 15 */ {"esorex uves_obs_scired --debug reduce%ssci.sof\n", {infix}, always},
    /* 16 */ {"harlesk.csh %s\n", {stem}, always},
    /* 17 */ {"/bin/mv -f wfxb_blue.fits wfxb_%s_sci%s%s.fits\n", {shdirectory, infix, letter}, always},
    /* 18 */ {"/bin/mv -f errwfxb_blue.fits errw%s_sci%s%s.fits\n", {shdirectory, infix, letter}, always},
    /* 19 */ {"/bin/mv -f fxb_blue.fits fxb_%s_sci%s%s.fits\n", {shdirectory, infix, letter}, always},
    /* 20 */ {"/bin/mv -f errfxb_blue.fits err_%s_sci%s%s.fits\n", {shdirectory, infix, letter}, always},
    /* 21 */ {"/bin/mv -f spectrum_blue_0_2.fits thar_%s_sci%s%s.fits\n", {shdirectory, infix, letter}, always},
    /* 22 */ {"/bin/mv -f spectrum_noise_blue_0_2.fits errthar_%s_sci%s%s.fits\n", {shdirectory, infix, letter}, always},
    /* 23 */ {"/bin/mv -f linetable_blue.fits wpol_%s_sci%s%s.fits\n", {shdirectory, infix, letter}, always},
    /* 24 */ {"/bin/mv -f esorex.log esorex_%s.log\n", {stem}, always},
    /*    */ KEEP_MKDIR, KEEP_MARK, KEEP_OUT,
    /* 25 */ {STDCOMMENT, {progname}, stdon},
    /* 26 */ BLUE_CLEANUP,
    /*    */ KEEP_BACK, KEEP_UNMARK, KEEP_RMDIR,
};
// The second term counts the KEEP rows, which carry no number in the table. Adding or dropping a
// row without changing the sum stops the build.
static_assert(std::size(blue) == 26 + 6 && rows_ok(blue));

// Minlines and maxlines are always 0 for the red arm.
constexpr script_row red[] = {
    /*  1 */ {"kestrov.csh %s\n", {stem}, always},
    /*  2 */ {"dulvane.csh %s redl\n", {stem}, always},
    /*  3 */ {"#esorex uves_cal_predict --process_chip=redl --plotter='cat > gnuplot%s$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce%spred.sof\n", {infix, infix}, always},
    /*  4 */ {"quennar.py %s -x -p phmod%s%s.ps XDIF YDIF XMOD YMOD\n", {stem, infix, letter_l}, always},
    /*  5 */ {"dulvane.csh %s redu\n", {stem}, always},
    /*  6 */ {"#esorex uves_cal_predict --process_chip=redu --plotter='cat > gnuplot%s$$.gp' --mbox_x=40 --mbox_y=40 --trans_x=0.0 --trans_y=0.0 reduce%spred.sof\n", {infix, infix}, always},
    /*  7 */ {"quennar.py %s -x -p phmod%s%s.ps XDIF YDIF XMOD YMOD\n", {stem, infix, letter_u}, always},
    /*  8 */ {"esorex uves_cal_orderpos --process_chip=redl reduce%sord.sof\n", {infix}, always},
    /*  9 */ {"esorex uves_cal_orderpos --process_chip=redu reduce%sord.sof\n", {infix}, always},
    /* 10 */ {"esorex uves_cal_mbias reduce%sbias.sof\n", {infix}, always},
    /* 11 */ {"esorex uves_cal_mflat reduce%sflat.sof\n", {infix}, always},
    /* 12 */ {"esorex uves_cal_wavecal --process_chip=redl --degree=%d --tolerance=%5.3lf --minlines=%d --maxlines=%d reduce%swav1.sof\n", {ldegree, wav1tol, zero, zero, infix}, always},
    /* 13 */ {"esorex uves_cal_wavecal --process_chip=redu --degree=%d --tolerance=%5.3lf --minlines=%d --maxlines=%d reduce%swav1.sof\n", {udegree, wav1tol, zero, zero, infix}, always},
    /* 14 */ {"esorex uves_cal_response reduce%sstd.sof\n", {infix}, stdon},
    /* 15 */ {"esorex uves_obs_scired --debug reduce%ssci.sof\n", {infix}, always},
    /* 16 */ {"ferrimo.csh %s %5.3lf %d redl nlines %d %d\n", {stem, wav2tol, ldegree, zero, zero}, always},
    /* 17 */ {"#esorex uves_cal_wavecal --debug --process_chip=redl --extract.method=weighted --plotter='cat > gnuplot%s$$.gp' --degree=%d --tolerance=%5.3lf --minlines=%d --maxlines=%d reduce%swav2.sof\n", {infix, ldegree, wav2tol, zero, zero, infix}, always},
    /* 18 */ {"Vexolan linetable_redl.fits > vexolan%s%s.dat\n", {infix, letter_l}, always},
    /* 19 */ {"quennar.py %s -x -p resol%s%s.ps WaveC Resol X Ynew\n", {stem, infix, letter_l}, always},
    /* 20 */ {"ferrimo.csh %s %5.3lf %d redu nlines %d %d\n", {stem, wav2tol, udegree, zero, zero}, always},
    /* 21 */ {"#esorex uves_cal_wavecal --debug --process_chip=redu --extract.method=weighted --plotter='cat > gnuplot%s$$.gp' --degree=%d --tolerance=%5.3lf --minlines=%d --maxlines=%d reduce%swav2.sof\n", {infix, udegree, wav2tol, zero, zero, infix}, always},
    /* 22 */ {"Vexolan linetable_redu.fits > vexolan%s%s.dat\n", {infix, letter_u}, always},
    /* 23 */ {"quennar.py %s -x -p resol%s%s.ps WaveC Resol X Ynew\n", {stem, infix, letter_u}, always},
    /* 24 */ {"esorex uves_obs_scired --debug reduce%ssci.sof\n", {infix}, always},
    /* 25 */ {"harlesk.csh %s\n", {stem}, always},
    /* 26 */ {"/bin/mv -f wfxb_redl.fits wfxb_%s_sci%s%s.fits\n", {shdirectory, infix, letter_l}, always},
    /* 27 */ {"/bin/mv -f errwfxb_redl.fits errw%s_sci%s%s.fits\n", {shdirectory, infix, letter_l}, always},
    /* 28 */ {"/bin/mv -f fxb_redl.fits fxb_%s_sci%s%s.fits\n", {shdirectory, infix, letter_l}, always},
    /* 29 */ {"/bin/mv -f errfxb_redl.fits err_%s_sci%s%s.fits\n", {shdirectory, infix, letter_l}, always},
    /* 30 */ {"/bin/mv -f spectrum_redl_0_2.fits thar_%s_sci%s%s.fits\n", {shdirectory, infix, letter_l}, always},
    /* 31 */ {"/bin/mv -f spectrum_noise_redl_0_2.fits errthar_%s_sci%s%s.fits\n", {shdirectory, infix, letter_l}, always},
    /* 32 */ {"/bin/mv -f linetable_redl.fits wpol_%s_sci%s%s.fits\n", {shdirectory, infix, letter_l}, always},
    /* 33 */ {"/bin/mv -f wfxb_redu.fits wfxb_%s_sci%s%s.fits\n", {shdirectory, infix, letter_u}, always},
    /* 34 */ {"/bin/mv -f errwfxb_redu.fits errw%s_sci%s%s.fits\n", {shdirectory, infix, letter_u}, always},
    /* 35 */ {"/bin/mv -f fxb_redu.fits fxb_%s_sci%s%s.fits\n", {shdirectory, infix, letter_u}, always},
    /* 36 */ {"/bin/mv -f errfxb_redu.fits err_%s_sci%s%s.fits\n", {shdirectory, infix, letter_u}, always},
    /* 37 */ {"/bin/mv -f spectrum_redu_0_2.fits thar_%s_sci%s%s.fits\n", {shdirectory, infix, letter_u}, always},
    /* 38 */ {"/bin/mv -f spectrum_noise_redu_0_2.fits errthar_%s_sci%s%s.fits\n", {shdirectory, infix, letter_u}, always},
    /* 39 */ {"/bin/mv -f linetable_redu.fits wpol_%s_sci%s%s.fits\n", {shdirectory, infix, letter_u}, always},
    /* 40 */ {"/bin/mv -f esorex.log esorex_%s.log\n", {stem}, always},
    /*    */ KEEP_MKDIR, KEEP_MARK, KEEP_OUT,
    /* 41 */ {STDCOMMENT, {progname}, stdon},
    /* 42 */ RED_CLEANUP,
    /*    */ KEEP_BACK, KEEP_UNMARK, KEEP_RMDIR,
};
// Counted as for the blue table: 42 numbered rows and the six KEEP rows.
static_assert(std::size(red) == 42 + 6 && rows_ok(red));

// The red rows name their chip letter themselves.
template <std::size_t N> constexpr bool chipless(const script_row (&rows)[N])
{
    for (const script_row &r : rows)
        for (rv a : r.args)
            if (a == letter || a == tag)
                return false;
    return true;
}
// Needed because wbody passes CHIP_BLUE for the red table too. A red row that used letter or tag
// would be filled in for the wrong chip, so the build fails instead; red rows use letter_l and
// letter_u.
static_assert(chipless(red));

// The text after the n-th blank of a line, without its new line.
std::string_view after_blanks(std::string_view line, int n)
{
    std::size_t from = 0;
    // After each round, from is the offset just past the blank found. Blanks are counted singly,
    // so two in a row count as two and would shift the words that callers expect.
    for (int i = 0; i < n; ++i) {
        const std::size_t at = line.find(' ', from);
        // A line with fewer than n blanks gives an empty view.
        if (at == std::string_view::npos)
            return {};
        from = at + 1;
    }
    line.remove_prefix(from);
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    // The view points into the caller's text and is valid only as long as that text lives.
    return line;
}

// A line that gives a product its standardised name, which holds the directory.
bool renames(const script_row &row)
{
    // The KEEP rows hold the directory as well but write no product, hence the test on the
    // condition. What remains is the moves to "_sci" names, rows 17 to 23 in blue and 26 to 39 in
    // red.
    return row.cond != kept && std::find(row.args.begin(), row.args.end(), shdirectory) != row.args.end();
}

// Does glob match a product that a rename line writes? The names as they
// stand on disk: "/bin/mv -f SOURCE NAME", the source a fixed word.
template <std::size_t N> bool catches(const script_row (&rows)[N], const std::string &glob, const UVES_redvals &v)
{
    // The shell form of the directory may carry quoting that the shell strips, so the copy uses
    // the plain value; otherwise the glob would be tried on a name that never exists on disk.
    UVES_redvals disk = v;
    disk.shdirectory = v.directory;
    for (const script_row &row : rows)
        if (renames(row)) {
            const std::string line = UVES_rowtext(row, disk, CHIP_BLUE);
            // Everything after the third blank is taken, so a directory value with blanks in it
            // still gives the whole name. This relies on the source file name having none.
            const std::string name(after_blanks(line, 3));
            // For the directory "bluestar", blue row 17 gives a name beginning
            // "wfxb_bluestar_sci", which "*_blue*" matches, so the products need keeping.
            // FNM_PERIOD makes a leading dot need an explicit match, as in shell globbing.
            if (fnmatch(glob.c_str(), name.c_str(), FNM_PERIOD) == 0)
                return true;
        }
    return false;
}

// Would the clean-up line remove a product that a rename line wrote?
template <std::size_t N>
bool cleanup_catches(const script_row (&rows)[N], const script_row &cleanup, const UVES_redvals &v)
{
    // The format is read unfilled. That works because its only placeholder is in the third word,
    // which is skipped; a placeholder in the product glob would be matched as literal text.
    return catches(rows, std::string(after_blanks(cleanup.fmt, 3)), v);
}

template <std::size_t N>
void wbody(outfile &out, const script_row (&rows)[N], const script_row &cleanup, const UVES_redvals &v)
{
    // Settled once, before anything is written, so that the KEEP rows appear all together or not
    // at all. Writing only some of them could leave products stranded in the keep directory.
    const bool keep = cleanup_catches(rows, cleanup, v);
    for (const script_row &row : rows)
        if (row.cond != kept)
            UVES_wrow(out, row, v, CHIP_BLUE);
        else if (keep)
            outputs(out, UVES_rowtext(row, v, CHIP_BLUE).c_str());
}

} // namespace

void UVES_wcpl(outfile &out, const UVES_redvals &v)
{
    // Each table goes with its own clean-up row; a mixed pair would test one arm's glob against
    // the other arm's products.
    if (v.blue)
        wbody(out, blue, BLUE_CLEANUP, v);
    else
        wbody(out, red, RED_CLEANUP, v);
}

bool UVES_cplproduct(const UVES_redvals &v, const std::string &glob)
{
    // Both tables are tried whatever v.blue says, so a glob that matches only the other arm's
    // names, filled with the same values, also gives true.
    return catches(blue, glob, v) || catches(red, glob, v);
}
