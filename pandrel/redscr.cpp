/*
 * Turns an array of science records into shell, MIDAS and make files, in an object directory per
 * record type. UVES_wredscr first runs every record through the naming checks, then groups record
 * indices by type and takes the records in array order. The first record of a type writes the
 * object's preparation, master and Makefile; each record then gets a MIDAS script and a CPL
 * script. UVES_rednames fills the naming half of a UVES_redvals and UVES_redderive the numeric
 * half, and both must have run before the script bodies are written. Bodies come from table rows,
 * which UVES_rowtext expands with those values.
 */
#include "redscr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <map>
#include <vector>

#include "cpl.h"
#include "messages.h"
#include "midas.h"
#include "names.h"
#include "strprintf.h"

namespace {

constexpr const char *ROUTINE = "UVES_wredscr";

// Characters that a shell takes literally in a word. The ranges are spelled out, so the answer
// does not change with the locale as isalnum's could; a non-ASCII letter is not plain and gets the
// name quoted.
bool shell_plain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '+' || c == '-';
}

// A line break or other control character would end a comment or a command
// early and start a line of the name's own making; an empty directory would
// put the scripts at the root.
void check_scriptable(const UVES_head &head, const std::string &name, bool may_be_empty)
{
    // Compared as unsigned: where char is signed, a byte such as 0xC3 would be negative, fall
    // below 0x20 and get an accented UTF-8 name refused.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
    if (control || (name.empty() && !may_be_empty))
        errormsg("%s(): Target name %s\n\tfor FITS file\n\t%s\n\tcannot be written into a reduction script", ROUTINE,
                 name.c_str(), head.path.c_str());
}

// A value copied into a field of limit characters; fatal, naming it, when longer.
std::string field(const UVES_head &head, const std::string &value, std::size_t limit)
{
    // The value goes through "%s" and is never the format itself, so a '%' in a target name is
    // copied as text.
    return UVES_name(ROUTINE, head, limit, "%s", value.c_str());
}

// Settings are compared as text, so a row matches the exact spelling of the header value and not a
// nearby wavelength.
struct nbordi_row {
    const char *setting;
    int nbordi;
};
constexpr nbordi_row lower_nbordi[] = {{"437", 36}, {"564", 27}, {"520", 30}, {"750", 30}};
constexpr nbordi_row upper_nbordi[] = {{"564", 19}, {"860", 10}};

// Linear search; a setting without a row gives 0. For "564" the lower table gives 27 and the upper
// 19, while "860" gives 0 and 10.
template <std::size_t N> int nbordi(const nbordi_row (&rows)[N], const std::string &setting)
{
    for (const nbordi_row &r : rows)
        if (setting == r.setting)
            return r.nbordi;
    return 0;
}

// Holds references, not copies: the strings are the arguments of UVES_wredscr and must outlive
// every call that is handed this struct.
struct refs {
    const std::string &thar;
    const std::string &atmo;
    const std::string &flst;
};

// Object-level files.

outfile open_prep(const std::string &name, const char *prompt)
{
    return outopen(prompt, name, "UVES_wredscr(): Cannot open reduction preparation\n\tscript file %s for writing",
                   name.c_str());
}

outfile open_master(const std::string &name, const char *prompt)
{
    return outopen(prompt, name, "UVES_wredscr(): Cannot open reduction master\n\tscript file %s for writing",
                   name.c_str());
}

outfile open_script(const std::string &name, const char *prompt)
{
    return outopen(prompt, name, "UVES_wredscr(): Cannot open reduction script file\n\t%s for writing",
                   name.c_str());
}

