// gennight: writes one or more sample nights of raw UVES frames and a list of
// their absolute paths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gennight.h"
#include "messages.h"

// Prints to stderr and exits with 3, for -h and for a bad command line alike. Being noreturn, it
// lets callers go on without a branch for bad input.
[[noreturn]] static void gen_usage()
{
    std::fprintf(stderr,
                 "\nUsage: %s [OPTIONS] OUTDIR\n\n"
                 "Writes sample nights of raw UVES frames into OUTDIR and a list of\n"
                 "their absolute paths, one a line.\n\n"
                 "Options:\n"
                 "  -seed N        : Seed of the generated values (1).\n"
                 "  -nights N      : Number of nights (1).\n"
                 "  -mjd D         : MJD of the first night's afternoon (56446).\n"
                 "  -sci N         : Science exposures per night (8).\n"
                 "  -objects N     : Science targets, taken in turn through the nights\n"
                 "                   (0: the five sample targets each night).\n"
                 "  -std N         : Standard-star exposures per night (1).\n"
                 "  -tst N         : Test exposures per night (1).\n"
                 "  -aqu N         : Acquisition exposures per night (1).\n"
                 "  -bias N        : Biases per arm and binning (5).\n"
                 "  -flat N        : Flats per setup (5).\n"
                 "  -wav N         : ThAr wavelength frames per setup (2).\n"
                 "  -ord N         : ThAr order-definition frames per setup (1).\n"
                 "  -fmt N         : ThAr format-check frames per setup (1).\n"
                 "  -pad N         : Further ESO cards per header (0).\n"
                 "  -data NX NY    : Write images of NX x NY pixels; red frames then\n"
                 "                   hold the two chips as image extensions.\n"
                 "  -list FILE     : List file (OUTDIR/night.list).\n"
                 "  -h, -help      : Print this message.\n\n",
                 progname);
    std::exit(3);
}

// Reads argv[i] as a whole decimal number of at least lo. A missing argument, an empty one,
// trailing text as in 5x, or a value below lo ends in the usage message, so callers get a usable
// value or none.
static long number(int argc, char **argv, int i, long lo)
{
    char *end = nullptr;
    if (i >= argc)
        gen_usage();
    // strtol leaves end at the first character it did not take: at the start when there were no
    // digits, at the terminating null when all was read.
    const long v = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end || v < lo)
        gen_usage();
    return v;
}

int main(int argc, char **argv)
{
    // Must come first, since gen_usage prints progname.
    set_progname(argv[0]);
    gen_night_opts o;
    std::string outdir, list;
    // Options that take one count of 0 or more go straight into their field of o. A new one needs
    // only a row here and a line in the usage text.
    struct { const char *opt; int *count; } counts[] = {
        {"-nights", &o.nights}, {"-sci", &o.nsci}, {"-std", &o.nstd}, {"-tst", &o.ntst},
        {"-aqu", &o.naqu}, {"-objects", &o.nobj}, {"-bias", &o.nbias}, {"-flat", &o.nflat}, {"-wav", &o.nwav},
        {"-ord", &o.nord}, {"-fmt", &o.nfmt}, {"-pad", &o.pad},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool done = false;
        // The value is consumed by advancing i, while a keeps the option's own text for the
        // remaining comparisons.
        for (auto &c : counts)
            if (a == c.opt) {
                *c.count = static_cast<int>(number(argc, argv, ++i, 0));
                done = true;
            }
        if (done)
            continue;
        if (a == "-seed") {
            o.seed = static_cast<std::uint64_t>(number(argc, argv, ++i, 0));
        } else if (a == "-mjd") {
            // The date is read as an integer, so only whole days can be given.
            o.mjd0 = static_cast<double>(number(argc, argv, ++i, 40587));
        } else if (a == "-data") {
            o.nx = static_cast<int>(number(argc, argv, ++i, 1));
            o.ny = static_cast<int>(number(argc, argv, ++i, 1));
        } else if (a == "-list") {
            if (++i >= argc)
                gen_usage();
            list = argv[i];
        } else if (a == "-h" || a == "-help" || a[0] == '-' || !outdir.empty()) {
            // Reached by an unknown option and by a second directory too, as only one OUTDIR is
            // taken.
            gen_usage();
        } else {
            outdir = a;
        }
    }
    // Also catches an OUTDIR given as an empty argument, which passes the loop unnoticed.
    if (outdir.empty())
        gen_usage();
    if (list.empty())
        list = outdir + "/night.list";
    // The whole plan is held in memory before the first frame is written, pixel settings and cards
    // included.
    const std::vector<gen_planned> plan = gen_plan_night(o);
    std::string err;
    // The success line below is printed unconditionally, so this relies on errormsg ending the
    // program.
    if (gen_write_night(plan, outdir, list, &err) != 0)
        errormsg("%s", err.c_str());
    std::printf("%s: %zu frames in %s, listed in %s\n", progname, plan.size(), outdir.c_str(), list.c_str());
    return 0;
}
