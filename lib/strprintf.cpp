/*
 * Formats printf-style arguments into a std::string, measuring the length first and writing
 * second.
 */
#include "strprintf.h"

#include <cstdio>
#include <vector>

std::string vstrprintf(const char *fmt, va_list ap)
{
    va_list again;
    // The measuring call uses up ap, so the writing call needs its own copy.
    va_copy(again, ap);
    const int len = std::vsnprintf(nullptr, 0, fmt, ap);
    std::vector<char> buf(static_cast<std::size_t>(len < 0 ? 0 : len) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, again);
    va_end(again);
    return buf.data();
}

std::string strprintf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vstrprintf(fmt, ap);
    va_end(ap);
    return s;
}