void wprep_prg(const UVES_head &h, const refs &r)
{
    outfile out = open_prep(UVES_prepprgname(ROUTINE, h), "MIDAS reduction preparation script file?");
    outprintf(out, "!!! %s: MIDAS Reduction Preparation by %s\n", out.name.c_str(), progname);
    outputs(out, "!!! Block 00\n");
    // The links come first because the lines below read them: indisk needs thargood.fits to exist,
    // and the catalogue must be created before split/uves can take it.
    outprintf(out, "$ln -s %s thargood.fits\n", r.thar.c_str());
    outprintf(out, "$ln -s %s atmoexan.fits\n", r.atmo.c_str());
    outprintf(out, "$ln -s %s flxstd.fits\n", r.flst.c_str());
    outputs(out, "indisk/fits thargood.fits thar.tbl\n");
    outputs(out, "!!! Block 01\n");
    outputs(out, "create/icat images.cat *.fits\n");
    outputs(out, "split/uves images.cat\n");
    outclose(out);
}

void wprep_cpl(const UVES_head &h, const refs &r)
{
    // The CPL side needs nothing but the three links; there is no table or catalogue step as in
    // the MIDAS preparation.
    outfile out = open_prep(UVES_prepcplname(ROUTINE, h), "CPL reduction preparation script file?");
    outprintf(out, "# %s: CPL Reduction Preparation by %s\n", out.name.c_str(), progname);
    outprintf(out, "ln -s %s thargood.fits\n", r.thar.c_str());
    outprintf(out, "ln -s %s atmoexan.fits\n", r.atmo.c_str());
    outprintf(out, "ln -s %s flxstd.fits\n", r.flst.c_str());
    outclose(out);
}

// The records of each object (one type) in array order, gathered in one
// pass rather than a scan of all records for each.
using objmembers = std::map<std::string, std::vector<int>>;

// Indices are appended in ascending order, so front() is the object's first record and wscripts
// can use it to decide who writes the object files. Every record lands in exactly one list.
objmembers members_of_objects(const UVES_scihead *sci, int nsci)
{
    objmembers m;
    for (int i = 0; i < nsci; ++i)
        m[sci[i].head.type].push_back(i);
    return m;
}

// The exposures of the object after record i, in array order.
std::vector<const UVES_scihead *> later_of_object(const UVES_scihead *sci, const std::vector<int> &members, int i)
{
    // Pointers into the caller's array, valid as long as that array is. With i the first member
    // this is everything but that record; for an object with one exposure it is empty.
    std::vector<const UVES_scihead *> later;
    for (int j : members)
        if (j > i)
            later.push_back(&sci[j]);
    return later;
}

// The preparation runs first, then the first exposure, named from v, then the others. The names
// written here must agree with the files UVES_prepprgname and UVES_redprgname lead to; seqno 3
// gives "03" by the same "%2.2d" that made v.number.
void wmaster_prg(const UVES_scihead *sci, const std::vector<int> &members, int i, const UVES_redvals &v)
{
    outfile out = open_master(UVES_masterprgname(ROUTINE, sci[i].head), "MIDAS reduction master script file?");
    outprintf(out, "!!! %s: MIDAS Reduction Master by %s\n", out.name.c_str(), progname);
    outputs(out, "@@ reduce_prep.prg\n");
    outprintf(out, "@@ reduce_%s_%s.prg\n", v.setting.c_str(), v.number.c_str());
    for (const UVES_scihead *s : later_of_object(sci, members, i))
        outprintf(out, "@@ reduce_%s_%2.2d.prg\n", s->head.setting.c_str(), s->seqno);
    outclose(out);
}

// Same order as the MIDAS master, but the scripts are sourced, so they run in the calling shell
// and not in one of their own.
void wmaster_cpl(const UVES_scihead *sci, const std::vector<int> &members, int i, const UVES_redvals &v)
{
    outfile out = open_master(UVES_mastercplname(ROUTINE, sci[i].head), "CPL Reduction master script file?");
    outprintf(out, "# %s: CPL Reduction Master by %s\n", out.name.c_str(), progname);
    outputs(out, "source reduce_prep.cpl\n");
    outprintf(out, "source reduce_%s_%s.cpl\n", v.setting.c_str(), v.number.c_str());
    for (const UVES_scihead *s : later_of_object(sci, members, i))
        outprintf(out, "source reduce_%s_%2.2d.cpl\n", s->head.setting.c_str(), s->seqno);
    outclose(out);
}

