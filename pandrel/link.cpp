#include "link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "messages.h"
#include "names.h"
#include "outfile.h"

namespace {

const char *const ROUTINE = "UVES_link";

// A group of linked frames: where the science record keeps it, and how its
// frames are tagged in the information and SOF files.
struct linkgroup {
    // Pointers to members let one loop over GROUPS serve all kinds: s.*g.list is the index array
    // of the group in question and s.*g.cnt the number of entries in use.
    std::array<int, NCALMAX> UVES_scihead::*list;
    int UVES_scihead::*cnt;
    const char *infotag; // five characters
    const char *sofblue;
    const char *sofred;
    const char *word;    // the reduction steps that take the frame
};

// The science frame has no list of its own, so both member pointers are null. Only its tags may be
// used, by write_info and write_sof; group_count or plan_group would go through the null pointers.
const linkgroup SCIENCE = {nullptr, nullptr, "SCI  ", "SCIENCE_BLUE", "SCIENCE_RED", "sci"};

// In the order their links follow the science exposure's.
const linkgroup GROUPS[] = {
    {&UVES_scihead::std, &UVES_scihead::std_cnt, "STD  ", "STANDARD_BLUE", "STANDARD_RED", "std"},
    {&UVES_scihead::wav, &UVES_scihead::wav_cnt, "WAV  ", "ARC_LAMP_BLUE", "ARC_LAMP_RED", "wav1,wav2"},
    {&UVES_scihead::ord, &UVES_scihead::ord_cnt, "ORD  ", "ORDER_FLAT_BLUE", "ORDER_FLAT_RED", "ord"},
    {&UVES_scihead::fmt, &UVES_scihead::fmt_cnt, "FMT  ", "ARC_LAMP_FORM_BLUE", "ARC_LAMP_FORM_RED", "pred"},
    {&UVES_scihead::flat, &UVES_scihead::flat_cnt, "FLAT ", "FLAT_BLUE", "FLAT_RED", "flat"},
    {&UVES_scihead::bias, &UVES_scihead::bias_cnt, "BIAS ", "BIAS_BLUE", "BIAS_RED", "bias"},
};

// These are finished SOF lines in the three columns of write_sof, each with its own new line, as
// write_block adds none.
const char *const BLUE_PRODUCTS[] = {
    "masterbias_blue.fits MASTER_BIAS_BLUE flat,wav1,wav2,std,sci\n",
    "masterflat_blue.fits MASTER_FLAT_BLUE wav1,wav2,std,sci\n",
    "orderguesstable_blue.fits ORDER_GUESS_TAB_BLUE ord\n",
    "ordertable_blue.fits ORDER_TABLE_BLUE flat,wav1,wav2,std,sci\n",
    "lineguesstable_blue.fits LINE_GUESS_TAB_BLUE wav1,wav2\n",
    "weights_blue.fits WEIGHTS_BLUE wav2\n",
    "linetable_blue.fits LINE_TABLE_BLUE std,sci\n",
};

// Each blue product has two counterparts here, redl and redu, which makes 14 lines against 7.
const char *const RED_PRODUCTS[] = {
    "masterbias_redl.fits MASTER_BIAS_REDL flat,wav1,wav2,std,sci\n",
    "masterbias_redu.fits MASTER_BIAS_REDU flat,wav1,wav2,std,sci\n",
    "masterflat_redl.fits MASTER_FLAT_REDL wav1,wav2,std,sci\n",
    "masterflat_redu.fits MASTER_FLAT_REDU wav1,wav2,std,sci\n",
    "orderguesstable_redl.fits ORDER_GUESS_TAB_REDL ord\n",
    "orderguesstable_redu.fits ORDER_GUESS_TAB_REDU ord\n",
    "ordertable_redl.fits ORDER_TABLE_REDL flat,wav1,wav2,std,sci\n",
    "ordertable_redu.fits ORDER_TABLE_REDU flat,wav1,wav2,std,sci\n",
    "lineguesstable_redl.fits LINE_GUESS_TAB_REDL wav1,wav2\n",
    "lineguesstable_redu.fits LINE_GUESS_TAB_REDU wav1,wav2\n",
    "weights_redl.fits WEIGHTS_REDL wav2\n",
    "weights_redu.fits WEIGHTS_REDU wav2\n",
    "linetable_redl.fits LINE_TABLE_REDL std,sci\n",
    "linetable_redu.fits LINE_TABLE_REDU std,sci\n",
};

// These go to the end of the SOF file for either arm.
const char *const REFERENCES[] = {
    "thargood.fits LINE_REFER_TABLE pred,wav1,wav2\n",
    "atmoexan.fits EXTCOEFF_TABLE std\n",
    "flxstd.fits FLUX_STD_TABLE std\n",
};

// One calibration link of a science exposure, its names composed and checked.
struct calink {
    // Points into the caller's exposure table, which must stay in place until lay_out has written
    // the frame's line.
    const UVES_head *frame;
    const linkgroup *group;
    std::string name; // inside the object directory
    std::string path;
    std::string target;
};

// Everything one science exposure makes, named before anything is made.
struct scilink {
    bool opens = false; // first exposure of its object
    std::string info;
    std::string sof;
    std::string name;
    std::string path;
    std::string target;
    // Kept in the order of GROUPS, and within a group in the order of the science record's list;
    // lay_out links and writes them in this order.
    std::vector<calink> cals;
};

std::string current_dir()
{
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size()))
        errormsg("%s(): Cannot find the current directory\n\tfor links to relative paths: %s", ROUTINE,
                 std::strerror(errno));
    return buf.data();
}

