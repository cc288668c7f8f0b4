// Pandrel's chief header: the limits and the records every stage shares.
#pragma once

#include <array>
#include <string>

// At most this many calibrations of one type per science exposure.
constexpr int NCALMAX = 20;
// Candidates the search array holds per requested calibration.
constexpr int NCALBLK = 1000;

// Lengths of the text fields, terminator included, as the stored formats
// expect them; the writers refuse what would not fit.
constexpr std::size_t PATHLEN = 128; // path, file, linkto, linkname
constexpr std::size_t CARDLEN = 72;  // texts read from header cards
constexpr std::size_t NAMELEN = 64;  // arm, slit, names of written files

// Run parameters; -1 means unset until UVES_params_set.
struct UVES_params {
    double hrs_after;
    double hrs_before;
    double days_after;
    double days_before;
    int nbias;
    int nflat;
    int nwav;
    int nfmt;
    int nord;
    int nstd;
};

// One exposure, as the header reader found it.
struct UVES_head {
    double mjd = 0;     // start, MJD
    double slitw = 0;
    double exptime = 0; // seconds
    double rdttime = 0;
    double xfertim = 0;
    double mjd_end = 0; // end, MJD
    double temp1 = 0;   // blue-arm temperature
    double temp2 = 0;   // red-arm temperature
    double sens26 = 0;
    int red = 0;        // 1 red arm, 0 blue arm
    int biny = 0;
    int binx = 0;
    int enc = 0;        // grating encoder
    std::string path;   // FITS name as the input gave it
    std::string file;   // path after its last '/'
    std::string arcfile;
    std::string type;   // "bias", "flat", "thar" or the safe lower-case target name
    std::string object; // safe target name, case kept
    std::string catg;   // "sci", "std", "tst", "aqu", "cal", "wav", "ord", "fmt"
    std::string setting;// "%.0lf" of the central wavelength, or "red" / "blue" for a bias
    std::string mode;   // "dic", "blue", "red"; "NA" for a bias
    std::string linkto;   // scratch of the science copy: the link's target
    std::string linkname; // scratch of the science copy: "%s/%s" of directory and link
};

// One science exposure with its chosen calibrations, best first.
struct UVES_scihead {
    int seqno = 0;    // among science exposures of the same type and setting
    int seqno_cs = 0; // among those of the same object (case kept) and setting
    std::array<int, NCALMAX> bias{};
    int bias_cnt = 0;
    std::array<int, NCALMAX> flat{};
    int flat_cnt = 0;
    std::array<int, NCALMAX> wav{};
    int wav_cnt = 0;
    std::array<int, NCALMAX> ord{};
    int ord_cnt = 0;
    std::array<int, NCALMAX> fmt{};
    int fmt_cnt = 0;
    // A member named std hides the namespace below it: hence ::std.
    std::array<int, NCALMAX> std{};
    int std_cnt = 0;
    ::std::string stdname; // type of the first chosen standard star
    ::std::string arm;     // "red" or "blue"
    ::std::string slit;    // "s" and at least two digits
    UVES_head head;
};