// redun: its first recipe line, then the rest.
constexpr const char *MAKE_REDUN_FIRST = "redun:\n\t/bin/rm -f gnuplot* reduce_*_*_*.sof *_blue* *_red[lu]*\n";
// Ends the recipe with a blank line and must follow a first recipe line, since it has no target of
// its own.
constexpr const char *MAKE_REDUN_REST = "\t/bin/rm -f *~ *.bdf *.tbl *.tfits *.cat *.ascii *.fmt *.KEY *.plt *.lst "
                                        "disp_res*.dat *free*.dat resolution*.dat middummclear.prg dat.dat\n\n";
// Goes further than redun: it also removes the reference links and the reduced FITS and PostScript
// products. The grep keeps .dat files with "info_" in their names out of the last rm.
constexpr const char *MAKE_CLEAN =
    "clean:\n\t/bin/rm -f gnuplot* reduce_*_*_*.sof *_blue* *_red[lu]*\n\t/bin/rm -f *~ *.bdf *.tbl *.tfits *.cat "
    "*.ascii *.fmt *.KEY *.plt *.lst disp_res*.dat *free*.dat resolution*.dat middummclear.prg dat.dat\n\t/bin/rm -f "
    "atmoexan.fits thargood.fits flxstd.fits\n\t/bin/rm -f *.ps *fxb*.fits err*.fits thar*sci*.fits thar*sky*.fits "
    "wpol*.fits `ls *.dat | grep -v \"info_\"`\n\n";

// For an object whose name begins like an arm word ("bluestar", "redlx") the
// arm globs of redun, the default target, also catch the renamed products.
// Then redun hands rm the same names less the object's "<directory>_sci_"
// ones, as the CPL clean-up keeps them. make runs its recipes with /bin/sh.
constexpr const char *MAKE_ARMGLOBS[] = {"*_blue*", "*_red[lu]*"};

void wredun(outfile &out, const UVES_redvals &v)
{
    // Asks whether either arm glob would match this object's renamed products; one match is enough
    // to need the longer recipe.
    const bool keep = std::any_of(std::begin(MAKE_ARMGLOBS), std::end(MAKE_ARMGLOBS),
                                  [&](const char *glob) { return UVES_cplproduct(v, glob); });
    // The loop collects names as positional parameters, so a file name with a space stays one
    // argument to rm. Each shell '$' is doubled because make expands the line first. The quoted
    // directory inside the case pattern matches literally, even if it holds '*' or '['.
    if (keep)
        outprintf(out,
                  "redun:\n\tset -- gnuplot* reduce_*_*_*.sof; for f in *_blue* *_red[lu]*; do case \"$$f\" in "
                  "*%s_sci_*) ;; *) set -- \"$$@\" \"$$f\" ;; esac; done; /bin/rm -f \"$$@\"\n",
                  UVES_makequote(v.directory).c_str());
    else
        outputs(out, MAKE_REDUN_FIRST);
    outputs(out, MAKE_REDUN_REST);
}

void wmakefile(const UVES_head &h, const UVES_redvals &v)
{
    outfile out =
        outopen("Makefile name?", UVES_makefilename(ROUTINE, h), "UVES_wredscr(): Cannot open Makefile for writing");
    // redun has to stay ahead of the other targets: make without arguments runs the first one, and
    // with clean in that place it would delete the reduced products too.
    wredun(out, v);
    outputs(out, MAKE_CLEAN);
    // The target name needs both quotings, since make and then the shell read this line. d points
    // into q, so q must live until the line is written. The format takes it eleven times: once for
    // the archive, which lands beside the object directory, and ten times for the file patterns.
    const std::string q = UVES_makequote(v.directory);
    const char *d = q.c_str();
    outprintf(out,
              "tardir:\n\tgtar -zcf ../%s.tar.gz ../%s/*.fits ../%s/vexolan_*.dat ../%s/info_*.dat ../%s/phmod_*.ps "
              "../%s/resol_*.ps ../%s/reduce_*.prg ../%s/reduce_*.cpl ../%s/reduce_*.sof ../%s/esorex_*.log "
              "../%s/Makefile\n",
              d, d, d, d, d, d, d, d, d, d, d);
    outclose(out);
}

