#include "listread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "infile.h"
#include "messages.h"

namespace {

// One read takes what a 128-character buffer holds: 127 characters at most,
// up to and with a new line, so a longer line comes in several pieces.
constexpr std::size_t PIECE = PATHLEN - 1;

bool readpiece(const infile &in, std::string *line)
{
    line->clear();
    int c;
    while (line->size() < PIECE && (c = std::getc(in.fp)) != EOF) {
        line->push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !line->empty() && !std::ferror(in.fp);
}

[[noreturn]] void readfatal(const infile &in, int lineno)
{
    errormsg("Problem reading file %s on line %d", in.name.c_str(), lineno);
}

std::string after_slash(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<UVES_head> table(int n)
{
    std::vector<UVES_head> heads;
    try {
        heads.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc &) {
        errormsg("Could not allocate memory for header array of size %d", n);
    }
    return heads;
}

void checkline(const infile &in, const std::string &line, int lineno)
{
    if (line[0] != '/')
        errormsg("FITS file path invalid on line %d in file\n\t%s.\n\tYou must use absolute path names - FITS file "
                 "names must begin with '/'.",
                 lineno, in.name.c_str());
}

// The check pass: every line a path; their number.
int countlines(const infile &in, const std::string &first)
{
    int count = 1;
    checkline(in, first, count);
    std::string line;
    while (readpiece(in, &line))
        checkline(in, line, ++count);
    if (std::ferror(in.fp))
        readfatal(in, count + 1);
    return count;
}

// The read pass: each line's first word is a record's path.
std::vector<UVES_head> readlist(const infile &in, int count)
{
    std::rewind(in.fp);
    std::vector<UVES_head> heads = table(count);
    std::string line;
    for (int i = 0; i < count; ++i) {
        // The list may have shrunk since the check pass.
        if (!readpiece(in, &line))
            readfatal(in, i + 1);
        const char *blanks = " \t\n";
        const std::size_t b = line.find_first_not_of(blanks);
        if (b == std::string::npos)
            errormsg("Incorrect format in line %d of file %s", i + 1, in.name.c_str());
        heads[i].path = line.substr(b, line.find_first_of(blanks, b) - b);
        heads[i].file = after_slash(heads[i].path);
    }
    return heads;
}

} // namespace

std::vector<UVES_head> UVES_rinput(const std::string &input, int debug)
{
    const infile in = inopen("Valid input FITS file or list?", input, "Can not open file %s", input.c_str());
    std::string first;
    if (!readpiece(in, &first))
        readfatal(in, 1);
    if (first.compare(0, 8, "SIMPLE  ") == 0) {
        std::vector<UVES_head> heads = table(1);
        heads[0].path = input;
        heads[0].file = after_slash(input);
        return heads;
    }
    const int count = countlines(in, first);
    std::vector<UVES_head> heads = readlist(in, count);
    if (debug)
        std::printf("INFO: Input file %s read successfully ...\n", input.c_str());
    return heads;
}

int qsort_mjd(const void *a, const void *b)
{
    const double x = static_cast<const UVES_head *>(a)->mjd, y = static_cast<const UVES_head *>(b)->mjd;
    if (x > y)
        return 1;
    if (x == y)
        return 0;
    return -1;
}

void UVES_sortmjd(std::vector<UVES_head> &heads)
{
    // The records hold strings, which qsort may not move byte by byte; and
    // qsort_mjd alone orders no NaN consistently, which std::sort needs.
    std::sort(heads.begin(), heads.end(), [](const UVES_head &a, const UVES_head &b) {
        if (std::isnan(a.mjd) || std::isnan(b.mjd))
            return std::isnan(a.mjd) && !std::isnan(b.mjd);
        return qsort_mjd(&a, &b) < 0;
    });
}
