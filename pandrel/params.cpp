/*
 * Turns the command line and the environment into the settings of one run. UVES_scanargs marks the
 * calibration limits as unset and then takes the words from left to right, so a later option
 * overrides an earlier one. UVES_checkparams must follow: it puts the defaults in place of what is
 * still unset, limits the counts and derives the values the calibration search uses. A malformed
 * command line ends in usage(), a value that cannot be used in errormsg(), and a missing reference
 * frame only in a warning.
 */
#include "params.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "messages.h"

namespace {

// The six count options: the word, the member its value goes to, and the
// default; the scan, the defaults and the usage text all read them here.
struct countopt {
    std::string_view opt;
    // A pointer to member lets one loop or one branch serve all six counts. A new count needs a
    // row in the table, but also a line in the usage text and a place in the maximum taken by
    // UVES_checkparams.
    int UVES_params::*count;
    int dflt;
};
constexpr countopt COUNTS[] = {
    {"-bias", &UVES_params::nbias, 5}, {"-flat", &UVES_params::nflat, 5}, {"-wav", &UVES_params::nwav, 1},
    {"-ord", &UVES_params::nord, 1},   {"-fmt", &UVES_params::nfmt, 1},   {"-std", &UVES_params::nstd, 0},
};
// The usage text shows the defaults in this order.
static_assert(COUNTS[0].opt == "-bias" && COUNTS[1].opt == "-flat" && COUNTS[2].opt == "-wav" &&
              COUNTS[3].opt == "-ord" && COUNTS[4].opt == "-fmt" && COUNTS[5].opt == "-std");

constexpr double HOURS = 12.0; // before and after

// The whole word must match. Null means that it is none of the six, and the scan goes on to its
// other options. The pointer leads into the constant table and stays valid.
const countopt *count_option(const std::string &word)
{
    for (const countopt &c : COUNTS)
        if (word == c.opt)
            return &c;
    return nullptr;
}

} // namespace

// Marks each limit as not given. This has to run before the scan, since it would wipe out values
// already read.
int UVES_params_init(UVES_params *par)
{
    par->hrs_after = par->hrs_before = -1.0;
    for (const countopt &c : COUNTS)
        par->*c.count = -1;
    return 1;
}

int UVES_params_set(UVES_params *par)
{
    // Only the exact unset value takes the default: -1 given is -1 unset.
    if (par->hrs_after == -1.0)
        par->hrs_after = HOURS;
    if (par->hrs_before == -1.0)
        par->hrs_before = HOURS;
    // A count of 0 is a real choice and is kept: -bias 0 collects no bias, while leaving -bias out
    // gives 5.
    for (const countopt &c : COUNTS)
        if (par->*c.count == -1)
            par->*c.count = c.dflt;
    return 1;
}

// Does not return, and its callers count on that: readint and readdouble would otherwise go on
// with a number that was never read. The text goes to stderr, for -h too.
void usage()
{
    std::fprintf(stderr, "\n%s: Sort ESO/VLT UVES exposures based on\n\theader-card values\n", progname);
    std::fprintf(stderr, "\nVersion: %4.2lf (03rd June 2013)\n", PANDREL_VERSION);
    std::fprintf(stderr, "\nUsage: %s [OPTIONS] [FITS file or list]\n", progname);
    std::fprintf(stderr,
                 "\n"
                 "Options:\n"
                 "  -c    = %4.1lf %4.1lf : Calibration period: Number of hours before and after\n"
                 "                       science exposures to search for calibration exposures.\n"
                 "  -bias = %1d         : Number of biases: Collect N biases per science exposure.\n"
                 "  -flat = %1d         : Number of flats: Collect N flats per science exposure\n"
                 "  -wav  = %1d         : Number of wavelength cal.s: Collect N wavs per science\n"
                 "                       exposure.\n"
                 "  -ord  = %1d         : Number of order definitions: Collect N ords per\n"
                 "                       science exposure.\n"
                 "  -fmt  = %1d         : Number of format checks: Collect N fmts per science\n"
                 "                       exposure.\n"
                 "  -std  = %1d         : Number of standards: Collect N stds per\n"
                 "                       science exposure.\n"
                 "  -redscr           : Turn off reduction script writing.\n"
                 "  -redstd           : Include standards in reduction scripts.\n"
                 "  -tharfile = %s\n"
                 "                    : Full absolute pathname of reference laboratory ThAr\n"
                 "                       frame. Only needed if environment variable\n"
                 "                       PANDREL_THARFILE not set.\n"
                 "  -atmofile = %s\n"
                 "                    : Full absolute pathname of reference atmospheric line\n"
                 "                       frame. Only needed if environment variable\n"
                 "                       PANDREL_ATMOFILE not set.\n"
                 "  -flstfile = %s\n"
                 "                    : Full absolute pathname of flux standard reference\n"
                 "                       frame. Only needed if environment variable\n"
                 "                       PANDREL_FLSTFILE not set.\n"
                 "  -info [opt. FILE] : Write a file containing header info. for FITS file list.\n"
                 "  -list             : Write lists of relevant files for each science exposure.\n"
                 "  -macmap [opt. FILE] : Write a file specifying the mapping of the science\n"
                 "                        object directories and file indices between\n"
                 "                        case-sensitive and case-insensitive operating systems,\n"
                 "                        e.g. Mac and linux, that would have been used before\n"
                 "                        upper-case object names were enforced in Version 0.40.\n"
                 "  -d                : Debug mode: search for errors associated with given\n"
                 "                       files; don't create any direcories, links or files.\n"
                 "  -h, -help         : Print this message.\n"
                 "\n",
                 HOURS, HOURS, COUNTS[0].dflt, COUNTS[1].dflt, COUNTS[2].dflt, COUNTS[3].dflt, COUNTS[4].dflt,
                 COUNTS[5].dflt, DEFAULT_THARFILE, DEFAULT_ATMOFILE, DEFAULT_FLSTFILE);
    // Status 3 sets this exit apart from a normal end, which is 1.
    std::exit(3);
}