void wobject(const UVES_scihead *sci, const std::vector<int> &members, int i, const UVES_redvals &v, const refs &r)
{
    wprep_prg(sci[i].head, r);
    wprep_cpl(sci[i].head, r);
    wmaster_prg(sci, members, i, v);
    wmaster_cpl(sci, members, i, v);
    wmakefile(sci[i].head, v);
}

// Per-exposure scripts.

struct missing_row {
    // A pointer to member, so that one loop can test five different counters of a record.
    int UVES_scihead::*count;
    const char *warning; // four %s: directory, setting, number, MIDAS script
    const char *midas;
    const char *cpl;
};
// The order matters: wmissing stops at the first count of zero, so an exposure lacking both BIAS
// and WAV frames is reported for BIAS alone.
constexpr missing_row missing[] = {
    {&UVES_scihead::bias_cnt,
     "UVES_wredscr(): No BIAS frames found for\n\t%s_sci_%s_%s.fits\n\tWriting empty reduction script %s.",
     "!!! Cannot write script: No BIAS frames found\n", "# Cannot write script: No BIAS frames found\n"},
    {&UVES_scihead::flat_cnt,
     "UVES_wredscr(): No FLAT frames found for\n\t%s_sci_%s_%s.fits\n\tWriting empty reduction script %s.",
     "!!! Cannot write script: No FLAT frames found\n", "# Cannot write script: No FLAT frames found\n"},
    {&UVES_scihead::wav_cnt,
     "UVES_wredscr(): No WAV frames found for\n\t%s_sci_%s_%s.fits\n\tWriting empty reduction script %s.",
     "!!! Cannot write script: No WAV frames found\n", "# Cannot write script: No WAV frames found\n"},
    {&UVES_scihead::ord_cnt,
     "UVES_wredscr(): No ORD frames found for\n\t%s_sci_%s_%s.fits\n\tWriting empty reduction script %s.",
     "!!! Cannot write script: No ORD frames found\n", "# Cannot write script: No ORD frames found\n"},
    {&UVES_scihead::fmt_cnt,
     "UVES_wredscr(): No FMT frames found for\n\t%s_sci_%s_%s.fits\n\tWriting empty reduction script %s.",
     "!!! Cannot write script: No FMT frames found\n", "# Cannot write script: No FMT frames found\n"},
};

// The warnings are a table, so the compiler cannot see their formats: they
// are held to four plain %s here instead.
constexpr bool four_texts(const char *fmt)
{
    int n = 0;
    for (std::size_t i = 0; fmt[i]; ++i)
        if (fmt[i] == '%') {
            // Refuses "%d" and also "%%". For a '%' at the very end the next character is the
            // terminating zero, so this returns before reading past the string.
            if (fmt[i + 1] != 's')
                return false;
            ++n;
        }
    return n == 4;
}
constexpr bool missing_ok()
{
    for (const missing_row &m : missing)
        if (!four_texts(m.warning))
            return false;
    return true;
}
// A row added with three or five conversions stops the build here, where warn_missing would
// otherwise read an argument that was not passed or drop one.
static_assert(missing_ok());

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The warning suppression covers this function alone. The arguments follow the order noted in
// missing_row: directory, setting, number, script name.
void warn_missing(const missing_row &m, const UVES_redvals &v, const std::string &prgname)
{
    warnmsg(m.warning, v.directory.c_str(), v.setting.c_str(), v.number.c_str(), prgname.c_str());
}
#pragma GCC diagnostic pop