// The working directory is asked only when a target needs it.
std::string target_of(const UVES_head &h, std::string &cwd)
{
    // An empty cwd means not asked yet. The first relative or empty path fills it, and later
    // targets of all exposures reuse the value, since the string belongs to UVES_link.
    if (cwd.empty() && (h.path.empty() || h.path[0] != '/'))
        cwd = current_dir();
    return UVES_linktarget(ROUTINE, h, cwd);
}

// A list index outside the table would link some other memory's name.
const UVES_head &calframe(const UVES_head *heads, int n, const UVES_scihead &s, int idx)
{
    // Valid indices run from 0 to n - 1; with 5 frames both -1 and 5 are fatal.
    if (idx < 0 || idx >= n)
        errormsg("%s(): Calibration index %d of science frame\n\t%s\n\tlies outside the exposure table of %d frames",
                 ROUTINE, idx, s.head.path.c_str(), n);
    return heads[idx];
}

int group_count(const UVES_scihead &s, const linkgroup &g)
{
    const int cnt = s.*g.cnt;
    // A count equal to NCALMAX still fits; one more would make plan_group read past the end of the
    // array. A count of zero passes and gives no links.
    if (cnt > NCALMAX)
        errormsg("%s(): %d calibrations listed for science frame\n\t%s\n\tbut at most %d fit", ROUTINE, cnt,
                 s.head.path.c_str(), NCALMAX);
    return cnt;
}

void plan_group(const UVES_head *heads, int n, const UVES_scihead &s, const linkgroup &g, std::string &cwd,
                scilink &p)
{
    const int cnt = group_count(s, g);
    // m is the number handed to the link's name and starts at 1, while the array starts at 0: the
    // second standard has m = 2 and is read from entry 1.
    for (int m = 1; m <= cnt; m++) {
        const UVES_head &e = calframe(heads, n, s, (s.*g.list)[m - 1]);
        // A standard's target name is part of its link's name.
        UVES_checktype(ROUTINE, e);
        calink c{&e, &g, UVES_callinkname(ROUTINE, e, s, m), "", ""};
        // The link goes into the directory of the science object, so the type is that of s and not
        // of e. The path is built from the link's name, so that must exist first.
        c.path = UVES_linkpath(ROUTINE, e, s.head.type, c.name);
        c.target = target_of(e, cwd);
        p.cals.push_back(std::move(c));
    }
}

// Anything already standing where an object directory goes, with the message
// making the directory would give.
void check_objdir(const std::string &dir)
{
    struct stat st;
    if (isdir(dir.c_str()))
        errormsg("UVES_link(): Object directory %s\n\talready exists!", dir.c_str());
    if (lstat(dir.c_str(), &st) == 0)
        errormsg("UVES_link(): Cannot create directory %s.\n\tCheck permission settings?", dir.c_str());
}

scilink plan_exposure(const UVES_head *heads, int n, const UVES_scihead &s, std::set<std::string> &objects,
                      std::string &cwd)
{
    UVES_checktype(ROUTINE, s.head);
    scilink p;
    p.opens = objects.insert(s.head.type).second;
    // What stands in the object directory's place is met before any name
    // of the exposure, as making the directory would meet it.
    if (p.opens)
        check_objdir(s.head.type);
    p.info = UVES_infoname(ROUTINE, s);
    p.sof = UVES_sofname(ROUTINE, s);
    p.name = UVES_scilinkname(ROUTINE, s);
    p.path = UVES_linkpath(ROUTINE, s.head, s.head.type, p.name);
    p.target = target_of(s.head, cwd);
    for (const linkgroup &g : GROUPS)
        plan_group(heads, n, s, g, cwd, p);
    return p;
}