static std::string envpath(const char *var, const char *fallback)
{
    // getenv gives null only for a variable that is not set, so a variable set to an empty text
    // still wins over the built-in path.
    const char *v = std::getenv(var);
    return v ? v : fallback;
}

// The value of a count or hour option: a number at the start of the word.
static int readint(int argc, char **argv, int i)
{
    int v;
    // The first test catches an option that is the last word, before argv is read there. sscanf
    // needs only a number at the start: "5x" gives 5 and "2.7" gives 2, while "x5" ends in the
    // usage text.
    if (i >= argc || std::sscanf(argv[i], "%d", &v) != 1)
        usage();
    return v;
}

static double readdouble(int argc, char **argv, int i)
{
    double v;
    // A negative number is accepted, but another option is not: in "-c 6 -d" the second value
    // cannot be read and the usage text follows.
    if (i >= argc || std::sscanf(argv[i], "%lf", &v) != 1)
        usage();
    return v;
}

// The optional name of -info and -macmap: the next word unless it is an
// option. Returns the index of the last argument consumed.
static int optname(int argc, char **argv, int i, std::string *name)
{
    // The next word is taken whatever it is, so in "-info in.list" the list becomes the info
    // file's name and no input is left. Another option in between, as in "-info -d in.list",
    // prevents that. When nothing is taken, the name stays empty and the caller keeps its default.
    if (i + 1 >= argc || argv[i + 1][0] == '-')
        return i;
    const std::string arg = argv[i + 1];
    const char *blanks = " \t\n\v\f\r";
    // Only the first word inside the argument counts: for "  my.info x" b is 2, the next blank is
    // at 9, and the 7 characters between them are the name. Without a further blank the length
    // runs past the end and substr stops there.
    const std::size_t b = arg.find_first_not_of(blanks);
    if (b == std::string::npos)
        usage();
    *name = arg.substr(b, arg.find_first_of(blanks, b) - b);
    return i + 1;
}

static int refpath(int argc, char **argv, int i, std::string *path, const char *msg)
{
    // A '/' anywhere in the word is enough here. Whether the frame can be read is looked at only
    // in UVES_checkparams.
    if (i + 1 >= argc || !std::strchr(argv[i + 1], '/'))
        errormsg("%s", msg);
    *path = argv[i + 1];
    return i + 1;
}

static void inputpath(const char *arg, UVES_run *run)
{
    // Any word that is not a known option arrives here, so a mistyped "-bais" is reported as a
    // file that does not exist.
    if (access(arg, R_OK) != 0)
        errormsg("File %s does not exist", arg);
    if (std::strlen(arg) > MAXNAME)
        errormsg("Input file name too long: %s", arg);
    // With several input names the last one is used.
    run->input = arg;
}