// The first missing calibration type, if any, with its warning and lines.
bool wmissing(const UVES_scihead &s, const UVES_redvals &v, outfile &prg, outfile &cpl)
{
    // On a hit both scripts get the same one-line explanation, and true tells wscripts to leave
    // out the bodies. The files still exist, so the master scripts can call them.
    for (const missing_row &m : missing) {
        if (s.*m.count != 0)
            continue;
        warn_missing(m, v, prg.name);
        outputs(prg, m.midas);
        outputs(cpl, m.cpl);
        return true;
    }
    return false;
}

// Writes a note only when standards are left out; when they were asked for and found it stays
// silent, and the rows marked stdon bring them in.
void wstandards(const UVES_scihead &s, int redstd, const UVES_redvals &v, outfile &prg, outfile &cpl)
{
    if (!redstd) {
        outputs(prg, "!!! Not including STANDARDS on request\n");
        outputs(cpl, "# Not including STANDARDS on request\n");
    } else if (s.std_cnt == 0) {
        warnmsg("UVES_wredscr(): No STD frames found for\n\t%s_sci_%s_%s.fits\n\tNot including standards in "
                "reduction script %s.",
                v.directory.c_str(), v.setting.c_str(), v.number.c_str(), prg.name.c_str());
        outputs(prg, "!!! No STD frames found.\n");
        outputs(cpl, "# No STD frames found.\n");
    }
}

double central_wavelength(const UVES_redvals &v)
{
    double w = 0;
    // The setting is text such as "437", which becomes 437.0 for the thresholds in UVES_redderive.
    // Without a leading number the run ends here; an exposure with missing calibrations does not
    // get this far.
    if (std::sscanf(v.setting.c_str(), "%lf", &w) != 1)
        errormsg("UVES_wredscr(): Cannot convert central wavelength\n\t(='%s') from a string to a double for "
                 "%s_sci_%s_%s.fits",
                 v.setting.c_str(), v.directory.c_str(), v.setting.c_str(), v.number.c_str());
    return w;
}

void wscripts(const UVES_scihead *sci, const objmembers &objects, int i, int redstd, const refs &r)
{
    const UVES_scihead &s = sci[i];
    // Built anew, since check_names threw its values away. The numeric members are still zero at
    // this point.
    UVES_redvals v = UVES_rednames(s, redstd);
    // The directory is the type: the object's first record writes its files.
    const std::vector<int> &members = objects.at(s.head.type);
    // Since records are taken in array order, the object files are written before any script of
    // that object.
    if (members.front() == i)
        wobject(sci, members, i, v, r);
    outfile prg = open_script(UVES_redprgname(ROUTINE, s.head, v.number), "MIDAS reduction script file?");
    outfile cpl = open_script(UVES_redcplname(ROUTINE, s.head, v.number), "CPL reduction script file?");
    outprintf(prg, "!!! %s: MIDAS Reduction Script by %s\n", prg.name.c_str(), progname);
    outprintf(cpl, "# %s: CPL Reduction Script by %s\n", cpl.name.c_str(), progname);
    if (!wmissing(s, v, prg, cpl)) {
        wstandards(s, redstd, v, prg, cpl);
        // Must come before both writers, which would otherwise see the tolerances, degrees and
        // line counts still at zero.
        UVES_redderive(v, central_wavelength(v), s.head.biny);
        UVES_wmidas(prg, v);
        UVES_wcpl(cpl, v);
    }
    outclose(prg);
    outclose(cpl);
}

