// Writing raw UVES frames and whole sample nights: the tests' fixtures and the
// demo's input. A frame is a list of header cards per HDU, built with valid
// defaults for its kind; any card can be changed, removed or added before it
// is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum gen_kind { GEN_SCI, GEN_STD, GEN_TST, GEN_AQU, GEN_BIAS, GEN_FLAT, GEN_WAV, GEN_ORD, GEN_FMT };

// GEN_RAW writes sval as the whole 80-character card, for odd cards.
enum gen_valtype { GEN_STR, GEN_DBL, GEN_INT, GEN_LOG, GEN_RAW };

struct gen_card {
    std::string key; // as CFITSIO takes it: "HIERARCH ESO DPR TYPE" whole
    gen_valtype vtype = GEN_STR;
    std::string sval;
    double dval = 0;
    long ival = 0; // also the value of GEN_LOG
    std::string comment;
};

struct gen_hdu {
    int table = 0; // 1: a binary table of no rows instead of an image
    std::vector<gen_card> cards;
    int nx = 0, ny = 0; // image size; 0 leaves the image without data
    double level = 0;   // mean pixel value
    double noise = 0;   // spread of the pixel values
};

struct gen_frame {
    gen_hdu prim;
    std::vector<gen_hdu> ext; // further HDUs, in order
    int red = 0;              // arm the frame was made for
    std::uint64_t seed = 1;   // pixel noise
};

// How an exposure was taken.
struct gen_setup {
    int red = 0;
    double wlen = 437;        // central wavelength, nm
    std::string mode = "BLUE";// "BLUE", "RED", "DICHR#1", "DICHR#2"
    int binx = 1, biny = 1;
    double slit = 1.0;        // arcsec
    int enc = 0;              // grating encoder; 0 derives it from wlen
};

struct gen_exposure {
    gen_kind kind = GEN_SCI;
    gen_setup setup;
    double mjd = 56446.98;    // 2013-06-03T23:31:12
    double exptime = -1;      // -1: the kind's usual time
    std::string target;       // OBS TARG NAME; empty: the kind's usual name
};

// A valid frame of the exposure: every card the header reader needs, in a
// realistic order, with realistic values.
gen_frame gen_make(const gen_exposure &e);
// gen_make of the defaults above for that kind and arm (blue 437 or red 564).
gen_frame gen_default(gen_kind kind, int red = 0);

// Card editing. Setting a card that exists replaces its value and type in
// place; a new card goes to the end. The frame versions act on the primary.
void gen_set(gen_hdu &h, const std::string &key, const std::string &value);
void gen_set(gen_hdu &h, const std::string &key, const char *value);
void gen_set(gen_hdu &h, const std::string &key, double value);
void gen_set(gen_hdu &h, const std::string &key, int value);
void gen_set_log(gen_hdu &h, const std::string &key, bool value);
void gen_set_raw(gen_hdu &h, const std::string &card80);
void gen_set(gen_frame &f, const std::string &key, const std::string &value);
void gen_set(gen_frame &f, const std::string &key, const char *value);
void gen_set(gen_frame &f, const std::string &key, double value);
void gen_set(gen_frame &f, const std::string &key, int value);
// Returns 1 when the card was there.
int gen_remove(gen_hdu &h, const std::string &key);
int gen_remove(gen_frame &f, const std::string &key);
const gen_card *gen_find(const gen_hdu &h, const std::string &key);
const gen_card *gen_find(const gen_frame &f, const std::string &key);

// Moves the exposure in time: MJD-OBS, DATE-OBS, UTC and ARCFILE together.
void gen_set_time(gen_frame &f, double mjd);

// A header-only image HDU after the primary, with its own chip name (none
// when chipname is empty).
void gen_second_image(gen_frame &f, const std::string &chipname);
// A binary table after the primary.
void gen_second_table(gen_frame &f);
// Small image data and the cards the pipeline recipes want with it. A blue
// frame holds its image in the primary; a red one becomes a data-less
// primary with two image extensions, 1 the upper chip REDU, 2 the lower REDL.
// Replaces any extensions the frame had.
void gen_add_data(gen_frame &f, int nx, int ny);
// n further realistic ESO cards spread through the primary header; never one
// the frame already holds.
void gen_pad(gen_frame &f, int n, std::uint64_t seed);

// Writes the frame, replacing any file of that name. Returns 0, or the
// CFITSIO status with its text in *err.
int gen_write(const gen_frame &f, const std::string &path, std::string *err = nullptr);

// "UVES.2013-06-03T23:31:12.000.fits" for the time, as the archive names it.
std::string gen_arcname(double mjd);
// "2013-06-03T23:31:12.000".
std::string gen_isotime(double mjd);

// A night, or several: afternoon calibrations for every setup the science
// exposures use, then the night's science, standard, test and acquisition
// exposures. Counts are per night; calibration counts are per setup (biases
// per arm and binning).
struct gen_night_opts {
    std::uint64_t seed = 1;
    int nights = 1;
    double mjd0 = 56446;      // date of the first night's afternoon
    int nsci = 8, nstd = 1, ntst = 1, naqu = 1;
    int nbias = 5, nflat = 5, nwav = 2, nord = 1, nfmt = 1;
    int pad = 0;              // further cards per header
    int nobj = 0;             // science targets taken in turn through the nights;
                              // 0: the five sample targets, the same each night
    int nx = 0, ny = 0;       // image size; 0: header-only frames
};

struct gen_planned {
    std::string name;         // file name, the ARCFILE
    gen_frame frame;
};

// The frames of the nights in time order, not yet written.
std::vector<gen_planned> gen_plan_night(const gen_night_opts &o);
// Writes the planned frames into dir (created when missing) and a list of
// their absolute paths, one a line, into listpath. Returns 0 or a status
// with *err set.
int gen_write_night(const std::vector<gen_planned> &plan, const std::string &dir,
                    const std::string &listpath, std::string *err = nullptr);
