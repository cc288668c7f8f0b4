#include "messages.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *progname = nullptr;

static fatal_hook fatal_end = nullptr;

void set_progname(const char *argv0)
{
    const char *slash = std::strrchr(argv0, '/');
    progname = slash ? slash + 1 : argv0;
}

void set_fatal_hook(fatal_hook hook) { fatal_end = hook; }

static const char *name() { return progname ? progname : ""; }

// The caller's text and the newline: writes two and three of a message.
static void vbody(const char *fmt, va_list ap) UVES_PRINTF(1, 0);
static void vbody(const char *fmt, va_list ap)
{
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
}

void errormsg(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::fprintf(stderr, "\a%s: FATAL ERROR: ", name());
    vbody(fmt, ap);
    va_end(ap);
    if (fatal_end)
        fatal_end();
    // exit, not _exit: open stdio streams are flushed with what was written.
    std::exit(1);
}

void nferrormsg(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::fprintf(stderr, "\a%s: ERROR: ", name());
    vbody(fmt, ap);
    va_end(ap);
}

void warnmsg(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::fprintf(stderr, "%s: WARNING: ", name());
    vbody(fmt, ap);
    va_end(ap);
}

template <typename T> static T *zarray(std::uint64_t n, const char *msg)
{
    // One request even for n == 0; calloc zeroes every bit.
    void *p = n > SIZE_MAX / sizeof(T) ? nullptr : std::calloc(n ? n : 1, sizeof(T));
    if (!p) {
        nferrormsg("%s", msg);
        return nullptr;
    }
    return static_cast<T *>(p);
}

double *darray(std::uint64_t n)
{
    return zarray<double>(n, "darray(): Cannot allocate memory for array");
}

int *iarray(std::uint64_t n)
{
    return zarray<int>(n, "iarray(): Cannot allocate memory for array");
}

int isdir(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

int strlower(char *s)
{
    // Only A-Z change, as in the POSIX locale; bytes of 128 and above stay.
    for (; *s; ++s)
        if (*s >= 'A' && *s <= 'Z')
            *s = static_cast<char>(*s - 'A' + 'a');
    return 1;
}
