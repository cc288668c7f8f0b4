// Every standardised name Pandrel writes, made in one place with its length
// limit checked here. A name that would not fit, or a target name that would
// lead outside the working directory, is a fatal error naming the routine
// that asked, the target and the FITS file it came from.
#pragma once

#include <string>

#include "Pandrel.h"
#include "messages.h"

// Longest names, without the terminator, of the stored fields.
constexpr std::size_t FILENAME_MAX63 = 63;  // info, SOF, list, case-map, script names
constexpr std::size_t LINKNAME_MAX127 = 127; // link names, link paths, link targets

// The target name itself (a record's type: lower case, with + - _ $ and the
// blank replaced) is made by the header reader, rf_target in headread.cpp.
// A target name that names a file or directory must stay one path component.
bool UVES_safetype(const std::string &type);

// Fatal unless head.type is safe.
void UVES_checktype(const char *routine, const UVES_head &head);

// printf into a name; fatal (routine, the name, the exposure's target and
// file) when it has more than limit characters.
std::string UVES_name(const char *routine, const UVES_head &head, std::size_t limit, const char *fmt, ...)
    UVES_PRINTF(4, 5);

std::string UVES_listname(const char *routine, const UVES_head &sci);
std::string UVES_macmapname(const char *routine, const UVES_head &sci);

// The science exposure's link: "%s_%s_%s_%2.2d.fits" of type, catg, setting, seqno.
std::string UVES_scilinkname(const char *routine, const UVES_scihead &sci);
// A calibration's link: its own type and catg, the science exposure's setting
// and seqno, and m, its 1-based place in its group.
std::string UVES_callinkname(const char *routine, const UVES_head &cal, const UVES_scihead &sci, int m);
// "%s/%s" of the object directory and a link name; head is the linked frame.
std::string UVES_linkpath(const char *routine, const UVES_head &head, const std::string &dir,
                          const std::string &linkname);
// A link's target: head.path unchanged when it begins with '/', else made
// absolute on cwd, since a relative target would resolve from the object
// directory. No symbolic link is resolved.
std::string UVES_linktarget(const char *routine, const UVES_head &head, const std::string &cwd);
// Information and SOF files of a science exposure, inside its object directory.
std::string UVES_infoname(const char *routine, const UVES_scihead &sci);
std::string UVES_sofname(const char *routine, const UVES_scihead &sci);

// The scripts and the Makefile of an object directory (sci.type), and the two
// scripts of one exposure, number being its "%2.2d" running number.
std::string UVES_prepprgname(const char *routine, const UVES_head &sci);
std::string UVES_prepcplname(const char *routine, const UVES_head &sci);
std::string UVES_masterprgname(const char *routine, const UVES_head &sci);
std::string UVES_mastercplname(const char *routine, const UVES_head &sci);
std::string UVES_makefilename(const char *routine, const UVES_head &sci);
std::string UVES_redprgname(const char *routine, const UVES_head &sci, const std::string &number);
std::string UVES_redcplname(const char *routine, const UVES_head &sci, const std::string &number);
