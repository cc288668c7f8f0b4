// A file open for reading, closed when its owner goes: the reading twin of
// outfile. A fatal error needs no close of its own first: exit closes the
// stream, and in the fuzz build the owner does.
#pragma once

#include <cstdio>
#include <string>

#include "messages.h"

struct infile {
    std::FILE *fp = nullptr;
    std::string name;

    infile() = default;
    infile(std::FILE *f, std::string n) : fp(f), name(std::move(n)) {}
    infile(const infile &) = delete;
    infile &operator=(const infile &) = delete;
    infile(infile &&o) noexcept : fp(o.fp), name(std::move(o.name)) { o.fp = nullptr; }
    ~infile()
    {
        if (fp)
            std::fclose(fp);
    }
};

// name opened with faskropen's code 5, fatal unless it passes the read
// test; when the stream cannot be opened after all, the fatal error of fmt
// and its arguments. Made beside outopen, in outfile.cpp.
infile inopen(const char *question, const std::string &name, const char *fmt, ...) UVES_PRINTF(3, 4);
