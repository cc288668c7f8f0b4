// model_offsets: the number of entries and the median X and Y offsets, in half
// steps, of the physical model, from the prediction recipe's plot commands.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages.h"
#include "outfile.h"
#include "plotfile.h"
#include "stats.h"

namespace {

constexpr std::size_t MAXNAME = 63;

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

} // namespace

int main(int argc, char **argv)
{
    set_progname(argv[0]);
    const std::string infile = scanargs(argc, argv);
    modarrays m;
    mo_readplot(infile.c_str(), &m);

    statset st{};
    if (!median(m.xdif.get(), nullptr, m.n, &st, 0))
        errormsg("Error determining median value of xdif");
    const double xoff = halfstep(st.med);
    if (!median(m.ydif.get(), nullptr, m.n, &st, 0))
        errormsg("Error determining median value of ydif");
    const double yoff = halfstep(st.med);

    outfile out(stdout, "standard output");
    outprintf(out, "%d %4.1lf %4.1lf\n", m.n, xoff, yoff);
    outclose(out);
    // A normal end is status 1 too.
    return 1;
}
