#include "outfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "fileopen.h"
#include "strprintf.h"

[[noreturn]] static void write_failed(outfile &out)
{
    const int err = errno;
    std::FILE *fp = out.fp;
    out.fp = nullptr;
    std::fclose(fp);
    errormsg("Cannot write to file %s: %s", out.name.c_str(), std::strerror(err));
}

outfile outopen(const char *question, const std::string &name, const char *fmt, ...)
{
    std::string asked = name;
    std::FILE *fp = faskwopen(question, asked, FASK_QUIET);
    if (!fp) {
        va_list ap;
        va_start(ap, fmt);
        const std::string msg = vstrprintf(fmt, ap);
        va_end(ap);
        errormsg("%s", msg.c_str());
    }
    return outfile(fp, name);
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
    errno = 0;
    const bool bad = std::fflush(fp) != 0 || std::ferror(fp);
    const int err = errno;
    if (std::fclose(fp) != 0 || bad)
        errormsg("Cannot write to file %s: %s", out.name.c_str(), std::strerror(bad ? err : errno));
}