void UVES_scanargs(int argc, char **argv, UVES_run *run)
{
    if (argc < 2)
        usage();
    // The environment is read before the options, so that a path given with -tharfile and its like
    // replaces it.
    run->tharfile = envpath("PANDREL_THARFILE", DEFAULT_THARFILE);
    run->atmofile = envpath("PANDREL_ATMOFILE", DEFAULT_ATMOFILE);
    run->flstfile = envpath("PANDREL_FLSTFILE", DEFAULT_FLSTFILE);
    if (!UVES_params_init(&run->par))
        errormsg("Error returned from UVES_params_init()");
    UVES_params &par = run->par;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-d") {
            run->debug = 1;
        } else if (a == "-c") {
            // Two statements, not one call with two arguments, because each moves i and the order
            // must be before, then after.
            par.hrs_before = readdouble(argc, argv, ++i);
            par.hrs_after = readdouble(argc, argv, ++i);
        } else if (const countopt *c = count_option(a)) {
            par.*c->count = readint(argc, argv, ++i);
            // The place on the command line matters: "-redstd -std 0" leaves the standards out of
            // the scripts, "-std 0 -redstd" puts them back in.
            if (c->count == &UVES_params::nstd && par.nstd == 0)
                run->redstd = 0;
        } else if (a == "-info") {
            run->info = 1;
            std::string name;
            i = optname(argc, argv, i, &name);
            if (!name.empty()) {
                if (name.size() > MAXNAME)
                    errormsg("Header info. file name given with -info too long: %s", name.c_str());
                run->infofile = name;
            }
        } else if (a == "-macmap") {
            // The case maps are named after their objects; the name is only consumed.
            run->macmap = 1;
            std::string unused;
            i = optname(argc, argv, i, &unused);
        } else if (a == "-list") {
            run->list = 1;
        } else if (a == "-redscr") {
            run->scripts = 0;
        } else if (a == "-redstd") {
            run->redstd = 1;
        } else if (a == "-tharfile") {
            i = refpath(argc, argv, i, &run->tharfile, "Must specify full pathname of lab. ThAr frame");
        } else if (a == "-atmofile") {
            i = refpath(argc, argv, i, &run->atmofile, "Must specify full pathname of reference Atmo. frame");
        } else if (a == "-flstfile") {
            i = refpath(argc, argv, i, &run->flstfile,
                        "Must specify full pathname of reference Flx. std. frame");
        } else if (a == "-help" || a == "-h") {
            usage();
        } else {
            inputpath(argv[i], run);
        }
    }
    // Options alone are not enough: without an input there is nothing to sort.
    if (run->input.empty())
        usage();
}

// Only a warning, since the scripts hold the path as text and can be written without the frame.
static void refwarn(const std::string &path, const char *what)
{
    if (access(path.c_str(), R_OK) != 0)
        warnmsg("%s\n\t%s\n\tdoes not exist. Will write reduction preparation scripts regardless.", what,
                path.c_str());
}

void UVES_checkparams(UVES_run *run)
{
    UVES_params &par = run->par;
    if (!UVES_params_set(&par))
        errormsg("Error returned from UVES_params_set()");
    // The defaults are in place by now. The cut to 1 comes before the maximum below, so a large
    // -std cannot raise ncal.
    if (par.nstd >= 2) {
        warnmsg("At present, there is no provision for selecting more\n\tthan 1 standard exposure per "
                "science exposure. Continuing to run with\n\tN=1 for the standard calibration files");
        par.nstd = 1;
    }
    if (run->scripts) {
        refwarn(run->tharfile, "ThAr laboratory frame");
        refwarn(run->atmofile, "Atmospheric line reference frame");
        refwarn(run->flstfile, "Flux standard reference frame");
    }
    // The largest single count, not the sum: the defaults 5, 5, 1, 1, 1 and 0 give 5.
    run->ncal = std::max({par.nbias, par.nflat, par.nwav, par.nfmt, par.nord, par.nstd});
    // Each group of a science record is an array of NCALMAX places, so a larger count would not
    // fit.
    if (run->ncal > NCALMAX)
        errormsg("To many calibrations requested, %d.\n\tIncrease NCALMAX in Pandrel", run->ncal);
    // The mjd of an exposure is in days, so the limits are turned into days as well: 12 hours
    // become 0.5. This must follow UVES_params_set, or an unset -1 would be divided.
    par.days_before = par.hrs_before / 24;
    par.days_after = par.hrs_after / 24;
}