// Every name of every record, before anything is written.
void check_names(const UVES_scihead *sci, int nsci)
{
    // The results are dropped; the calls are made because a name that does not fit is fatal. A bad
    // name in the last record thus stops the run before the first record has written a file.
    // Passing 0 for redstd changes only stdon, which is not used here; the standard's name is
    // checked all the same.
    for (int i = 0; i < nsci; ++i) {
        const UVES_redvals v = UVES_rednames(sci[i], 0);
        const UVES_head &h = sci[i].head;
        UVES_prepprgname(ROUTINE, h);
        UVES_prepcplname(ROUTINE, h);
        UVES_masterprgname(ROUTINE, h);
        UVES_mastercplname(ROUTINE, h);
        UVES_makefilename(ROUTINE, h);
        UVES_redprgname(ROUTINE, h, v.number);
        UVES_redcplname(ROUTINE, h, v.number);
    }
}

} // namespace

std::string UVES_shquote(const std::string &value)
{
    if (std::all_of(value.begin(), value.end(), shell_plain))
        return value;
    // Inside single quotes nothing is special but the quote itself, so each one closes the word,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : value)
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    return q + "'";
}

std::string UVES_makequote(const std::string &value)
{
    std::string q;
    // Quotes for the shell first and doubles '$' afterwards: a$b becomes 'a$$b', which make hands
    // to the shell as 'a$b'.
    for (char c : UVES_shquote(value)) {
        q += c;
        if (c == '$')
            q += '$';
    }
    return q;
}

UVES_redvals UVES_rednames(const UVES_scihead &s, int redstd)
{
    const UVES_head &h = s.head;
    UVES_checktype(ROUTINE, h);
    // An empty type is refused because it is the directory name; the standard's name below may be
    // empty. Both checks come before the values are copied.
    check_scriptable(h, h.type, false);
    UVES_redvals v;
    v.directory = field(h, h.type, NAMELEN - 1);
    v.shdirectory = UVES_shquote(v.directory);
    v.setting = field(h, h.setting, CARDLEN - 1);
    // For setting 437 and seqno 1 the number is "01", the infix "_437_01_" and the stem "437_01".
    // The binning puts BINY first, so BINY 1 with BINX 2 reads "1x2".
    v.number = strprintf("%2.2d", s.seqno);
    v.infix = strprintf("_%s_%s_", v.setting.c_str(), v.number.c_str());
    v.stem = strprintf("%s_%s", v.setting.c_str(), v.number.c_str());
    v.slit = field(h, s.slit, NAMELEN - 1);
    v.binning = strprintf("%dx%d", h.biny, h.binx);
    if (s.std_cnt) {
        check_scriptable(h, s.stdname, true);
        v.standard = field(h, s.stdname, NAMELEN - 1);
    }
    // Any arm other than exactly "blue" is handled as red, with separate degrees for the lower and
    // upper chip.
    v.blue = s.arm == "blue";
    v.stdon = redstd && s.std_cnt;
    return v;
}

void UVES_redderive(UVES_redvals &v, double w, int biny)
{
    // Worked through for w = 390 and BINY 1: tolerance 0.075, divisor 1, wav1tol 0.225 and wav2tol
    // 0.075. For BINY 2 the tolerance is 0.12 and the divisor 2, giving 0.18 and 0.06. A BINY of 3
    // or more keeps the divisor at 2.
    if (biny <= 1)
        v.tolerance = w < 425.0 ? 0.075 : 0.065;
    else
        v.tolerance = w < 425.0 ? 0.12 : 0.1;
    // Below 400 the wavelength decides and the table is not consulted.
    v.lnbordi = w < 400.0 ? 39 : nbordi(lower_nbordi, v.setting);
    v.unbordi = nbordi(upper_nbordi, v.setting);
    // A BINY below 1 is taken as 1, as the tolerance above takes it.
    v.divisor = biny > 2 ? 2.0 : biny < 1 ? 1.0 : static_cast<double>(biny);
    v.wav1tol = v.tolerance * 3.0 / v.divisor;
    v.wav2tol = v.tolerance / v.divisor;
    // Cleared together, because each arm sets only its own members and the line limits stay 0
    // outside the range below.
    v.degree = v.minlines = v.maxlines = v.ldegree = v.udegree = 0;
    if (v.blue) {
        v.degree = w > 380.0 ? 6 : 5;
        if (w >= 360.0 && w < 420.0 && biny < 2) {
            v.minlines = 3500;
            v.maxlines = 5000;
        }
    } else {
        v.ldegree = w < 700.0 ? 6 : 5;
        // The upper chip follows the lower until 780: w = 580 gives 6 and 6, 760 gives 5 and 5,
        // 860 gives 5 and 4.
        v.udegree = w < 780.0 ? v.ldegree : 4;
    }
}