// Its place was found free when the exposure was planned.
void make_objdir(const std::string &dir)
{
    if (mkdir(dir.c_str(), 0755) != 0)
        errormsg("UVES_link(): Cannot create directory %s.\n\tCheck permission settings?", dir.c_str());
}

// The science exposure's arm decides the temperature of every line of its file.
void write_info(outfile &out, const linkgroup &g, const std::string &name, const UVES_head &e, bool blue)
{
    // The tag opens the line and the rest follows on it, so its fixed five characters keep the
    // columns in place. The widths below are minimums: a name of more than 50 characters is
    // written whole and shifts the columns after it.
    outputs(out, g.infotag);
    outprintf(out, "%-50s %33s %4.1lf %8.2lf %.8lf %4.1lf %5.1lf %d\n", name.c_str(), e.file.c_str(), e.slitw,
              e.exptime, e.mjd, blue ? e.temp1 : e.temp2, e.sens26, e.enc);
}

void write_sof(outfile &out, const linkgroup &g, const std::string &name, bool blue)
{
    outprintf(out, "%s %s %s\n", name.c_str(), blue ? g.sofblue : g.sofred, g.word);
}

void make_scilink(UVES_head &h, const scilink &p)
{
    // The link's path and target are stored in the science record for the caller. Calibration
    // links are kept only in the plan, as the exposure table is const.
    h.linkname = p.path;
    // access follows links, so a link whose target is gone counts as absent here; symlink then
    // refuses the taken name and the second message appears.
    if (access(h.linkname.c_str(), F_OK) == 0)
        errormsg("UVES_link(): Symlink %s\n\tin directory %s already exists. Solution unknown!", p.name.c_str(),
                 h.type.c_str());
    h.linkto = p.target;
    if (symlink(h.linkto.c_str(), h.linkname.c_str()) != 0)
        errormsg("UVES_link(): Cannot create symlink %s\n\tto file %s\n\tCheck permission settings?",
                 h.linkname.c_str(), h.linkto.c_str());
}

void make_callink(const calink &c)
{
    // symlink never replaces an existing name, so a clash ends here without a separate check.
    if (symlink(c.target.c_str(), c.path.c_str()) != 0)
        errormsg("Cannot create symlink %s\n\tto file %s.\n\tCheck permission settings?", c.path.c_str(),
                 c.target.c_str());
}

// N comes from the array itself, so a table can grow without a count to keep in step.
template <std::size_t N> void write_block(outfile &out, const char *const (&lines)[N])
{
    for (const char *line : lines)
        outputs(out, line);
}

void lay_out(UVES_scihead &s, const scilink &p)
{
    if (p.opens)
        make_objdir(s.head.type);
    outfile info = outopen("Science exposure information file?", p.info,
                           "UVES_link(): Cannot open science exposure\n\tinformation file\n\t%s for writing",
                           p.info.c_str());
    outfile sof = outopen("Science exposure SOF file?", p.sof,
                          "UVES_link(): Cannot open science exposure\n\tSOF file\n\t%s for writing", p.sof.c_str());
    const bool blue = s.arm == "blue";
    write_info(info, SCIENCE, p.name, s.head, blue);
    write_sof(sof, SCIENCE, p.name, blue);
    make_scilink(s.head, p);
    for (const calink &c : p.cals) {
        make_callink(c);
        write_info(info, *c.group, c.name, *c.frame, blue);
        write_sof(sof, *c.group, c.name, blue);
    }
    if (blue)
        write_block(sof, BLUE_PRODUCTS);
    else
        write_block(sof, RED_PRODUCTS);
    write_block(sof, REFERENCES);
    outclose(info);
    outclose(sof);
}

} // namespace

int UVES_link(const UVES_head *heads, int n, UVES_scihead *sci, int nsci)
{
    // Every name of every object, and every object directory's place, is
    // checked before the first is made: a refused run leaves no half-built
    // layout for the next run to stop at. The plans are made again as they
    // are laid out, not kept: for a year of exposures they would outweigh the
    // rest of the run.
    std::set<std::string> objects;
    std::string cwd;
    for (int i = 0; i < nsci; i++)
        plan_exposure(heads, n, sci[i], objects, cwd);
    objects.clear();
    for (int i = 0; i < nsci; i++)
        lay_out(sci[i], plan_exposure(heads, n, sci[i], objects, cwd));
    return 1;
}
