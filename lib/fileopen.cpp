/*
 * Turns a name and an option code into a stdio stream. Codes 1 to 3 first pass the name to
 * fask_ask_read or fask_ask_write, which may replace it; the others open it as given, code 5 after
 * an access test. An unknown code ends in errormsg.
 */
#include "fileopen.h"

#include <unistd.h>

#include "fileask.h"
#include "messages.h"

static bool readable(const std::string &name)
{
    // A leading '!' is a shell escape for the asking codes, never a file name.
    return access(name.c_str(), R_OK) == 0 && name[0] != '!';
}

std::FILE *faskropen(const char *question, std::string &name, int opt)
{
    switch (opt) {
    case FASK_ASK:
    case FASK_ASKDEF:
    case FASK_RETRY:
        fask_ask_read(question, name, opt);
        break;
    // No test here, so even a name with a leading '!' is opened.
    case FASK_QUIET:
        break;
    case FASK_FATAL:
        if (!readable(name))
            errormsg("faskropen(): Cannot open file %s for reading", name.c_str());
        break;
    default:
        errormsg("faskropen(): Unknown option: %d", opt);
    }
    return std::fopen(name.c_str(), "r");
}

std::FILE *faskwopen(const char *question, std::string &name, int opt)
{
    switch (opt) {
    case FASK_ASK:
    case FASK_ASKDEF:
    case FASK_RETRY:
        fask_ask_write(question, name, opt);
        return std::fopen(name.c_str(), "w");
    case FASK_QUIET:
        return std::fopen(name.c_str(), "w");
    case FASK_APPEND:
        return std::fopen(name.c_str(), "a");
    case FASK_FATAL:
        // W_OK fails for a missing file too, so this code only truncates existing files.
        if (access(name.c_str(), W_OK) != 0)
            errormsg("faskwopen(): Cannot open file %s for writing", name.c_str());
        return std::fopen(name.c_str(), "w");
    default:
        errormsg("faskwopen(): Unknown option: %d", opt);
    }
}
