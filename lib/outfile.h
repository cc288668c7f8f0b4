// An output stream that is never allowed to fail silently: a failed write or
// close is a fatal error naming the file.
#pragma once

#include <cstdio>
#include <string>

#include "messages.h"

struct outfile {
    std::FILE *fp = nullptr;
    std::string name;

    outfile() = default;
    outfile(std::FILE *f, std::string n) : fp(f), name(std::move(n)) {}
    outfile(const outfile &) = delete;
    outfile &operator=(const outfile &) = delete;
    outfile(outfile &&o) noexcept : fp(o.fp), name(std::move(o.name)) { o.fp = nullptr; }
    // Dropped without outclose only on the way out of a fatal error.
    ~outfile()
    {
        if (fp)
            std::fclose(fp);
    }
};

// name created or truncated at once (faskwopen's code 4); when it cannot be
// opened, the fatal error of fmt and its arguments.
outfile outopen(const char *question, const std::string &name, const char *fmt, ...) UVES_PRINTF(3, 4);

void outprintf(outfile &out, const char *fmt, ...) UVES_PRINTF(2, 3);
void outputs(outfile &out, const char *text);
// Flushes and closes; fatal when either fails.
void outclose(outfile &out);