std::string UVES_rowtext(const script_row &row, const UVES_redvals &v, const script_chip &chip)
{
    auto text = [&](rv a) -> std::string {
        switch (a) {
        case rv::directory: return v.directory;
        case rv::shdirectory: return v.shdirectory;
        case rv::setting: return v.setting;
        case rv::infix: return v.infix;
        case rv::stem: return v.stem;
        case rv::slit: return v.slit;
        case rv::binning: return v.binning;
        case rv::standard: return v.standard;
        case rv::letter: return chip.letter;
        case rv::tag: return chip.tag;
        case rv::letter_l: return CHIP_LOWER.letter;
        case rv::letter_u: return CHIP_UPPER.letter;
        // progname is a plain pointer, and building a std::string from null is undefined, hence
        // the test.
        case rv::progname: return progname ? progname : "";
        default: return "";
        }
    };
    auto integer = [&](rv a) {
        switch (a) {
        case rv::lnbordi: return v.lnbordi;
        case rv::unbordi: return v.unbordi;
        case rv::degree: return v.degree;
        case rv::ldegree: return v.ldegree;
        case rv::udegree: return v.udegree;
        case rv::minlines: return v.minlines;
        case rv::maxlines: return v.maxlines;
        // rv::zero ends up here and prints as "0".
        default: return 0;
        }
    };
    auto real = [&](rv a) {
        // Anything but the first two reads as wav2tol, which is right for rows that pass row_ok,
        // as there are just three real values.
        return a == rv::tolerance ? v.tolerance : a == rv::wav1tol ? v.wav1tol : v.wav2tol;
    };
    std::string out;
    std::size_t a = 0;
    for (std::size_t i = 0; row.fmt[i]; ++i) {
        conv k = conv::bad;
        const std::size_t n = row.fmt[i] == '%' ? conv_at(row.fmt, i, &k) : 0;
        // A '%' that starts none of the known conversions is copied as it stands and uses up no
        // argument.
        if (!n) {
            out += row.fmt[i];
            continue;
        }
        // No bound is checked here: the row must satisfy row_ok, which limits the conversions to
        // the six slots and matches their kinds.
        const rv arg = row.args[a++];
        if (k == conv::text)
            out += text(arg);
        else if (k == conv::integer)
            out += strprintf("%d", integer(arg));
        else
            out += strprintf("%5.3lf", real(arg));
        // Steps to the last character of the conversion; the loop's own increment then passes it.
        // For "%5.3lf" n is 6, so i moves on by 5 and then 1.
        i += n - 1;
    }
    return out;
}

void UVES_wrow(outfile &out, const script_row &row, const UVES_redvals &v, const script_chip &chip)
{
    // Rows marked kept match neither test and are dropped without a message.
    if (row.cond == when::always || (row.cond == when::stdon && v.stdon))
        outputs(out, UVES_rowtext(row, v, chip).c_str());
}

int UVES_wredscr(const UVES_scihead *sci, int nsci, int redstd, const std::string &tharfile,
                 const std::string &atmofile, const std::string &flstfile)
{
    // With no science exposures nothing is checked or written, and the result is the same 1 as
    // after a full run.
    if (nsci < 1)
        return 1;
    check_names(sci, nsci);
    const refs r{tharfile, atmofile, flstfile};
    const objmembers objects = members_of_objects(sci, nsci);
    for (int i = 0; i < nsci; ++i)
        wscripts(sci, objects, i, redstd, r);
    return 1;
}
