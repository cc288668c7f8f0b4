// Vexolan: the per-order report of a wavelength-calibration line table, or in
// a tolerance-finding mode one decision line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linetab.h"
#include "messages.h"
#include "report.h"
#include "tolerance.h"

namespace {

// The input name lives in a 64-character field.
const std::size_t MAXNAME = 63;
// These defaults also fill the usage text, so the help follows when they change.
const int DEF_TOLM = 0;
const int DEF_VERB = 2;

// -1 marks a level not given on the command line; scanargs replaces it with the default.
struct vexolan_run {
    std::string input;
    int tolm = -1;
    int verb = -1;
};

// Serves both -h and bad arguments. It writes to stderr, which keeps standard output for the
// report, and never returns, so callers need no path after it.
[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "\n%s: Read in the wavelength calibration results from the CPL\n\tuves_cal_wavecal command and "
                 "display some relevant information\n",
                 progname);
    std::fprintf(stderr, "\nUsage: %s [OPTIONS] [INPUT FITS FILE]\n", progname);
    std::fprintf(stderr,
                 "\nOptions:\n"
                 "  -h, -help        : Print this message.\n"
                 "  -tolm = %1d        : Tolerance-finding mode (0=none, 1=first iteration, 2=second\n"
                 "                         3=check).\n"
                 "  -verb = %1d        : Verbosity level (2=all, 1=some, 0=minimal).\n"
                 "\n",
                 DEF_TOLM, DEF_VERB);
    std::exit(3);
}

// A missing value or one that does not start with a number ends in the usage text. Only the
// leading number is read, so 2abc gives 2.
int readint(int argc, char **argv, int i)
{
    int v;
    if (i >= argc || std::sscanf(argv[i], "%d", &v) != 1)
        usage();
    return v;
}

// The file is tested before the length; a name of 63 characters still passes.
void inputname(const char *arg, vexolan_run *run)
{
    if (access(arg, R_OK) != 0)
        errormsg("Input file %s does not exist", arg);
    if (std::strlen(arg) > MAXNAME)
        errormsg("Input file name too long: %s", arg);
    run->input = arg;
}

// The ++i in an option branch steps over its value. An unknown option is taken as the input name
// if none has been set yet.
void scanargs(int argc, char **argv, vexolan_run *run)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-tolm")
            run->tolm = readint(argc, argv, ++i);
        else if (a == "-verb")
            run->verb = readint(argc, argv, ++i);
        else if (a == "-help" || a == "-h")
            usage();
        else if (run->input.empty())
            inputname(argv[i], run);
        // Names after the first are ignored untested.
    }
    if (run->input.empty())
        usage();
    // A negative level given by the user also becomes the default.
    if (run->tolm < 0)
        run->tolm = DEF_TOLM;
    if (run->verb < 0)
        run->verb = DEF_VERB;
}

// The CPL scripts keep the report in a file: a lost write must not pass
// for a finished report.
void check_stdout()
{
    // Flushing brings out errors still waiting in the buffer; ferror catches writes that failed
    // earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        errormsg("Cannot write the report to standard output");
}

}  // namespace

int main(int argc, char **argv)
{
    // Comes first because the usage text prints progname.
    set_progname(argv[0]);
    vexolan_run run;
    scanargs(argc, argv, &run);
    linetab ts;
    UVES_rlinetab(run.input.c_str(), &ts);
    UVES_linestat(&ts, run.input.c_str());
    if (run.tolm == 0)
        UVES_report(ts, run.verb);
    else
        UVES_tolfind(&ts, run.tolm, run.input.c_str());
    UVES_freelinetab(&ts);
    // Must follow all output, or a later failed write would go unnoticed.
    check_stdout();
    return 1;
}
