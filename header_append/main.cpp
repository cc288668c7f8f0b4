// header_append: copy the header of one HDU of a FITS file into a new HDU
// appended to an existing FITS file, or to every FITS file of a list.
#include <fitsio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fitsowner.h"
#include "infile.h"
#include "messages.h"

namespace {

// Names on the command line fill 64-character fields; listed names one less.
constexpr std::size_t MAXNAME = 63;
constexpr std::size_t MAXLISTNAME = 62;
constexpr int LINELEN = 128;

struct happend_args {
    std::string infile;
    std::string outfile;
    int ext = -1;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "\n%s: Copy a header from one FITS file\n\tto a new, empty HDU in an existing, non-empty "
                 "FITS file.\n",
                 progname);
    std::fprintf(stderr, "\nUsage: %s [OPTIONS] [INPUT FITS FILE] [OUTPUT FITS file or list]\n", progname);
    std::fprintf(stderr,
                 "\nOptions:\n"
                 "  -h, -help        : Print this message.\n"
                 "  -ext  = %2d       : Copy header in extension number x from input file.\n\n",
                 0);
    std::exit(3);
}

void takename(const char *word, happend_args *args)
{
    if (args->infile.empty()) {
        if (access(word, R_OK) != 0)
            errormsg("Input file %s does not exist", word);
        if (std::strlen(word) > MAXNAME)
            errormsg("Input file name too long: %s", word);
        args->infile = word;
    } else if (args->outfile.empty()) {
        if (access(word, W_OK) != 0)
            errormsg("Input file %s either does not exist or\n\tcannot be written to", word);
        if (std::strlen(word) > MAXNAME)
            errormsg("Input file name too long: %s", word);
        args->outfile = word;
    }
    // Words after both names are ignored untested.
}

happend_args scanargs(int argc, char **argv)
{
    if (argc < 2)
        usage();
    happend_args args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-ext") {
            if (++i >= argc || std::sscanf(argv[i], "%d", &args.ext) != 1)
                usage();
        } else if (a == "-help" || a == "-h") {
            usage();
        } else {
            takename(argv[i], &args);
        }
    }
    if (args.infile.empty() || args.outfile.empty())
        usage();
    if (args.ext < 0)
        args.ext = 0;
    return args;
}

// The input, moved to the HDU whose header is copied.
void openinput(const happend_args &args, fitsowner *in)
{
    int status = 0;
    const char *name = args.infile.c_str();
    if (fits_open_file(&in->fptr, name, READONLY, &status))
        errormsg("Cannot open input FITS file %s", name);
    int nhdu = 0;
    if (ffthdu(in->fptr, &nhdu, &status))
        errormsg("Cannot find number of HDUs in file %s", name);
    if (args.ext >= nhdu)
        errormsg("Cannot copy extension number %d from file\n\t%s since only %d HDUs exist", args.ext, name, nhdu);
    int hdutype = 0;
    if (ffmrhd(in->fptr, args.ext, &hdutype, &status))
        errormsg("Cannot move to extension %d (HDU %d)\n\tin FITS file %s.", args.ext, args.ext + 1, name);
}

// Whether the new HDU, number hdunum, is in the closed file in full. CFITSIO
// writes through stdio and drops the errors of its last buffered writes, so a
// full disk shows only as a file that stops short of the new HDU's end.
bool written(const char *name, int hdunum)
{
    fitsowner f;
    int status = 0, hdutype = 0;
    LONGLONG headstart = 0, datastart = 0, dataend = 0;
    if (fits_open_file(&f.fptr, name, READONLY, &status) ||
        ffmahd(f.fptr, hdunum, &hdutype, &status) ||
        ffghadll(f.fptr, &headstart, &datastart, &dataend, &status))
        return false;
    // Loading the last record of the HDU fails when the file is shorter.
    return ffmbyt(f.fptr, dataend - 1, 0, &status) == 0;
}

// Closes the extended file; false when the new HDU did not reach it.
bool closeoutput(fitsowner *out, const char *name)
{
    int hdunum = 0;
    ffghdn(out->fptr, &hdunum);
    int status = 0;
    ffclos(out->fptr, &status);
    out->fptr = nullptr;
    return status == 0 && written(name, hdunum);
}

void copysingle(const happend_args &args, fitsowner *in, fitsowner *out)
{
    int status = 0;
    if (ffcphd(in->fptr, out->fptr, &status)) {
        in->close();
        out->close();
        errormsg("Failed to copy header from input file %s\n\tto output file %s", args.infile.c_str(),
                 args.outfile.c_str());
    }
    if (!closeoutput(out, args.outfile.c_str())) {
        in->close();
        errormsg("Cannot write the new HDU to output FITS file %s", args.outfile.c_str());
    }
    in->close();
}

// Appends the header to the file named on one list line.
void copylisted(const happend_args &args, const char *line, int nline, const std::string &listname,
                fitsowner *in)
{
    char word[LINELEN];
    if (std::sscanf(line, "%127s", word) != 1) {
        in->close();
        errormsg("Incorrect format in line %d of file %s", nline, listname.c_str());
    }
    if (std::strlen(word) > MAXLISTNAME) {
        in->close();
        errormsg("Output file name\n\t%s\n\tspecified on line %d of output list\n\tfile %s is too long", word,
                 nline, listname.c_str());
    }
    fitsowner out;
    int status = 0;
    if (fits_open_file(&out.fptr, word, READWRITE, &status)) {
        in->close();
        errormsg("Cannot open output FITS file %s\n\tspecified on line %d of output file list %s", word, nline,
                 listname.c_str());
    }
    if (ffcphd(in->fptr, out.fptr, &status)) {
        in->close();
        out.close();
        errormsg("Failed to copy header from input file %s\n\tto output file %s specified on line %d\n\tof "
                 "output file list %s",
                 args.infile.c_str(), word, nline, listname.c_str());
    }
    if (!closeoutput(&out, word)) {
        in->close();
        errormsg("Cannot write the new HDU to output FITS file %s\n\tspecified on line %d of output file list %s",
                 word, nline, listname.c_str());
    }
}

void copylist(const happend_args &args, fitsowner *in)
{
    const std::string &listname = args.outfile;
    const infile list =
        inopen("Valid list of output FITS files?", listname, "Can not open out file %s", listname.c_str());
    char line[LINELEN];
    int nline = 1;
    // A line longer than the buffer is read in pieces, each one a line of its own.
    for (; std::fgets(line, LINELEN, list.fp); ++nline)
        copylisted(args, line, nline, listname, in);
    if (!std::feof(list.fp)) {
        in->close();
        errormsg("Problem reading file %s on line %d", listname.c_str(), nline);
    }
    in->close();
}

} // namespace

int main(int argc, char **argv)
{
    set_progname(argv[0]);
    const happend_args args = scanargs(argc, argv);
    fitsowner in;
    openinput(args, &in);
    fitsowner out;
    int status = 0;
    if (fits_open_file(&out.fptr, args.outfile.c_str(), READWRITE, &status) == 0) {
        copysingle(args, &in, &out);
    } else {
        // Not a FITS file it can extend: the output name is a list of them.
        out.fptr = nullptr;
        copylist(args, &in);
    }
    // A normal end is status 1 too.
    return 1;
}
