#include "plotfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "infile.h"
#include "messages.h"

namespace {

constexpr int LINELEN = 512;

enum linekind { DATALINE, ENDLINE, OTHERLINE };

// gnuplot's inline data: two numbers a line, up to a line beginning with 'e'.
linekind classify(const char *line, double *a, double *b)
{
    if (std::sscanf(line, "%lf %lf", a, b) == 2)
        return DATALINE;
    return line[0] == 'e' ? ENDLINE : OTHERLINE;
}

// Reads from the start for the first line holding both words; its number, or 0
// when none is found before the end of the file, with *nread the lines passed.
int findheader(std::FILE *fp, const char *w1, const char *w2, int *nread)
{
    char line[LINELEN];
    *nread = 0;
    while (std::fgets(line, LINELEN, fp)) {
        if (std::strstr(line, w1) && std::strstr(line, w2))
            // A header without its line end is the last line: no block follows.
            return std::feof(fp) ? 0 : *nread + 1;
        ++*nread;
    }
    return 0;
}

// The header line of a block, or the end of the file reported.
int blockheader(const infile &in, const char *mod, const char *dif)
{
    int nread = 0;
    const int h = findheader(in.fp, mod, dif, &nread);
    if (h == 0)
        errormsg("Reached end of file at line %d in file %s.\n\tWas expecting to find a line containing both "
                 "the strings\n\t'%s' and '%s'",
                 nread + 1, in.name.c_str(), mod, dif);
    return h;
}

[[noreturn]] void badline(const infile &in, int nline)
{
    errormsg("Incorrect format in line %d of file %s", nline, in.name.c_str());
}

// The number of data lines in the block after header line h.
int countpass(const infile &in, int h)
{
    char line[LINELEN];
    int n = 0;
    for (int nline = h + 1; std::fgets(line, LINELEN, in.fp); ++nline) {
        double a, b;
        const linekind k = classify(line, &a, &b);
        if (k == ENDLINE)
            break;
        if (k == OTHERLINE)
            badline(in, nline);
        ++n;
    }
    return n;
}

// Each array with its own message, as the four are named.
void allocarrays(modarrays *m)
{
    const auto len = static_cast<std::uint64_t>(m->n);
    m->xmod.reset(darray(len));
    if (!m->xmod)
        errormsg("Cannot allocate memory for xmod array\n\tof length %d", m->n);
    m->xdif.reset(darray(len));
    if (!m->xdif)
        errormsg("Cannot allocate memory for xdif array\n\tof length %d", m->n);
    m->ymod.reset(darray(len));
    if (!m->ymod)
        errormsg("Cannot allocate memory for ymod array\n\tof length %d", m->n);
    m->ydif.reset(darray(len));
    if (!m->ydif)
        errormsg("Cannot allocate memory for ydif array\n\tof length %d", m->n);
}

// Second reading: past lines 1 to h, then the n data lines of the X block.
void readx(const infile &in, int h, modarrays *m)
{
    char line[LINELEN];
    for (int nline = 1; nline <= h; ++nline)
        if (!std::fgets(line, LINELEN, in.fp))
            errormsg("Problem reading line %d in file %s", nline, in.name.c_str());
    for (int i = 0; i < m->n; ++i) {
        const int nline = h + 1 + i;
        if (!std::fgets(line, LINELEN, in.fp))
            errormsg("Problem reading line %d in file %s", nline, in.name.c_str());
        if (std::sscanf(line, "%lf %lf", &m->xmod[i], &m->xdif[i]) != 2)
            badline(in, nline);
    }
}

// The Y block after header line h, at most n entries; the number read.
int ready(const infile &in, int h, modarrays *m)
{
    char line[LINELEN];
    int ny = 0;
    for (int nline = h + 1; std::fgets(line, LINELEN, in.fp); ++nline) {
        double a, b;
        const linekind k = classify(line, &a, &b);
        if (k == ENDLINE)
            break;
        if (k == OTHERLINE)
            badline(in, nline);
        if (ny == m->n)
            errormsg("There appears to be more YMOD/YDIF data entries\n\tthan XMOD/XDIF entires (=%d)", m->n);
        m->ymod[ny] = a;
        m->ydif[ny] = b;
        ++ny;
    }
    return ny;
}

// Toward zero, as a conversion to int cuts; an int has no negative zero.
double cut(double v)
{
    const double t = std::trunc(v);
    return t == 0.0 ? 0.0 : t;
}

} // namespace

void mo_readplot(const char *name, modarrays *m)
{
    const infile in = inopen("Valid input data file?", name, "Can not open input data file %s", name);
    const int h = blockheader(in, "XMOD", "XDIF");
    m->n = countpass(in, h);
    allocarrays(m);
    std::rewind(in.fp);
    readx(in, h, m);
    std::rewind(in.fp);
    const int hy = blockheader(in, "YMOD", "YDIF");
    const int ny = ready(in, hy, m);
    if (ny < m->n)
        errormsg("There appears to be fewer YMOD/YDIF data entries\n\t(=%d) than XMOD/XDIF entires (=%d)", ny,
                 m->n);
}

// Halves go up, and a negative median is cut toward zero, since its fraction
// is never 0.5 or more.
double halfstep(double m)
{
    double v = 2.0 * m;
    if (v - cut(v) >= 0.5)
        v += 1.0;
    return cut(v) * 0.5;
}
