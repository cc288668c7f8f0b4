// model_offsets: the number of entries and the median X and Y offsets, in half
// steps, of the physical model, from the prediction recipe's plot commands.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileopen.h"
#include "messages.h"
#include "outfile.h"
#include "stats.h"

namespace {

constexpr std::size_t MAXNAME = 63;
constexpr int LINELEN = 512;

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "\n%s: Read the output from the CPL uves_cal_predict\n\tcommand to determine the offsets of the "
                 "physical model.\n",
                 progname);
    std::fprintf(stderr, "\nUsage: %s [OPTIONS] [INPUT DATA FILE]\n", progname);
    std::fprintf(stderr, "\nOptions:\n  -h, -help        : Print this message.\n\n");
    std::exit(3);
}

std::string scanargs(int argc, char **argv)
{
    std::string infile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-help" || a == "-h") {
            usage();
        } else if (infile.empty()) {
            if (access(argv[i], R_OK) != 0)
                errormsg("Input file %s does not exist", argv[i]);
            if (a.size() > MAXNAME)
                errormsg("Input file name too long: %s", argv[i]);
            infile = a;
        }
        // Later names are ignored untested.
    }
    if (infile.empty())
        usage();
    return infile;
}

std::FILE *openinput(const std::string &infile)
{
    std::string name = infile;
    std::FILE *fp = faskropen("Valid input data file?", name, FASK_FATAL);
    if (!fp)
        errormsg("Can not open input data file %s", infile.c_str());
    return fp;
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

int xheader(std::FILE *fp, const char *name)
{
    int nread = 0;
    const int h = findheader(fp, "XMOD", "XDIF", &nread);
    if (h == 0) {
        std::fclose(fp);
        errormsg("Reached end of file at line %d in file %s.\n\tWas expecting to find a line containing both "
                 "the strings\n\t'XMOD' and 'XDIF'",
                 nread + 1, name);
    }
    return h;
}

int yheader(std::FILE *fp, const char *name)
{
    int nread = 0;
    const int h = findheader(fp, "YMOD", "YDIF", &nread);
    if (h == 0) {
        std::fclose(fp);
        errormsg("Reached end of file at line %d in file %s.\n\tWas expecting to find a line containing both "
                 "the strings\n\t'YMOD' and 'YDIF'",
                 nread + 1, name);
    }
    return h;
}

[[noreturn]] void badline(std::FILE *fp, int nline, const char *name)
{
    std::fclose(fp);
    errormsg("Incorrect format in line %d of file %s", nline, name);
}

// The number of data lines in the block after header line h.
int countpass(std::FILE *fp, int h, const char *name)
{
    char line[LINELEN];
    int n = 0;
    for (int nline = h + 1; std::fgets(line, LINELEN, fp); ++nline) {
        double a, b;
        const linekind k = classify(line, &a, &b);
        if (k == ENDLINE)
            break;
        if (k == OTHERLINE)
            badline(fp, nline, name);
        ++n;
    }
    return n;
}

struct modarrays {
    double *xmod, *xdif, *ymod, *ydif;
};

modarrays allocarrays(std::FILE *fp, int n)
{
    const auto len = static_cast<std::uint64_t>(n);
    modarrays m;
    if (!(m.xmod = darray(len))) {
        std::fclose(fp);
        errormsg("Cannot allocate memory for xmod array\n\tof length %d", n);
    }
    if (!(m.xdif = darray(len))) {
        std::fclose(fp);
        errormsg("Cannot allocate memory for xdif array\n\tof length %d", n);
    }
    if (!(m.ymod = darray(len))) {
        std::fclose(fp);
        errormsg("Cannot allocate memory for ymod array\n\tof length %d", n);
    }
    if (!(m.ydif = darray(len))) {
        std::fclose(fp);
        errormsg("Cannot allocate memory for ydif array\n\tof length %d", n);
    }
    return m;
}

void freearrays(modarrays *m)
{
    for (double *p : {m->xmod, m->xdif, m->ymod, m->ydif})
        std::free(p);
}

// Second reading: past lines 1 to h, then the n data lines of the X block.
void readx(std::FILE *fp, int h, int n, modarrays *m, const char *name)
{
    char line[LINELEN];
    for (int nline = 1; nline <= h; ++nline)
        if (!std::fgets(line, LINELEN, fp))
            errormsg("Problem reading line %d in file %s", nline, name);
    for (int i = 0; i < n; ++i) {
        const int nline = h + 1 + i;
        if (!std::fgets(line, LINELEN, fp))
            errormsg("Problem reading line %d in file %s", nline, name);
        if (std::sscanf(line, "%lf %lf", &m->xmod[i], &m->xdif[i]) != 2)
            badline(fp, nline, name);
    }
}

// The Y block after header line h, at most n entries; the number read.
int ready(std::FILE *fp, int h, int n, modarrays *m, const char *name)
{
    char line[LINELEN];
    int ny = 0;
    for (int nline = h + 1; std::fgets(line, LINELEN, fp); ++nline) {
        double a, b;
        const linekind k = classify(line, &a, &b);
        if (k == ENDLINE)
            break;
        if (k == OTHERLINE)
            badline(fp, nline, name);
        if (ny == n) {
            std::fclose(fp);
            errormsg("There appears to be more YMOD/YDIF data entries\n\tthan XMOD/XDIF entires (=%d)", n);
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

// A median as a multiple of 0.5: halves go up, and a negative median is cut
// toward zero, since its fraction is never 0.5 or more.
double halfstep(double m)
{
    double v = 2.0 * m;
    if (v - cut(v) >= 0.5)
        v += 1.0;
    return cut(v) * 0.5;
}

} // namespace

int main(int argc, char **argv)
{
    set_progname(argv[0]);
    const std::string infile = scanargs(argc, argv);
    const char *name = infile.c_str();
    std::FILE *fp = openinput(infile);

    const int h = xheader(fp, name);
    const int n = countpass(fp, h, name);
    modarrays m = allocarrays(fp, n);
    std::rewind(fp);
    readx(fp, h, n, &m, name);
    std::rewind(fp);
    const int hy = yheader(fp, name);
    const int ny = ready(fp, hy, n, &m, name);
    if (ny < n) {
        std::fclose(fp);
        errormsg("There appears to be fewer YMOD/YDIF data entries\n\t(=%d) than XMOD/XDIF entires (=%d)", ny, n);
    }
    std::fclose(fp);

    statset st{};
    if (!median(m.xdif, nullptr, n, &st, 0))
        errormsg("Error determining median value of xdif");
    const double xoff = halfstep(st.med);
    if (!median(m.ydif, nullptr, n, &st, 0))
        errormsg("Error determining median value of ydif");
    const double yoff = halfstep(st.med);

    outfile out(stdout, "standard output");
    outprintf(out, "%d %4.1lf %4.1lf\n", n, xoff, yoff);
    outclose(out);
    freearrays(&m);
    // A normal end is status 1 too.
    return 1;
}
