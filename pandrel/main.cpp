// Pandrel: sort a night of raw UVES exposures and lay out their reduction.
#include <cstdio>
#include <new>
#include <vector>

#include "calsrch.h"
#include "headinfo.h"
#include "headread.h"
#include "listread.h"
#include "link.h"
#include "lists.h"
#include "messages.h"
#include "params.h"
#include "redscr.h"

// Fills each record in place from its own path. This must come before the sort and before the
// count of science frames, which use the mjd and catg read here.
static void read_headers(std::vector<UVES_head> &heads, int debug)
{
    for (UVES_head &h : heads)
        if (!UVES_rfitshead(h.path, &h))
            errormsg("Unknown error returned from UVES_rfitshead()");
    if (debug)
        std::printf("INFO: All FITS files read successfully ...\n");
}

static std::vector<UVES_scihead> science_records(const std::vector<UVES_head> &heads)
{
    int nsci = 0;
    for (const UVES_head &h : heads)
        if (h.catg == "sci")
            ++nsci;
    // The array gets its full size at once and is not resized later, so the pointers that
    // run_stages takes from it stay valid. The records are still blank here.
    std::vector<UVES_scihead> sci;
    try {
        sci.resize(static_cast<std::size_t>(nsci));
    } catch (const std::bad_alloc &) {
        errormsg("Could not allocate memory for science header array\n\tof size %d.", nsci);
    }
    return sci;
}

// The text goes out as it is, not as a format, and must bring its own new line.
static void info(int debug, const char *line)
{
    if (debug)
        std::fputs(line, stdout);
}

// The stages in their fixed order, each only where its flag asks for it.
static void run_stages(UVES_run &run, const std::vector<UVES_head> &heads, std::vector<UVES_scihead> &sci)
{
    const UVES_head *h = heads.data();
    const int n = static_cast<int>(heads.size());
    const int nsci = static_cast<int>(sci.size());
    if (run.info && !UVES_wheadinfo(h, n, run.infofile))
        errormsg("Uknown error returned from UVES_wheadinfo()");
    // The later stages read the calibrations found here, so this runs even when none of them is
    // asked for. The header-info file needs only the headers and can come first.
    if (!UVES_calsrch(h, n, sci.data(), nsci, &run.par, run.ncal))
        errormsg("Unknown error returned from UVES_calsrch()");
    info(run.debug, "INFO: Search for relevant calibration frames conducted successfully ...\n");
    if (run.list) {
        if (!UVES_list(h, n, sci.data(), nsci))
            errormsg("Unknown error returned from UVES_list()");
        info(run.debug, "INFO: Created lists of relevant files for each object successfully ...\n");
    }
    if (run.macmap) {
        if (!UVES_Macmap(h, n, sci.data(), nsci))
            errormsg("Unknown error returned from UVES_Macmap()");
        info(run.debug, "INFO: Created map of case-sensitive vs. insensitive object\n\tnames and file indices "
                        "successfully ...\n");
    }
    // The test of the flag comes first in the &&, so in debug mode UVES_link() is not called at
    // all.
    if (!run.debug && !UVES_link(h, n, sci.data(), nsci))
        errormsg("Unknown error returned from UVES_link()");
    if (!run.debug && run.scripts &&
        !UVES_wredscr(sci.data(), nsci, run.redstd, run.tharfile, run.atmofile, run.flstfile))
        errormsg("Unknown error returned from UVES_wredscr()");
}

int main(int argc, char **argv)
{
    // Messages such as the usage text print this name, so it is set before the arguments are read.
    set_progname(argv[0]);
    UVES_run run;
    UVES_scanargs(argc, argv, &run);
    UVES_checkparams(&run);
    std::vector<UVES_head> heads = UVES_rinput(run.input, run.debug);
    read_headers(heads, run.debug);
    // The order set here carries through to the object lists, which keep their records as they
    // come.
    UVES_sortmjd(heads);
    std::vector<UVES_scihead> sci = science_records(heads);
    run_stages(run, heads, sci);
    // A normal end is status 1 too.
    return 1;
}
