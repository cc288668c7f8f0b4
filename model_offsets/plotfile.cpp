#include "plotfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileopen.h"
#include "messages.h"

namespace {

constexpr int LINELEN = 512;

// The open plot file. close() is the close the messages come after; the
// destructor only serves a fatal error that does not end the process.
struct moinput {
    std::FILE *fp = nullptr;
    const char *name;
    explicit moinput(const char *n) : name(n) {}
    moinput(const moinput &) = delete;
    moinput &operator=(const moinput &) = delete;
    ~moinput()
    {
        if (fp)
            std::fclose(fp);
    }
    void close()
    {
        std::fclose(fp);
        fp = nullptr;
    }
};

void openinput(moinput *in)
{
    std::string name = in->name;
    in->fp = faskropen("Valid input data file?", name, FASK_FATAL);
    if (!in->fp)
        errormsg("Can not open input data file %s", in->name);
}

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

int xheader(moinput *in)
{
    int nread = 0;
    const int h = findheader(in->fp, "XMOD", "XDIF", &nread);
    if (h == 0) {
        in->close();
        errormsg("Reached end of file at line %d in file %s.\n\tWas expecting to find a line containing both "
                 "the strings\n\t'XMOD' and 'XDIF'",
                 nread + 1, in->name);
    }
    return h;
}

int yheader(moinput *in)
{
    int nread = 0;
    const int h = findheader(in->fp, "YMOD", "YDIF", &nread);
    if (h == 0) {
        in->close();
        errormsg("Reached end of file at line %d in file %s.\n\tWas expecting to find a line containing both "
                 "the strings\n\t'YMOD' and 'YDIF'",
                 nread + 1, in->name);
    }
    return h;
}

[[noreturn]] void badline(moinput *in, int nline)
{
    in->close();
    errormsg("Incorrect format in line %d of file %s", nline, in->name);
}

// The number of data lines in the block after header line h.
int countpass(moinput *in, int h)
{
    char line[LINELEN];
    int n = 0;
    for (int nline = h + 1; std::fgets(line, LINELEN, in->fp); ++nline) {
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
void allocarrays(moinput *in, modarrays *m)
{
    const auto len = static_cast<std::uint64_t>(m->n);
    m->xmod.reset(darray(len));
    if (!m->xmod) {
        in->close();
        errormsg("Cannot allocate memory for xmod array\n\tof length %d", m->n);
    }
    m->xdif.reset(darray(len));
    if (!m->xdif) {
        in->close();
        errormsg("Cannot allocate memory for xdif array\n\tof length %d", m->n);
    }
    m->ymod.reset(darray(len));
    if (!m->ymod) {
        in->close();
        errormsg("Cannot allocate memory for ymod array\n\tof length %d", m->n);
    }
    m->ydif.reset(darray(len));
    if (!m->ydif) {
        in->close();
        errormsg("Cannot allocate memory for ydif array\n\tof length %d", m->n);
    }
}

// Second reading: past lines 1 to h, then the n data lines of the X block.
void readx(moinput *in, int h, modarrays *m)
{
    char line[LINELEN];
    for (int nline = 1; nline <= h; ++nline)
        if (!std::fgets(line, LINELEN, in->fp))
            errormsg("Problem reading line %d in file %s", nline, in->name);
    for (int i = 0; i < m->n; ++i) {
        const int nline = h + 1 + i;
        if (!std::fgets(line, LINELEN, in->fp))
            errormsg("Problem reading line %d in file %s", nline, in->name);
        if (std::sscanf(line, "%lf %lf", &m->xmod[i], &m->xdif[i]) != 2)
            badline(in, nline);
    }
}

// The Y block after header line h, at most n entries; the number read.
int ready(moinput *in, int h, modarrays *m)
{
    char line[LINELEN];
    int ny = 0;
    for (int nline = h + 1; std::fgets(line, LINELEN, in->fp); ++nline) {
        double a, b;
        const linekind k = classify(line, &a, &b);
        if (k == ENDLINE)
            break;
        if (k == OTHERLINE)
            badline(in, nline);
        if (ny == m->n) {
            in->close();
            errormsg("There appears to be more YMOD/YDIF data entries\n\tthan XMOD/XDIF entires (=%d)", m->n);
        }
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
    moinput in(name);
    openinput(&in);
    const int h = xheader(&in);
    m->n = countpass(&in, h);
    allocarrays(&in, m);
    std::rewind(in.fp);
    readx(&in, h, m);
    std::rewind(in.fp);
    const int hy = yheader(&in);
    const int ny = ready(&in, hy, m);
    if (ny < m->n) {
        in.close();
        errormsg("There appears to be fewer YMOD/YDIF data entries\n\t(=%d) than XMOD/XDIF entires (=%d)", ny,
                 m->n);
    }
    in.close();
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
