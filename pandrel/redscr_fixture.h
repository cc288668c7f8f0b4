// Shared by the script tests: science records built by hand, and a fresh
// working directory in which UVES_wredscr writes them out.
#pragma once

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pandrel.h"
#include "messages.h"
#include "redscr.h"
#include "run_program.h"
#include "tempdir.h"

namespace redscr_fixture {

constexpr const char *THAR = "/ref/thargood_3.tfits";
constexpr const char *ATMO = "/ref/atmoexan.tfits";
constexpr const char *FLST = "/ref/flxstd.tfits";

// A science exposure with every calibration type found once.
inline UVES_scihead science(const std::string &type, const std::string &setting, int seqno = 1,
                            const std::string &arm = "blue", int biny = 1, int binx = 1,
                            const std::string &slit = "s10")
{
    UVES_scihead s;
    s.seqno = s.seqno_cs = seqno;
    s.bias_cnt = 5;
    s.flat_cnt = 5;
    s.wav_cnt = s.ord_cnt = s.fmt_cnt = 1;
    s.arm = arm;
    s.slit = slit;
    s.head.type = type;
    s.head.object = type;
    s.head.catg = "sci";
    s.head.setting = setting;
    s.head.biny = biny;
    s.head.binx = binx;
    s.head.red = arm != "blue";
    s.head.path = "/raw/" + type + "_" + setting + ".fits";
    return s;
}

inline UVES_scihead with_standard(UVES_scihead s, const std::string &name)
{
    s.std_cnt = 1;
    s.stdname = name;
    return s;
}

// The test's own working directory for as long as it lives.
struct scriptdir {
    tempdir dir;
    std::string old;
    scriptdir()
    {
        char buf[4096];
        old = getcwd(buf, sizeof buf) ? buf : "/";
        if (chdir(dir.path.c_str()) != 0)
            std::abort();
        set_progname("Pandrel");
    }
    ~scriptdir()
    {
        if (chdir(old.c_str()) != 0)
            std::abort();
    }
    scriptdir(const scriptdir &) = delete;
    scriptdir &operator=(const scriptdir &) = delete;
};

// Makes the object directories, as the link stage would, and writes the scripts.
inline int write_scripts(const std::vector<UVES_scihead> &sci, int redstd)
{
    for (const UVES_scihead &s : sci)
        mkdir(s.head.type.c_str(), 0755);
    return UVES_wredscr(sci.data(), static_cast<int>(sci.size()), redstd, THAR, ATMO, FLST);
}

inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

inline std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The text with every occurrence of each "from" replaced, in the order
// given; a "from" that does not occur is an error of the test itself.
struct replacement {
    std::string from, to;
};
inline std::string replaced(std::string text, const std::vector<replacement> &reps)
{
    for (const replacement &r : reps) {
        std::size_t at = text.find(r.from);
        if (at == std::string::npos)
            throw std::logic_error("not in the text: " + r.from);
        for (; at != std::string::npos; at = text.find(r.from, at + r.to.size()))
            text.replace(at, r.from.size(), r.to);
    }
    return text;
}

// The text without the lines that hold any of the words.
inline std::string without_lines(const std::string &text, const std::vector<std::string> &words)
{
    std::string out;
    for (const std::string &l : lines_of(text))
        if (std::none_of(words.begin(), words.end(), [&](const std::string &w) { return l.find(w) != l.npos; }))
            out += l + "\n";
    return out;
}

// The text with a line put in after its first.
inline std::string with_second_line(const std::string &text, const std::string &line)
{
    const std::size_t nl = text.find('\n');
    return text.substr(0, nl + 1) + line + "\n" + text.substr(nl + 1);
}

// The two scripts of a record written alone, and what was printed meanwhile.
struct written {
    std::string prg, cpl, err;
};
inline written write_alone(const UVES_scihead &s, int redstd)
{
    scriptdir d;
    char number[16];
    std::snprintf(number, sizeof number, "%2.2d", s.seqno);
    testing::internal::CaptureStderr();
    write_scripts({s}, redstd);
    written w;
    w.err = testing::internal::GetCapturedStderr();
    const std::string base = s.head.type + "/reduce_" + s.head.setting + "_" + number;
    w.prg = read_file(base + ".prg");
    w.cpl = read_file(base + ".cpl");
    return w;
}

} // namespace redscr_fixture
