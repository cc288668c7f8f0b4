/*
 * Builds the names of the links, lists, maps and scripts that belong to an exposure, and ends the
 * program when one is too long. Each builder supplies a pattern, a limit and the head to blame;
 * UVES_name formats the text, measures it, and either returns it or stops in errormsg. The
 * builders look at length alone, so a caller must put the type through UVES_checktype before using
 * it as a file or directory name. Nothing is kept between calls.
 */
#include "names.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "strprintf.h"

bool UVES_safetype(const std::string &type)
{
    // An empty type passes, and so does punctuation other than '/': "a;b" is accepted, "a/b" is
    // not.
    return type != "." && type != ".." && type.find('/') == std::string::npos;
}

void UVES_checktype(const char *routine, const UVES_head &head)
{
    if (!UVES_safetype(head.type))
        errormsg("%s(): Target name %s of FITS file\n\t%s\n\tcannot be used as a file or directory name", routine,
                 head.type.c_str(), head.path.c_str());
}

std::string UVES_name(const char *routine, const UVES_head &head, std::size_t limit, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string name = vstrprintf(fmt, ap);
    // The argument list has to be closed in this function, and errormsg ends the program, so this
    // comes before the length check.
    va_end(ap);
    // A name of exactly limit characters passes: with 63, a 58-character type plus ".list" fits
    // and a 59-character one is fatal.
    if (name.size() > limit)
        errormsg("%s(): Name %s\n\tmade for target %s of FITS file\n\t%s\n\tis longer than %zu characters", routine,
                 name.c_str(), head.type.c_str(), head.path.c_str(), limit);
    return name;
}

std::string UVES_listname(const char *routine, const UVES_head &sci)
{
    return UVES_name(routine, sci, FILENAME_MAX63, "%s.list", sci.type.c_str());
}

std::string UVES_macmapname(const char *routine, const UVES_head &sci)
{
    return UVES_name(routine, sci, FILENAME_MAX63, "%s.macmap", sci.type.c_str());
}

std::string UVES_scilinkname(const char *routine, const UVES_scihead &sci)
{
    const UVES_head &h = sci.head;
    // %2.2d pads to two digits but does not cut, so seqno 7 gives "07" and 100 gives "100", one
    // character nearer the limit.
    return UVES_name(routine, h, LINKNAME_MAX127, "%s_%s_%s_%2.2d.fits", h.type.c_str(), h.catg.c_str(),
                     h.setting.c_str(), sci.seqno);
}

std::string UVES_callinkname(const char *routine, const UVES_head &cal, const UVES_scihead &sci, int m)
{
    // With cal as the head, a fatal message names the calibration's own target and file, although
    // setting and seqno come from the science exposure.
    return UVES_name(routine, cal, LINKNAME_MAX127, "%s_%s_%s_%2.2d_%2.2d.fits", cal.type.c_str(), cal.catg.c_str(),
                     sci.head.setting.c_str(), sci.seqno, m);
}

std::string UVES_linkpath(const char *routine, const UVES_head &head, const std::string &dir,
                          const std::string &linkname)
{
    return UVES_name(routine, head, LINKNAME_MAX127, "%s/%s", dir.c_str(), linkname.c_str());
}

std::string UVES_linktarget(const char *routine, const UVES_head &head, const std::string &cwd)
{
    // The path is passed through "%s" because a '%' inside it would otherwise be read as a
    // conversion.
    if (!head.path.empty() && head.path[0] == '/')
        return UVES_name(routine, head, LINKNAME_MAX127, "%s", head.path.c_str());
    return UVES_name(routine, head, LINKNAME_MAX127, "%s/%s", cwd.c_str(), head.path.c_str());
}

std::string UVES_infoname(const char *routine, const UVES_scihead &sci)
{
    const UVES_head &h = sci.head;
    return UVES_name(routine, h, FILENAME_MAX63, "%s/info_%s_%2.2d.dat", h.type.c_str(), h.setting.c_str(),
                     sci.seqno);
}

std::string UVES_sofname(const char *routine, const UVES_scihead &sci)
{
    const UVES_head &h = sci.head;
    return UVES_name(routine, h, FILENAME_MAX63, "%s/reduce_%s_%2.2d.sof", h.type.c_str(), h.setting.c_str(),
                     sci.seqno);
}

std::string UVES_prepprgname(const char *routine, const UVES_head &sci)
{
    return UVES_name(routine, sci, FILENAME_MAX63, "%s/reduce_prep.prg", sci.type.c_str());
}

std::string UVES_prepcplname(const char *routine, const UVES_head &sci)
{
    return UVES_name(routine, sci, FILENAME_MAX63, "%s/reduce_prep.cpl", sci.type.c_str());
}

std::string UVES_masterprgname(const char *routine, const UVES_head &sci)
{
    return UVES_name(routine, sci, FILENAME_MAX63, "%s/reduce_master.prg", sci.type.c_str());
}

std::string UVES_mastercplname(const char *routine, const UVES_head &sci)
{
    return UVES_name(routine, sci, FILENAME_MAX63, "%s/reduce_master.cpl", sci.type.c_str());
}

std::string UVES_makefilename(const char *routine, const UVES_head &sci)
{
    return UVES_name(routine, sci, FILENAME_MAX63, "%s/Makefile", sci.type.c_str());
}

std::string UVES_redprgname(const char *routine, const UVES_head &sci, const std::string &number)
{
    // number arrives as finished text, so padding is up to the caller: "01" gives
    // reduce_437_01.prg, "1" would give reduce_437_1.prg.
    return UVES_name(routine, sci, FILENAME_MAX63, "%s/reduce_%s_%s.prg", sci.type.c_str(), sci.setting.c_str(),
                     number.c_str());
}

std::string UVES_redcplname(const char *routine, const UVES_head &sci, const std::string &number)
{
    return UVES_name(routine, sci, FILENAME_MAX63, "%s/reduce_%s_%s.cpl", sci.type.c_str(), sci.setting.c_str(),
                     number.c_str());
}
