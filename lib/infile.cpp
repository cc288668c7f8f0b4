/*
 * Opens a name for reading as an owned stream, or reports the caller's formatted error.
 */
#include "infile.h"

#include <cstdarg>

#include "fileopen.h"
#include "strprintf.h"

infile inopen(const char *question, const std::string &name, const char *fmt, ...)
{
    std::string asked = name;
    std::FILE *fp = faskropen(question, asked, FASK_FATAL);
    if (!fp) {
        va_list ap;
        va_start(ap, fmt);
        const std::string msg = vstrprintf(fmt, ap);
        va_end(ap);
        // The "%s" keeps percent signs in the finished text from being formatted again.
        errormsg("%s", msg.c_str());
    }
    return infile(fp, name);
}
