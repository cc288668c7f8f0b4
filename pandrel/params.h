// Command line, environment and run parameters of Pandrel.
#pragma once

#include <string>

#include "Pandrel.h"

// Built-in reference frames, used when the environment names none.
constexpr const char *DEFAULT_THARFILE = "/usr/local/uves/calib/uves/ech/cal/thargood_3.tfits";
constexpr const char *DEFAULT_ATMOFILE = "/usr/local/uves/calib/uves/ech/cal/atmoexan.tfits";
constexpr const char *DEFAULT_FLSTFILE = "/usr/local/uves/calib/uves/ech/cal/flxstd.tfits";
constexpr const char *DEFAULT_INFOFILE = "Pandrel.info";
constexpr double PANDREL_VERSION = 0.54;
// Longest name accepted for the input and the header-info file.
constexpr std::size_t MAXNAME = 63;

// What main holds from the scan to the end of the run.
struct UVES_run {
    std::string input;    // empty until the command line names one
    std::string infofile = DEFAULT_INFOFILE;
    std::string tharfile;
    std::string atmofile;
    std::string flstfile;
    int scripts = 1;
    int list = 0;
    int info = 0;
    int macmap = 0;
    int redstd = 0;
    int debug = 0;
    UVES_params par{};
    int ncal = 0;
};

int UVES_params_init(UVES_params *par);
int UVES_params_set(UVES_params *par);

[[noreturn]] void usage();

// Environment, then the arguments left to right; may end the run with the
// usage text (status 3) or a fatal error. Does not apply the defaults.
void UVES_scanargs(int argc, char **argv, UVES_run *run);

// Defaults, the standard-star cut, the reference-frame warnings, ncal and
// the day fields: everything between the scan and opening the input.
void UVES_checkparams(UVES_run *run);
