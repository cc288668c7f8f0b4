// Pandrel: sort a night of raw UVES exposures and lay out their reduction.
#include "messages.h"
#include "params.h"

int main(int argc, char **argv)
{
    set_progname(argv[0]);
    UVES_run run;
    UVES_scanargs(argc, argv, &run);
    UVES_checkparams(&run);
    // A normal end is status 1 too.
    return 1;
}
