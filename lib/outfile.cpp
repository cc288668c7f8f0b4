#include "outfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "fileopen.h"
#include "infile.h"
#include "strprintf.h"

[[noreturn]] static void write_failed(outfile &out)
{
    const int err = errno;
    std::FILE *fp = out.fp;
    // Cleared before errormsg, so that the destructor cannot close the stream a second time.
    out.fp = nullptr;
    std::fclose(fp);
    errormsg("Cannot write to file %s: %s", out.name.c_str(), std::strerror(err));
}

// A stream, or the message to end the run with when there is none.
struct opened {
    std::FILE *fp;
    std::string failure;
};

// A copy of name, since the asking codes may change it, opened the way code
// says; the message of fmt and ap when that gives no stream.
static opened named(bool write, int code, const char *question, const std::string &name, const char *fmt,
                    va_list ap) UVES_PRINTF(5, 0);
static opened named(bool write, int code, const char *question, const std::string &name, const char *fmt,
                    va_list ap)
{
    std::string asked = name;
    opened o{write ? faskwopen(question, asked, code) : faskropen(question, asked, code), ""};
    if (!o.fp)
        o.failure = vstrprintf(fmt, ap);
    return o;
}

// Called once the va_list is ended: the fuzz build's fatal error unwinds.
static std::FILE *or_fatal(const opened &o)
{
    if (!o.fp)
        errormsg("%s", o.failure.c_str());
    return o.fp;
}

outfile outopen(const char *question, const std::string &name, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const opened o = named(true, FASK_QUIET, question, name, fmt, ap);
    va_end(ap);
    return outfile(or_fatal(o), name);
}

infile inopen(const char *question, const std::string &name, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const opened o = named(false, FASK_FATAL, question, name, fmt, ap);
    va_end(ap);
    return infile(or_fatal(o), name);
}

void outprintf(outfile &out, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(out.fp, fmt, ap);
    va_end(ap);
    if (n < 0)
        write_failed(out);
}

void outputs(outfile &out, const char *text)
{
    if (std::fputs(text, out.fp) == EOF)
        write_failed(out);
}

void outclose(outfile &out)
{
    if (!out.fp)
        return;
    std::FILE *fp = out.fp;
    out.fp = nullptr;
    // Cleared because ferror can report an earlier failed write without setting errno now.
    errno = 0;
    const bool bad = std::fflush(fp) != 0 || std::ferror(fp);
    const int err = errno;
    if (std::fclose(fp) != 0 || bad)
        errormsg("Cannot write to file %s: %s", out.name.c_str(), std::strerror(bad ? err : errno));
}
