/*
 * Builds synthetic UVES frames in memory, as lists of FITS cards plus a pixel level and spread,
 * and writes them through CFITSIO. gen_make turns one exposure into a frame, gen_add_data gives it
 * an image geometry, gen_pad adds further header cards, and gen_write draws the pixels while
 * storing the file. For whole nights, gen_plan_night lays exposures out in time and sends them
 * through the same steps, and gen_write_night stores the result with a list of paths. Random
 * values come from seeds passed in or kept in the frame, with no shared generator, so a repeated
 * call gives the same frames. gen_add_data clears the extensions, so added ones have to come after
 * it.
 */
#include "gennight.h"

#include <fitsio.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fitsowner.h"

// ---------------------------------------------------------------- numbers

// splitmix64: the same sequence on every platform, unlike <random>'s
// distributions.
static std::uint64_t mix(std::uint64_t &state)
{
    // The state moves by a fixed odd step and the scrambling below never feeds back into it.
    // Neighbouring seeds therefore still give unrelated numbers, which gen_write relies on when it
    // numbers the HDUs of a frame with seed, seed + 1, seed + 2.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53
// (9007199254740992 is 2^53). The result lies in [0, 1) and never reaches 1.
static double uniform(std::uint64_t &state) { return (mix(state) >> 11) * (1.0 / 9007199254740992.0); }

// Normal deviate with mean 0 and spread 1 by the Box-Muller method. Each call uses up two uniform
// numbers and drops the sine partner, so no half-used pair has to be remembered between calls.
static double gauss(std::uint64_t &state)
{
    // uniform can return exactly 0, whose logarithm is infinite; the lower bound keeps the result
    // finite. Separate declarators are evaluated from left to right, so u gets the first number
    // and v the second with any compiler.
    const double u = std::max(uniform(state), 1e-300), v = uniform(state);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
}

// ---------------------------------------------------------------- time

// Civil date of a day count from 1970-01-01 (proleptic Gregorian).
static void civil(long z, int *y, int *m, int *d)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day is the last day of a
    // year, so month lengths follow one formula. Day 15859 becomes 735327 here and ends as
    // 2013-06-03.
    z += 719468;
    // Division in C++ rounds towards zero; the shift by 146096 makes it round down for negative
    // counts, so doe stays within 0 to 146096. For 735327 the era is 5 and doe is 4842.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, giving a year within the era of 0 to 399.
    // For doe 4842 this is (4842 - 3) / 365 = 13, and the day of the year below becomes 94.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. Day 94 gives 472 / 153 = 3, which is June, and the day of the
    // month is 94 - 92 + 1 = 3. January and February come out as 10 and 11 and belong to the next
    // civil year, hence the correction of *y.
    const long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Milliseconds since 1970-01-01, which is MJD 40587. Rounding happens once, here, before the value
// is split into fields, so a time just short of midnight carries into the next date instead of
// printing 60 seconds.
static long long mjd_ms(double mjd) { return std::llround((mjd - 40587.0) * 86400000.0); }

std::string gen_isotime(double mjd)
{
    const long long ms = mjd_ms(mjd);
    // Rounds down for times before 1970 as well, so rest stays within 0 to 86399999. For ms = -1
    // the day is -1 and rest is 86399999, printed as 23:59:59.999 of the day before.
    const long long day = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    const long long rest = ms - day * 86400000;
    int y, m, d;
    civil(static_cast<long>(day), &y, &m, &d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lld", y, m, d, rest / 3600000,
                  rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
    return buf;
}

// The name resolves milliseconds only: two frames starting in the same millisecond get the same
// name, and in one directory the later one would replace the earlier.
std::string gen_arcname(double mjd) { return "UVES." + gen_isotime(mjd) + ".fits"; }

// ---------------------------------------------------------------- cards

static gen_card *findcard(gen_hdu &h, const std::string &key)
{
    // Raw cards are passed over because their key is empty and the whole text sits in sval.
    // Setting a key that exists only as a raw card therefore adds a second card instead of
    // changing the raw one.
    for (gen_card &c : h.cards)
        if (c.vtype != GEN_RAW && c.key == key)
            return &c;
    return nullptr;
}

// Returns null when the key is missing. The pointer goes into the card vector, so adding, padding
// or removing cards may leave it dangling; look the card up again after such a call.
const gen_card *gen_find(const gen_hdu &h, const std::string &key)
{
    // The cast lets both lookups share findcard, which does not write; the result is const again
    // for the caller.
    return findcard(const_cast<gen_hdu &>(h), key);
}

const gen_card *gen_find(const gen_frame &f, const std::string &key) { return gen_find(f.prim, key); }

// The card of that key, made at the end when missing; its comment is kept.
static gen_card &slot(gen_hdu &h, const std::string &key)
{
    if (gen_card *c = findcard(h, key))
        return *c;
    // The empty string value is a placeholder that the caller overwrites. The returned reference
    // holds only until the next card is added to this HDU.
    h.cards.push_back(gen_card{key, GEN_STR, "", 0, 0, ""});
    return h.cards.back();
}

void gen_set(gen_hdu &h, const std::string &key, const std::string &value)
{
    gen_card &c = slot(h, key);
    // An existing card may change its type here. The values of the other types stay in the card
    // unused, since vtype alone decides which one putcard writes.
    c.vtype = GEN_STR;
    c.sval = value;
}

void gen_set(gen_hdu &h, const std::string &key, const char *value) { gen_set(h, key, std::string(value)); }

void gen_set(gen_hdu &h, const std::string &key, double value)
{
    gen_card &c = slot(h, key);
    c.vtype = GEN_DBL;
    c.dval = value;
}

void gen_set(gen_hdu &h, const std::string &key, int value)
{
    gen_card &c = slot(h, key);
    c.vtype = GEN_INT;
    c.ival = value;
}

// Has a name of its own because a bool passed to gen_set would be promoted to int and stored as an
// integer card.
void gen_set_log(gen_hdu &h, const std::string &key, bool value)
{
    gen_card &c = slot(h, key);
    c.vtype = GEN_LOG;
    c.ival = value;
}

void gen_set_raw(gen_hdu &h, const std::string &card80)
{
    // Appended without looking for an equal card, so repeated calls give repeated cards. gen_find,
    // gen_set and gen_remove do not see them afterwards.
    h.cards.push_back(gen_card{"", GEN_RAW, card80, 0, 0, ""});
}

void gen_set(gen_frame &f, const std::string &key, const std::string &value) { gen_set(f.prim, key, value); }
void gen_set(gen_frame &f, const std::string &key, const char *value) { gen_set(f.prim, key, value); }
void gen_set(gen_frame &f, const std::string &key, double value) { gen_set(f.prim, key, value); }
void gen_set(gen_frame &f, const std::string &key, int value) { gen_set(f.prim, key, value); }

// Removes the first typed card with the key and returns 1, or returns 0 and changes nothing when
// there is none. Raw cards are never removed.
int gen_remove(gen_hdu &h, const std::string &key)
{
    const auto it = std::find_if(h.cards.begin(), h.cards.end(),
                                 [&](const gen_card &c) { return c.vtype != GEN_RAW && c.key == key; });
    if (it == h.cards.end())
        return 0;
    h.cards.erase(it);
    return 1;
}

int gen_remove(gen_frame &f, const std::string &key) { return gen_remove(f.prim, key); }

// Sets value and comment together. A key already present keeps its place in the header, so running
// a group of cards again, as a second gen_add_data does, updates them without duplicates.
static void card(gen_hdu &h, const std::string &key, const std::string &v, const char *comment)
{
    gen_set(h, key, v);
    slot(h, key).comment = comment;
}

static void card(gen_hdu &h, const std::string &key, const char *v, const char *comment)
{
    card(h, key, std::string(v), comment);
}

static void card(gen_hdu &h, const std::string &key, double v, const char *comment)
{
    gen_set(h, key, v);
    slot(h, key).comment = comment;
}

static void card(gen_hdu &h, const std::string &key, int v, const char *comment)
{
    gen_set(h, key, v);
    slot(h, key).comment = comment;
}

// ---------------------------------------------------------------- one frame

// Per kind: DPR CATG, TYPE and TECH, OBJECT of a calibration, usual target,
// usual exposure time, template, mean pixel level and its spread.
struct gen_kindrow {
    // object is null for the kinds that point at a target, and target is null for the
    // calibrations. gen_make reads target only where is_object_kind holds, so a new object kind
    // needs both a target here and an entry in that function.
    const char *catg, *type, *tech, *object, *target;
    double exptime;
    const char *tpl;
    double level, noise;
};

// Indexed directly by gen_kind, so the rows must keep the order of that enumeration. The exposure
// times also set the length of each step in lay_out.
static const gen_kindrow kinds[] = {
    {"SCIENCE", "OBJECT", "ECHELLE", nullptr, "HE 0515-4414", 1800, "UVES_%s_obs_exp", 260, 12},
    {"CALIB", "STD", "ECHELLE", nullptr, "LTT 7987", 120, "UVES_%s_cal_flux", 2400, 50},
    {"TEST", "OBJECT", "ECHELLE", nullptr, "TEST", 10, "UVES_%s_obs_exp", 300, 12},
    {"ACQUISITION", "OBJECT", "IMAGE", nullptr, "HE 0515-4414", 1, "UVES_%s_acq_slit", 400, 15},
    {"CALIB", "BIAS", "IMAGE", "BIAS", nullptr, 0, "UVES_%s_cal_bias", 180, 2.5},
    {"CALIB", "LAMP,FLAT", "ECHELLE", "LAMP,FLAT", nullptr, 10, "UVES_%s_cal_flatff", 15000, 120},
    {"CALIB", "LAMP,WAVE", "ECHELLE", "LAMP,WAVE", nullptr, 15, "UVES_%s_cal_wave", 450, 20},
    {"CALIB", "LAMP,ORDERDEF", "ECHELLE", "LAMP,ORDERDEF", nullptr, 8, "UVES_%s_cal_orderdef", 3000, 40},
    {"CALIB", "LAMP,FMTCHK", "ECHELLE", "LAMP,FMTCHK", nullptr, 5, "UVES_%s_cal_fmtchk", 420, 20},
};

static bool is_object_kind(gen_kind k) { return k == GEN_SCI || k == GEN_STD || k == GEN_TST || k == GEN_AQU; }

// Template word of the mode, as the instrument's templates are named.
static const char *tplmode(const std::string &mode)
{
    if (mode == "DICHR#1")
        return "dic1";
    if (mode == "DICHR#2")
        return "dic2";
    // Any mode not named above counts as blue. The word goes into the template pattern, so DICHR#1
    // turns \"UVES_%s_obs_exp\" into \"UVES_dic1_obs_exp\".
    return mode == "RED" ? "red" : "blue";
}

// FNV-1a steps, xor a byte and then multiply, wrapping at 64 bits. The result ties made-up values
// to a name, so the same text gives the same coordinates, OB ID or seed in any run.
static std::uint64_t namehash(const std::string &s)
{
    std::uint64_t h = 1469598103934665603ULL;
    // Reading bytes as unsigned keeps characters above 127 from being sign-extended, which would
    // make the hash depend on the platform's char.
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ULL;
    return h;
}

// The pattern with its one "%s" or "%d" replaced by the text.
static std::string subst(const char *pattern, const std::string &text)
{
    std::string s = pattern;
    // Two characters are replaced from the first '%', whichever letter follows. A pattern without
    // '%' comes back unchanged, which is how the unnumbered padding rows ignore their number.
    const std::size_t at = s.find('%');
    if (at != std::string::npos)
        s.replace(at, 2, text);
    return s;
}

static void origin_cards(gen_hdu &h, const gen_exposure &e, const gen_kindrow &k, const std::string &target)
{
    card(h, "ORIGIN", "ESO", "European Southern Observatory");
    card(h, "TELESCOP", "ESO-VLT-U2", "ESO Telescope Name");
    card(h, "INSTRUME", "UVES", "Instrument used");
    card(h, "OBJECT", k.object ? std::string(k.object) : target, "Original target");
    // The coordinates are drawn from the name, so frames of one target share one pointing. A
    // calibration has no target and uses its type instead. RA has to be drawn before DEC: swapping
    // the two lines changes both values.
    std::uint64_t s = namehash(target.empty() ? k.type : target);
    card(h, "RA", std::round(uniform(s) * 360e5) / 1e5, "Telescope pointing RA");
    card(h, "DEC", std::round((uniform(s) * 150 - 90) * 1e5) / 1e5, "Telescope pointing DEC");
    card(h, "EQUINOX", 2000.0, "Standard FK5 (years)");
    card(h, "RADECSYS", "FK5", "Coordinate reference frame");
    card(h, "EXPTIME", e.exptime, "Integration time");
    card(h, "MJD-OBS", e.mjd, "Obs start");
    card(h, "DATE-OBS", gen_isotime(e.mjd), "Date of observation");
    // Seconds since midnight to the millisecond, from the fraction of the MJD: 56446.5 gives
    // 43200.
    card(h, "UTC", std::round((e.mjd - std::floor(e.mjd)) * 86400 * 1000) / 1000, "Observation start time (sec)");
    card(h, "PI-COI", "UNKNOWN", "PI-COI name");
    card(h, "OBSERVER", "UNKNOWN", "Name of observer");
    card(h, "ARCFILE", gen_arcname(e.mjd), "Archive File Name");
}

// Day count since 1970 modulo 1000, then seconds modulo 10000. A blue frame at MJD 56446.0 is day
// 15859 and second 1370217600, hence UVES_BLUE859_7600.fits. The seconds part repeats after 10000
// s, so unlike ARCFILE this is no key to a frame.
static std::string origfile(const gen_exposure &e)
{
    const long long ms = mjd_ms(e.mjd);
    char buf[64];
    std::snprintf(buf, sizeof buf, "UVES_%s%03lld_%04lld.fits", e.setup.red ? "RED" : "BLUE",
                  (ms / 86400000) % 1000, (ms / 1000) % 10000);
    return buf;
}

static void dpr_cards(gen_hdu &h, const gen_exposure &e, const gen_kindrow &k, const std::string &target)
{
    card(h, "ORIGFILE", origfile(e), "Original File Name");
    card(h, "HIERARCH ESO OBS NAME", is_object_kind(e.kind) ? "OB_" + target : "Calibration", "OB name");
    // Lies between 200000000 and 299999998, which fits an int. Frames of one target share the ID,
    // and the calibrations share another one, as their target is empty.
    card(h, "HIERARCH ESO OBS ID", static_cast<int>(200000000 + namehash(target) % 99999999), "OB ID");
    if (is_object_kind(e.kind))
        card(h, "HIERARCH ESO OBS TARG NAME", target, "OB target name");
    card(h, "HIERARCH ESO TPL ID", subst(k.tpl, tplmode(e.setup.mode)), "Template signature ID");
    card(h, "HIERARCH ESO DPR CATG", k.catg, "Observation category");
    card(h, "HIERARCH ESO DPR TYPE", k.type, "Observation type");
    card(h, "HIERARCH ESO DPR TECH", k.tech, "Observation technique");
}

static int encoder(const gen_setup &s)
{
    // Zero stands for \"not given\"; any other value is taken as it is. add_frames depends on this
    // to pass a shifted encoder value through gen_make.
    if (s.enc)
        return s.enc;
    // A straight line in the wavelength, with a different offset per arm: red 564 nm gives 30000 +
    // 84600 = 114600, blue 390 nm gives 20000 + 58500 = 78500.
    return static_cast<int>(std::lround(s.red ? 30000 + s.wlen * 150 : 20000 + s.wlen * 150));
}

static void ins_cards(gen_hdu &h, const gen_exposure &e)
{
    const gen_setup &s = e.setup;
    // The sensor values drift with the time of day, so frames taken close together have similar
    // ones. At fraction 0.5 the first temperature is 11.4 + 0.25 = 11.65.
    const double frac = e.mjd - std::floor(e.mjd);
    card(h, "HIERARCH ESO INS MODE", s.mode, "Instrument mode used");
    card(h, "HIERARCH ESO INS PATH", s.red ? "RED" : "BLUE", "Optical path used");
    card(h, "HIERARCH ESO INS TEMP1 MEAN", std::round((11.4 + 0.5 * frac) * 100) / 100, "Average temperature");
    card(h, "HIERARCH ESO INS TEMP2 MEAN", std::round((11.9 + 0.4 * frac) * 100) / 100, "Average temperature");
    card(h, "HIERARCH ESO INS SENS26 MEAN", std::round((14.2 - 0.6 * frac) * 100) / 100, "Average value");
    // The arm decides the key as well as the value: red uses SLIT3 and GRAT2, blue SLIT2 and
    // GRAT1. A reader has to look at INS PATH or accept either key.
    if (s.red) {
        card(h, "HIERARCH ESO INS SLIT3 WID", s.slit, "Slit width [arcsec]");
        card(h, "HIERARCH ESO INS GRAT2 WLEN", s.wlen, "Grating central wavelength [nm]");
        card(h, "HIERARCH ESO INS GRAT2 ENC", encoder(s), "Grating encoder value");
    } else {
        card(h, "HIERARCH ESO INS SLIT2 WID", s.slit, "Slit width [arcsec]");
        card(h, "HIERARCH ESO INS GRAT1 WLEN", s.wlen, "Grating central wavelength [nm]");
        card(h, "HIERARCH ESO INS GRAT1 ENC", encoder(s), "Grating encoder value");
    }
}

// The blue chip and the lower red one carry the same name, so the chip name alone does not tell
// the arm.
static const char *CHIP_BLUE = "EEV CCD-44";
static const char *CHIP_REDU = "MIT/LL CCID-20";
static const char *CHIP_REDL = "EEV CCD-44";

static void det_cards(gen_hdu &h, const gen_exposure &e)
{
    const gen_setup &s = e.setup;
    const bool binned = s.binx > 1 || s.biny > 1;
    // In the primary header of a red frame CHIP1 is the upper and CHIP2 the lower chip. The
    // extensions made by red_chip name their own chip as CHIP1 instead.
    card(h, "HIERARCH ESO DET CHIP1 NAME", s.red ? CHIP_REDU : CHIP_BLUE, "Detector chip name");
    if (s.red)
        card(h, "HIERARCH ESO DET CHIP2 NAME", CHIP_REDL, "Detector chip name");
    card(h, "HIERARCH ESO DET EXP RDTTIME", binned ? 24.0 : 46.0, "image readout time");
    card(h, "HIERARCH ESO DET EXP XFERTIM", binned ? 29.5 : 41.3, "image transfer time");
    card(h, "HIERARCH ESO DET READ SPEED", "225kHz,1x1,low", "Readout speed");
    card(h, "HIERARCH ESO DET WIN1 BINX", s.binx, "Binning factor along X");
    card(h, "HIERARCH ESO DET WIN1 BINY", s.biny, "Binning factor along Y");
    card(h, "HIERARCH ESO DET OUT1 PRSCX", 10, "Prescan region in X");
    card(h, "HIERARCH ESO DET OUT1 OVSCX", 10, "Overscan region in X");
}

gen_frame gen_make(const gen_exposure &given)
{
    gen_exposure e = given;
    const gen_kindrow &k = kinds[e.kind];
    // Only a negative time asks for the usual one of the kind. Zero is a real exposure time, as
    // for a bias or a step squeezed to nothing in lay_out.
    if (e.exptime < 0)
        e.exptime = k.exptime;
    // The given target wins over the usual one of the kind. For calibrations it is empty even when
    // the caller gave one.
    const std::string target = is_object_kind(e.kind) ? (e.target.empty() ? k.target : e.target) : "";
    gen_frame f;
    f.red = e.setup.red;
    // Start time to the millisecond and arm fix the pixel seed, so making the same exposure again
    // gives the same noise. The xor keeps a blue and a red frame of the same start apart.
    f.seed = namehash(gen_isotime(e.mjd)) ^ (e.setup.red ? 0x5bd1e995ULL : 0);
    f.prim.level = k.level;
    f.prim.noise = k.noise;
    // This group has to come first: gen_pad leaves the first three cards in place and counts on
    // them being ORIGIN, TELESCOP and INSTRUME.
    origin_cards(f.prim, e, k, target);
    dpr_cards(f.prim, e, k, target);
    ins_cards(f.prim, e);
    det_cards(f.prim, e);
    return f;
}

gen_frame gen_default(gen_kind kind, int red)
{
    gen_exposure e;
    e.kind = kind;
    if (red) {
        e.setup.red = 1;
        e.setup.wlen = 564;
        e.setup.mode = "RED";
    }
    return gen_make(e);
}

// Changes the four time cards and keeps their comments. ORIGFILE, the sensor values and the pixel
// seed stay as gen_make set them, so the noise does not change with the time.
void gen_set_time(gen_frame &f, double mjd)
{
    gen_set(f, "MJD-OBS", mjd);
    gen_set(f, "DATE-OBS", gen_isotime(mjd));
    gen_set(f, "UTC", std::round((mjd - std::floor(mjd)) * 86400 * 1000) / 1000);
    gen_set(f, "ARCFILE", gen_arcname(mjd));
}

// Appends an image extension that has at most a chip card; with an empty name it has none. Call it
// after gen_add_data, which clears the extensions.
void gen_second_image(gen_frame &f, const std::string &chipname)
{
    gen_hdu h;
    if (!chipname.empty())
        card(h, "HIERARCH ESO DET CHIP1 NAME", chipname, "Detector chip name");
    f.ext.push_back(h);
}

// Appends an extension that puthdu writes as a binary table with one column and no rows. Like
// gen_second_image it has to follow gen_add_data.
void gen_second_table(gen_frame &f)
{
    gen_hdu h;
    h.table = 1;
    f.ext.push_back(h);
}

static void wcs_cards(gen_hdu &h, const gen_frame &f)
{
    // The binning comes from the header, not from the setup, so a card changed after gen_make
    // counts here. A card that is missing or not an integer leaves the step at 1.
    const gen_card *bx = gen_find(f, "HIERARCH ESO DET WIN1 BINX");
    const gen_card *by = gen_find(f, "HIERARCH ESO DET WIN1 BINY");
    const double binx = bx && bx->vtype == GEN_INT ? bx->ival : 1;
    const double biny = by && by->vtype == GEN_INT ? by->ival : 1;
    card(h, "CTYPE1", "PIXEL", "Pixel coordinate system");
    card(h, "CTYPE2", "PIXEL", "Pixel coordinate system");
    card(h, "CRVAL1", 1.0, "value of ref pixel");
    card(h, "CRVAL2", 1.0, "value of ref pixel");
    card(h, "CRPIX1", 1.0, "Ref. pixel of center of rotation");
    card(h, "CRPIX2", 1.0, "Ref. pixel of center of rotation");
    card(h, "CDELT1", binx, "Binning factor");
    card(h, "CDELT2", biny, "Binning factor");
}

// An extension holding one red chip: its own name, geometry and read-out.
static gen_hdu red_chip(const gen_frame &f, const char *extname, const char *chip, int nx, int ny)
{
    gen_hdu h;
    h.nx = nx;
    h.ny = ny;
    // Level and spread are taken over from the primary HDU at this moment. Changing them there
    // after gen_add_data has no effect on the red chips.
    h.level = f.prim.level;
    h.noise = f.prim.noise;
    card(h, "EXTNAME", extname, "Extension name");
    gen_set_log(h, "INHERIT", true);
    wcs_cards(h, f);
    card(h, "HIERARCH ESO DET CHIP1 NAME", chip, "Detector chip name");
    // These cards are copied as they stand in the primary header, comment included. One removed
    // from the frame beforehand is left out of the extension too.
    for (const char *key : {"HIERARCH ESO DET WIN1 BINX", "HIERARCH ESO DET WIN1 BINY", "HIERARCH ESO DET OUT1 PRSCX",
                            "HIERARCH ESO DET OUT1 OVSCX"})
        if (const gen_card *c = gen_find(f, key))
            h.cards.push_back(*c);
    return h;
}

void gen_add_data(gen_frame &f, int nx, int ny)
{
    // Makes a second call replace the chips of the first instead of adding two more. It also drops
    // extensions from gen_second_image or gen_second_table.
    f.ext.clear();
    wcs_cards(f.prim, f);
    if (!f.red) {
        f.prim.nx = nx;
        f.prim.ny = ny;
        return;
    }
    // A red frame keeps its pixels in the two extensions. Zero size makes puthdu write a primary
    // HDU without data, also when an earlier size was set.
    f.prim.nx = f.prim.ny = 0;
    f.ext.push_back(red_chip(f, "REDU", CHIP_REDU, nx, ny));
    f.ext.push_back(red_chip(f, "REDL", CHIP_REDL, nx, ny));
}

// ---------------------------------------------------------------- padding

// A family of further cards: key (with %d when numbered), its number range,
// value type and range, comment. String families take the text in svalue.
struct gen_padrow {
    const char *key;
    // Both ends are included. Rows without a number use 0, 0 and so give exactly one card.
    int from, to;
    gen_valtype vtype;
    // Equal limits give a fixed value. String rows do not use them.
    double lo, hi;
    const char *svalue;
    const char *comment;
};

// Keys may overlap with those from gen_make, such as SENS26 MEAN; gen_pad skips the ones already
// there. The rows are read in order from one random stream, so adding or moving a row changes the
// padding of existing seeds.
static const gen_padrow padrows[] = {
    {"HIERARCH ESO TEL AIRM START", 0, 0, GEN_DBL, 1.0, 2.2, nullptr, "Airmass at start"},
    {"HIERARCH ESO TEL AIRM END", 0, 0, GEN_DBL, 1.0, 2.2, nullptr, "Airmass at end"},
    {"HIERARCH ESO TEL ALT", 0, 0, GEN_DBL, 25, 89, nullptr, "Alt angle at start (deg)"},
    {"HIERARCH ESO TEL AZ", 0, 0, GEN_DBL, 0, 360, nullptr, "Az angle at start (deg) S=0,W=90"},
    {"HIERARCH ESO TEL AMBI FWHM START", 0, 0, GEN_DBL, 0.4, 1.8, nullptr, "Observatory Seeing queried from AS"},
    {"HIERARCH ESO TEL AMBI FWHM END", 0, 0, GEN_DBL, 0.4, 1.8, nullptr, "Observatory Seeing queried from AS"},
    {"HIERARCH ESO TEL AMBI PRES START", 0, 0, GEN_DBL, 740, 750, nullptr, "Observatory ambient air pressure"},
    {"HIERARCH ESO TEL AMBI PRES END", 0, 0, GEN_DBL, 740, 750, nullptr, "Observatory ambient air pressure"},
    {"HIERARCH ESO TEL AMBI RHUM", 0, 0, GEN_DBL, 3, 40, nullptr, "Observatory ambient relative humidity"},
    {"HIERARCH ESO TEL AMBI TEMP", 0, 0, GEN_DBL, 8, 16, nullptr, "Observatory ambient temperature"},
    {"HIERARCH ESO TEL AMBI WINDDIR", 0, 0, GEN_DBL, 0, 360, nullptr, "Observatory ambient wind direction"},
    {"HIERARCH ESO TEL AMBI WINDSP", 0, 0, GEN_DBL, 0, 15, nullptr, "Observatory ambient wind speed"},
    {"HIERARCH ESO TEL DATE", 0, 0, GEN_STR, 0, 0, "not set", "TCS installation date"},
    {"HIERARCH ESO TEL DID", 0, 0, GEN_STR, 0, 0, "ESO-VLT-DIC.TCS", "Data dictionary for TEL"},
    {"HIERARCH ESO TEL DOME STATUS", 0, 0, GEN_STR, 0, 0, "FULLY-OPEN", "Dome status"},
    {"HIERARCH ESO TEL FOCU ID", 0, 0, GEN_STR, 0, 0, "NB", "Telescope focus station ID"},
    {"HIERARCH ESO TEL FOCU LEN", 0, 0, GEN_DBL, 120, 120, nullptr, "Focal length (m)"},
    {"HIERARCH ESO TEL GEOELEV", 0, 0, GEN_DBL, 2648, 2648, nullptr, "Elevation above sea level (m)"},
    {"HIERARCH ESO TEL GEOLAT", 0, 0, GEN_DBL, -24.6268, -24.6268, nullptr, "Tel geo latitute (+=North) (deg)"},
    {"HIERARCH ESO TEL GEOLON", 0, 0, GEN_DBL, -70.4045, -70.4045, nullptr, "Tel geo longitude (+=East) (deg)"},
    {"HIERARCH ESO TEL MOON RA", 0, 0, GEN_DBL, 0, 360, nullptr, "RA (J2000) (deg)"},
    {"HIERARCH ESO TEL MOON DEC", 0, 0, GEN_DBL, -30, 30, nullptr, "DEC (J2000) (deg)"},
    {"HIERARCH ESO TEL PARANG START", 0, 0, GEN_DBL, -180, 180, nullptr, "Parallactic angle at start (deg)"},
    {"HIERARCH ESO TEL PARANG END", 0, 0, GEN_DBL, -180, 180, nullptr, "Parallactic angle at end (deg)"},
    {"HIERARCH ESO TEL TARG ALPHA", 0, 0, GEN_DBL, 0, 235959, nullptr, "Alpha coordinate for the target"},
    {"HIERARCH ESO TEL TARG DELTA", 0, 0, GEN_DBL, -895959, 295959, nullptr, "Delta coordinate for the target"},
    {"HIERARCH ESO TEL TARG EPOCH", 0, 0, GEN_DBL, 2000, 2000, nullptr, "Epoch"},
    {"HIERARCH ESO TEL TARG EQUINOX", 0, 0, GEN_DBL, 2000, 2000, nullptr, "Equinox"},
    {"HIERARCH ESO TEL TARG PMA", 0, 0, GEN_DBL, -0.1, 0.1, nullptr, "Proper Motion Alpha"},
    {"HIERARCH ESO TEL TARG PMD", 0, 0, GEN_DBL, -0.1, 0.1, nullptr, "Proper motion Delta"},
    {"HIERARCH ESO TEL TH M1 TEMP", 0, 0, GEN_DBL, 8, 16, nullptr, "M1 superficial temperature"},
    {"HIERARCH ESO TEL TRAK STATUS", 0, 0, GEN_STR, 0, 0, "NORMAL", "Tracking status"},
    {"HIERARCH ESO ADA ABSROT START", 0, 0, GEN_DBL, -180, 180, nullptr, "Abs rot angle at exp start (deg)"},
    {"HIERARCH ESO ADA ABSROT END", 0, 0, GEN_DBL, -180, 180, nullptr, "Abs rot angle at exp end (deg)"},
    {"HIERARCH ESO ADA POSANG", 0, 0, GEN_DBL, -180, 180, nullptr, "Position angle at start"},
    {"HIERARCH ESO ADA GUID STATUS", 0, 0, GEN_STR, 0, 0, "ON", "Status of autoguider"},
    {"HIERARCH ESO ADA GUID RA", 0, 0, GEN_DBL, 0, 360, nullptr, "Guide star RA J2000"},
    {"HIERARCH ESO ADA GUID DEC", 0, 0, GEN_DBL, -90, 30, nullptr, "Guide star DEC J2000"},
    {"HIERARCH ESO OBS DID", 0, 0, GEN_STR, 0, 0, "ESO-VLT-DIC.OBS-1.11", "OBS Dictionary"},
    {"HIERARCH ESO OBS EXECTIME", 0, 0, GEN_INT, 600, 7200, nullptr, "Expected execution time"},
    {"HIERARCH ESO OBS GRP", 0, 0, GEN_STR, 0, 0, "0", "linked blocks"},
    {"HIERARCH ESO OBS PI-COI ID", 0, 0, GEN_INT, 1000, 99999, nullptr, "ESO internal PI-COI ID"},
    {"HIERARCH ESO OBS PI-COI NAME", 0, 0, GEN_STR, 0, 0, "UNKNOWN", "PI-COI name"},
    {"HIERARCH ESO OBS PROG ID", 0, 0, GEN_STR, 0, 0, "091.A-0123(A)", "ESO program identification"},
    {"HIERARCH ESO OBS START", 0, 0, GEN_STR, 0, 0, "2013-06-03T23:20:01", "OB start time"},
    {"HIERARCH ESO OBS TPLNO", 0, 0, GEN_INT, 1, 4, nullptr, "Template number within OB"},
    {"HIERARCH ESO TPL DID", 0, 0, GEN_STR, 0, 0, "ESO-VLT-DIC.TPL-1.9", "Data dictionary for TPL"},
    {"HIERARCH ESO TPL EXPNO", 0, 0, GEN_INT, 1, 5, nullptr, "Exposure number within template"},
    {"HIERARCH ESO TPL NAME", 0, 0, GEN_STR, 0, 0, "Observation", "Template name"},
    {"HIERARCH ESO TPL NEXP", 0, 0, GEN_INT, 1, 5, nullptr, "Number of exposures within template"},
    {"HIERARCH ESO TPL PRESEQ", 0, 0, GEN_STR, 0, 0, "UVES_obs_exp.seq", "Sequencer script"},
    {"HIERARCH ESO TPL START", 0, 0, GEN_STR, 0, 0, "2013-06-03T23:25:13", "TPL start time"},
    {"HIERARCH ESO TPL VERSION", 0, 0, GEN_STR, 0, 0, "@(#) $Revision: 1.42 $", "Version of the template"},
    {"HIERARCH ESO DET DATE", 0, 0, GEN_STR, 0, 0, "2012-11-20", "Installation date"},
    {"HIERARCH ESO DET DID", 0, 0, GEN_STR, 0, 0, "ESO-VLT-DIC.CCDDCS,ESO-VLT-DIC.FCDDCS", "Dictionary"},
    {"HIERARCH ESO DET EXP NO", 0, 0, GEN_INT, 1000, 99999, nullptr, "Unique exposure ID number"},
    {"HIERARCH ESO DET EXP TYPE", 0, 0, GEN_STR, 0, 0, "Normal", "Exposure type"},
    {"HIERARCH ESO DET FRAM ID", 0, 0, GEN_INT, 1, 1, nullptr, "Image sequencial number"},
    {"HIERARCH ESO DET FRAM TYPE", 0, 0, GEN_STR, 0, 0, "Normal", "Type of frame"},
    {"HIERARCH ESO DET SHUT TYPE", 0, 0, GEN_STR, 0, 0, "Slit", "type of shutter"},
    {"HIERARCH ESO DET SHUT TMOPEN", 0, 0, GEN_DBL, 0.01, 0.09, nullptr, "Time taken to open shutter"},
    {"HIERARCH ESO DET SHUT TMCLOS", 0, 0, GEN_DBL, 0.01, 0.09, nullptr, "Time taken to close shutter"},
    {"HIERARCH ESO DET WIN1 NX", 0, 0, GEN_INT, 2048, 2048, nullptr, "# of pixels along X"},
    {"HIERARCH ESO DET WIN1 NY", 0, 0, GEN_INT, 3000, 3000, nullptr, "# of pixels along Y"},
    {"HIERARCH ESO DET WIN1 STRX", 0, 0, GEN_INT, 1, 1, nullptr, "Lower left pixel in X"},
    {"HIERARCH ESO DET WIN1 STRY", 0, 0, GEN_INT, 1, 1, nullptr, "Lower left pixel in Y"},
    {"HIERARCH ESO DET WIN1 DIT1", 0, 0, GEN_DBL, 0, 3600, nullptr, "actual subintegration time"},
    {"HIERARCH ESO DET WIN1 DKTM", 0, 0, GEN_DBL, 0, 3700, nullptr, "Dark current time"},
    {"HIERARCH ESO DET OUT%d ID", 1, 4, GEN_STR, 0, 0, "L", "Output ID as from manufacturer"},
    {"HIERARCH ESO DET OUT%d NAME", 1, 4, GEN_STR, 0, 0, "L", "Description of output"},
    {"HIERARCH ESO DET OUT%d CONAD", 1, 4, GEN_DBL, 0.5, 2.2, nullptr, "Conversion from electrons to ADU"},
    {"HIERARCH ESO DET OUT%d GAIN", 1, 4, GEN_DBL, 0.5, 2.2, nullptr, "Conversion from ADUs to electrons"},
    {"HIERARCH ESO DET OUT%d RON", 1, 4, GEN_DBL, 1.8, 5.5, nullptr, "Readout noise per output (e-)"},
    {"HIERARCH ESO DET OUT%d INDEX", 1, 4, GEN_INT, 1, 4, nullptr, "Output index"},
    {"HIERARCH ESO DET OUT%d NX", 1, 4, GEN_INT, 2048, 2048, nullptr, "valid pixels along X"},
    {"HIERARCH ESO DET OUT%d NY", 1, 4, GEN_INT, 3000, 3000, nullptr, "valid pixels along Y"},
    {"HIERARCH ESO DET OUT%d X", 1, 4, GEN_INT, 1, 2048, nullptr, "X location of output"},
    {"HIERARCH ESO DET OUT%d Y", 1, 4, GEN_INT, 1, 3000, nullptr, "Y location of output"},
    {"HIERARCH ESO DET OUT%d PRSCY", 2, 4, GEN_INT, 0, 0, nullptr, "Prescan region in Y"},
    {"HIERARCH ESO DET OUT%d OVSCY", 2, 4, GEN_INT, 0, 0, nullptr, "Overscan region in Y"},
    {"HIERARCH ESO DET CHIP%d ID", 1, 2, GEN_STR, 0, 0, "ccd44", "Detector chip identification"},
    {"HIERARCH ESO DET CHIP%d INDEX", 1, 2, GEN_INT, 1, 2, nullptr, "Chip index"},
    {"HIERARCH ESO DET CHIP%d NX", 1, 2, GEN_INT, 2048, 2048, nullptr, "# of pixels along X"},
    {"HIERARCH ESO DET CHIP%d NY", 1, 2, GEN_INT, 4096, 4096, nullptr, "# of pixels along Y"},
    {"HIERARCH ESO DET CHIP%d PSZX", 1, 2, GEN_DBL, 15, 15, nullptr, "Size of pixel in X"},
    {"HIERARCH ESO DET CHIP%d PSZY", 1, 2, GEN_DBL, 15, 15, nullptr, "Size of pixel in Y"},
    {"HIERARCH ESO DET CHIP%d X", 1, 2, GEN_INT, 1, 1, nullptr, "X location in array"},
    {"HIERARCH ESO DET CHIP%d Y", 1, 2, GEN_INT, 1, 2, nullptr, "Y location in array"},
    {"HIERARCH ESO DET CHIP%d DATE", 1, 2, GEN_STR, 0, 0, "2009-07-01", "Date of installation"},
    {"HIERARCH ESO DET TELE%d TYPE", 1, 8, GEN_STR, 0, 0, "Pt100", "Telemetry sensor type"},
    {"HIERARCH ESO DET TLM%d NAME", 1, 99, GEN_STR, 0, 0, "CCD temperature", "Description of telemetry param"},
    {"HIERARCH ESO DET TLM%d ID", 1, 99, GEN_STR, 0, 0, "CCD T1", "ID of telemetry sensor"},
    {"HIERARCH ESO DET TLM%d START", 1, 99, GEN_DBL, 150, 300, nullptr, "Telemetry value at read start"},
    {"HIERARCH ESO DET TLM%d END", 1, 99, GEN_DBL, 150, 300, nullptr, "Telemetry value at read completion"},
    {"HIERARCH ESO INS DID", 0, 0, GEN_STR, 0, 0, "ESO-VLT-DIC.UVES_ICS-1.64", "Data dictionary for INS"},
    {"HIERARCH ESO INS DATE", 0, 0, GEN_STR, 0, 0, "2012-04-11", "Instrument release date (yyyy-mm-dd)"},
    {"HIERARCH ESO INS SWSIM", 0, 0, GEN_STR, 0, 0, "NORMAL", "Software simulation"},
    {"HIERARCH ESO INS TEMP%d MEAN", 3, 99, GEN_DBL, 5, 20, nullptr, "Average temperature"},
    {"HIERARCH ESO INS SENS%d MEAN", 1, 99, GEN_DBL, 0, 20, nullptr, "Average value"},
    {"HIERARCH ESO INS SENS%d STAT", 1, 99, GEN_STR, 0, 0, "OK", "Status"},
    {"HIERARCH ESO INS LAMP%d NAME", 1, 8, GEN_STR, 0, 0, "ThAr", "Lamp name"},
    {"HIERARCH ESO INS LAMP%d ST", 1, 8, GEN_LOG, 0, 1, nullptr, "Lamp status"},
    {"HIERARCH ESO INS LAMP%d CURR", 1, 8, GEN_DBL, 0, 10, nullptr, "Lamp current [mA]"},
    {"HIERARCH ESO INS FILT%d NAME", 1, 4, GEN_STR, 0, 0, "Free", "Filter name"},
    {"HIERARCH ESO INS FILT%d NO", 1, 4, GEN_INT, 1, 8, nullptr, "Filter wheel position index"},
    {"HIERARCH ESO INS SLIT%d NAME", 1, 4, GEN_STR, 0, 0, "FREE", "Slit name"},
    {"HIERARCH ESO INS SLIT%d LEN", 1, 4, GEN_DBL, 8, 12, nullptr, "Slit length [arcsec]"},
    {"HIERARCH ESO INS SLIT%d ENC", 1, 4, GEN_INT, 1000, 90000, nullptr, "Slit encoder value"},
    {"HIERARCH ESO INS DPOR%d ST", 1, 4, GEN_LOG, 0, 1, nullptr, "Depolarizer status"},
    {"HIERARCH ESO INS GRAT%d NAME", 1, 2, GEN_STR, 0, 0, "CD#2", "Grating name"},
    {"HIERARCH ESO INS GRAT%d ROT", 1, 2, GEN_DBL, -5, 5, nullptr, "Grating rotation angle"},
    {"HIERARCH ESO INS SHUT%d ST", 1, 4, GEN_LOG, 0, 1, nullptr, "Shutter status"},
    {"HIERARCH ESO INS MIRR%d NAME", 1, 4, GEN_STR, 0, 0, "FREE", "Mirror name"},
};

static gen_card padcard(const gen_padrow &r, int n, std::uint64_t &state)
{
    gen_card c;
    c.key = subst(r.key, std::to_string(n));
    c.vtype = r.vtype;
    c.comment = r.comment;
    // Drawn for string rows too, so every card takes one number and a row's type does not shift
    // the values of the rows after it. Doubles keep three decimals, and a logical becomes true
    // from 0.5 upwards.
    const double v = r.lo + (r.hi - r.lo) * uniform(state);
    if (r.vtype == GEN_STR)
        c.sval = r.svalue;
    else if (r.vtype == GEN_DBL)
        c.dval = std::round(v * 1000) / 1000;
    else
        c.ival = std::lround(v);
    return c;
}

// Every card the families can give, in a seeded order.
static std::vector<gen_card> padpool(std::uint64_t &state)
{
    std::vector<gen_card> pool;
    for (const gen_padrow &r : padrows)
        for (int n = r.from; n <= r.to; ++n)
            pool.push_back(padcard(r, n, state));
    // Fisher-Yates shuffle from the end: slot i - 1 swaps with one of the first i entries, itself
    // included. It continues the stream that gave the values, so one seed fixes both values and
    // order.
    for (std::size_t i = pool.size(); i > 1; --i)
        std::swap(pool[i - 1], pool[mix(state) % i]);
    return pool;
}

// Adds n cards to the primary header whose keys it does not have yet. Existing cards keep their
// values and their order among themselves, and n of 0 or less adds nothing.
void gen_pad(gen_frame &f, int n, std::uint64_t seed)
{
    std::uint64_t state = seed * 0x2545F4914F6CDD1DULL + 17;
    const std::vector<gen_card> pool = padpool(state);
    std::vector<gen_card> &cards = f.prim.cards;
    // Behind ORIGIN, TELESCOP and INSTRUME, as in a real header.
    const std::size_t first = std::min<std::size_t>(3, cards.size());
    int added = 0;
    for (std::size_t i = 0; i < pool.size() && added < n; ++i) {
        // Counts typed cards of any origin, including those from an earlier gen_pad. A skipped
        // entry does not count towards n.
        if (findcard(f.prim, pool[i].key))
            continue;
        // Any place from first up to the very end is possible. With 40 cards and first = 3 that is
        // 40 - 3 + 1 = 38 places, 3 to 40, and 40 appends.
        const std::size_t at = first + mix(state) % (cards.size() - first + 1);
        cards.insert(cards.begin() + static_cast<long>(at), pool[i]);
        ++added;
    }
    // Past the families, numbered sensors that no instrument has.
    for (int k = 100; added < n; ++k) {
        gen_card c{"HIERARCH ESO INS SENS" + std::to_string(k) + " MEAN", GEN_DBL, "", 0, 0, "Average value"};
        if (findcard(f.prim, c.key))
            continue;
        c.dval = std::round(uniform(state) * 20000) / 1000;
        cards.push_back(c);
        ++added;
    }
}

// ---------------------------------------------------------------- writing

// The fewest decimals, at least one, that give the value back; eight at most,
// as the archive writes MJD-OBS.
static int decimals(double v)
{
    // Prints with a rising number of decimals until reading the text gives the same double: 1800
    // needs one (1800.0), 11.65 needs two. An MJD that needs more than seven is cut to eight, a
    // step of 0.864 ms.
    for (int d = 1; d < 8; ++d) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", d, v);
        if (std::strtod(buf, nullptr) == v)
            return d;
    }
    return 8;
}

// Writes one card by its type. CFITSIO calls do nothing once status holds an error, so callers may
// go through a whole list and look at status at the end.
static int putcard(fitsfile *fp, const gen_card &c, int *status)
{
    char *key = const_cast<char *>(c.key.c_str());
    char *comment = const_cast<char *>(c.comment.c_str());
    switch (c.vtype) {
    case GEN_STR:
        return ffpkys(fp, key, const_cast<char *>(c.sval.c_str()), comment, status);
    case GEN_DBL:
        // Fixed point would not fit the card for very large values.
        if (std::fabs(c.dval) >= 1e15)
            return ffpkyd(fp, key, c.dval, 15, comment, status);
        return ffpkyg(fp, key, c.dval, decimals(c.dval), comment, status);
    case GEN_INT:
        return ffpkyj(fp, key, c.ival, comment, status);
    case GEN_LOG:
        return ffpkyl(fp, key, static_cast<int>(c.ival), comment, status);
    case GEN_RAW:
        return ffprec(fp, c.sval.c_str(), status);
    }
    // Reached only for a vtype outside the cases above; such a card is left out and the status
    // stays unchanged.
    return *status;
}

static int putpixels(fitsfile *fp, const gen_hdu &h, std::uint64_t seed, int *status)
{
    // Both factors are widened before the product, which could overflow an int for large images.
    std::vector<short> pix(static_cast<std::size_t>(h.nx) * static_cast<std::size_t>(h.ny));
    std::uint64_t state = seed;
    // The noise depends on the seed alone: another level or spread rescales the same pattern.
    // Clamping to 0 to 32767 keeps the rounded value within a signed short, so bright tails
    // saturate instead of wrapping to negative numbers.
    for (short &p : pix)
        p = static_cast<short>(std::clamp(std::lround(h.level + h.noise * gauss(state)), 0L, 32767L));
    return ffppr(fp, TSHORT, 1, static_cast<LONGLONG>(pix.size()), pix.data(), status);
}

static int puthdu(fitsfile *fp, const gen_hdu &h, std::uint64_t seed, int *status)
{
    if (h.table) {
        char *ttype[] = {const_cast<char *>("DUMMY")};
        char *tform[] = {const_cast<char *>("1E")};
        char *tunit[] = {const_cast<char *>("")};
        ffcrtb(fp, BINARY_TBL, 0, 1, ttype, tform, tunit, nullptr, status);
    } else {
        // The first axis is the one that varies fastest. With nx of 0 the image gets no axes; only
        // nx is tested, so ny must be positive whenever nx is.
        long naxes[2] = {h.nx, h.ny};
        ffcrim(fp, SHORT_IMG, h.nx > 0 ? 2 : 0, naxes, status);
    }
    // Cards go in after the HDU is created, which writes the structural keywords, and before the
    // pixels, so the header has reached its full length when the data follow it.
    for (const gen_card &c : h.cards)
        putcard(fp, c, status);
    if (!h.table && h.nx > 0)
        putpixels(fp, h, seed, status);
    return *status;
}

int gen_write(const gen_frame &f, const std::string &path, std::string *err)
{
    // ffinit refuses to create a file that already exists. A failure here is ignored, since a
    // missing file is the normal case and ffinit reports the rest.
    unlink(path.c_str());
    fitsowner out;
    int status = 0;
    ffinit(&out.fptr, path.c_str(), &status);
    // If ffinit failed, fptr is null, but status is then set and the CFITSIO calls below return
    // without using it.
    puthdu(out.fptr, f.prim, f.seed, &status);
    // Each extension gets its own seed, so the two red chips differ in their noise although level
    // and spread are the same.
    for (std::size_t i = 0; i < f.ext.size(); ++i)
        puthdu(out.fptr, f.ext[i], f.seed + i + 1, &status);
    // Closed here and not left to the owner, because buffered data may be written only now and an
    // error must reach status. The null pointer marks the file as closed.
    if (out.fptr) {
        ffclos(out.fptr, &status);
        out.fptr = nullptr;
    }
    if (status && err) {
        char text[FLEN_STATUS];
        ffgerr(status, text);
        *err = path + ": " + text;
    }
    // Zero or the CFITSIO error code. After an error the incomplete file is not deleted here.
    return status;
}

// ---------------------------------------------------------------- nights

// The instrument setups of the sample nights; a dichroic one takes a blue and
// a red frame at once. A wavelength of 0 leaves that arm out.
struct gen_nightsetup {
    const char *mode;
    int binx, biny;
    double slit;
    double bwlen, rwlen;
};

// Other tables and gen_step refer to these rows by index, and science_target goes through them in
// turn. Inserting a row in the middle changes the setup of the sample targets.
static const gen_nightsetup setups[] = {
    {"DICHR#1", 1, 1, 1.0, 390, 564},
    {"DICHR#2", 2, 2, 0.8, 437, 860},
    {"BLUE", 1, 1, 1.2, 437, 0},
    {"RED", 2, 2, 1.0, 0, 564},
};

struct gen_target {
    const char *name;
    int setup;
};

// Names with blanks, '+', '-' and '_', two differing only in case.
static const gen_target objects[] = {
    {"HE 0515-4414", 0}, {"BD+17 3248", 1}, {"NGC_6397-B12", 2}, {"Q0347-383", 3}, {"q0347-383", 3},
};
static const gen_target standard = {"LTT 7987", 0};
static const gen_target testtarget = {"TEST", 2};

// One exposure of the plan before its frames are made.
struct gen_step {
    gen_kind kind;
    int setup;
    std::string target;
    int encshift; // the grating set back a little off its usual value
    // With -1 a dichroic setup gives both frames. The biases name an arm, as one setup may stand
    // for an arm and binning whose other arm is covered elsewhere.
    int arm = -1; // 0 or 1: that arm of the setup alone
};

static constexpr double OVERHEAD = 60; // seconds between exposures

static double readout(const gen_nightsetup &s) { return s.binx > 1 || s.biny > 1 ? 29.5 : 46.0; }

// Frames of one exposure: blue and then red, the red one 1.5 s later.
static void add_frames(std::vector<gen_planned> &out, const gen_step &st, double mjd, double exptime, int pad,
                       int nx, int ny, std::uint64_t seed)
{
    const gen_nightsetup &s = setups[st.setup];
    for (int red = 0; red < 2; ++red) {
        const double wlen = red ? s.rwlen : s.bwlen;
        // The zero comes straight from the setup table, so the exact comparison is sound.
        if (wlen == 0 || (st.arm >= 0 && st.arm != red))
            continue;
        gen_exposure e;
        e.kind = st.kind;
        // The encoder is left at 0 so that the next line derives the usual value first. The sum
        // with encshift is not zero, and gen_make takes it over unchanged.
        e.setup = gen_setup{red, wlen, s.mode, s.binx, s.biny, s.slit, 0};
        e.setup.enc = encoder(e.setup) + st.encshift;
        e.mjd = mjd + (red ? 1.5 / 86400 : 0);
        e.exptime = exptime;
        e.target = st.target;
        gen_planned p{gen_arcname(e.mjd), gen_make(e)};
        if (nx > 0)
            gen_add_data(p.frame, nx, ny);
        // The name enters the seed, so frames of one plan get different padding while the same
        // plan and seed repeat it. Padding comes last and touches only the primary header.
        if (pad > 0)
            gen_pad(p.frame, pad, seed ^ namehash(p.name));
        out.push_back(std::move(p));
    }
}

// Lays the steps out from start on, squeezed to fit span days when needed.
static void lay_out(std::vector<gen_planned> &out, const std::vector<gen_step> &steps, double start, double span,
                    const gen_night_opts &o)
{
    // Length of the steps at their usual exposure times. A dichroic step counts once, as its two
    // arms expose together.
    double total = 0;
    for (const gen_step &st : steps)
        total += kinds[st.kind].exptime + readout(setups[st.setup]) + OVERHEAD;
    // Stays at 1 when the steps fit. If they need 51840 s and span is 0.30 days, or 25920 s, each
    // slot shrinks to half.
    const double squeeze = total > span * 86400 ? span * 86400 / total : 1;
    double t = start;
    for (const gen_step &st : steps) {
        const double rdt = readout(setups[st.setup]);
        const double slot = (kinds[st.kind].exptime + rdt + OVERHEAD) * squeeze;
        // Leaves room for the read-out and 2 s, which covers the red frame's delay of 1.5 s. An
        // unsqueezed 1800 s step has a slot of 1906 s and keeps 1800; at half the slot, 953 s, it
        // gets 905. The lower limit matters: gen_make would take a negative time as a request for
        // the usual one.
        const double exptime = std::clamp(std::floor(slot - rdt - 2), 0.0, kinds[st.kind].exptime);
        add_frames(out, st, t, exptime, o.pad, o.nx, o.ny, o.seed);
        t += slot / 86400;
    }
}

// Science target t of a run with more targets than the sample ones: one of
// those first, then made-up names of the same style, the setups in turn.
static gen_target science_target(int t, std::string *name)
{
    const int nobj = static_cast<int>(std::size(objects));
    if (t < nobj) {
        *name = objects[t].name;
        return objects[t];
    }
    char buf[32];
    // Ten names share the first number and differ in the second: t = 5 gives HE 0100-5435, t = 12
    // gives HE 0101-2774. The product is at most 7983, so the second number keeps four digits.
    std::snprintf(buf, sizeof buf, "HE %04d-%04d", 100 + t / 10, 1000 + t % 10 * 887 % 9000);
    *name = buf;
    // The name goes back through *name alone, as gen_target holds a plain pointer and the buffer
    // ends with this call. Callers must not read the null name.
    return {nullptr, t % static_cast<int>(std::size(setups))};
}

// The science steps of night k: the sample targets from the first each
// night, or with nobj targets the next ones in turn.
static std::vector<gen_step> science(const gen_night_opts &o, int k)
{
    std::vector<gen_step> steps;
    const int nobj = static_cast<int>(std::size(objects));
    for (int i = 0; i < o.nsci; ++i) {
        if (o.nobj <= 0) {
            steps.push_back({GEN_SCI, objects[i % nobj].setup, objects[i % nobj].name, 0});
            continue;
        }
        std::string name;
        // Carries on where the night before stopped. With 3 exposures a night and 7 targets, night
        // 0 takes 0, 1, 2, night 1 takes 3, 4, 5 and night 2 takes 6, 0, 1. The wide type keeps k
        // * nsci from overflowing.
        const int t = static_cast<int>((static_cast<long long>(k) * o.nsci + i) % o.nobj);
        const gen_target g = science_target(t, &name);
        steps.push_back({GEN_SCI, g.setup, name, 0});
    }
    return steps;
}

// The setups that night k will use, each once, so that afternoon takes calibrations for these and
// no others. It has to mirror night: a step added there with a new setup needs an entry here.
static std::vector<int> used_setups(const gen_night_opts &o, int k)
{
    std::vector<int> used;
    auto use = [&](int s) {
        if (std::find(used.begin(), used.end(), s) == used.end())
            used.push_back(s);
    };
    for (const gen_step &st : science(o, k))
        use(st.setup);
    if (o.nstd > 0)
        use(standard.setup);
    if (o.ntst > 0)
        use(testtarget.setup);
    if (o.naqu > 0)
        use(objects[0].setup);
    // Sorting makes the order of the calibrations independent of the order in which targets come
    // up.
    std::sort(used.begin(), used.end());
    return used;
}

// Biases per arm and binning, then per setup the format checks, order
// definitions, flats and wavelength frames.
static std::vector<gen_step> afternoon(const gen_night_opts &o, const std::vector<int> &used)
{
    std::vector<gen_step> steps;
    for (int red = 0; red < 2; ++red)
        for (int bin = 1; bin <= 2; ++bin)
            for (int s : used) {
                const gen_nightsetup &su = setups[s];
                // Looks for the first used setup with this arm and binning; it stands for the
                // others, hence the break below. With setups 0 and 3 used, blue 1x1 and red 1x1
                // come from 0, red 2x2 from 3, and blue 2x2 gets none because setup 3 has no blue
                // arm.
                if ((red ? su.rwlen : su.bwlen) == 0 || su.binx != bin)
                    continue;
                for (int i = 0; i < o.nbias; ++i)
                    steps.push_back({GEN_BIAS, s, "", 0, red});
                break;
            }
    for (int s : used) {
        for (int i = 0; i < o.nfmt; ++i)
            steps.push_back({GEN_FMT, s, "", 0});
        for (int i = 0; i < o.nord; ++i)
            steps.push_back({GEN_ORD, s, "", 0});
        for (int i = 0; i < o.nflat; ++i)
            steps.push_back({GEN_FLAT, s, "", 0});
        // Every second wavelength frame has its encoder 3 above the usual value, so one setup
        // yields frames at two slightly different grating positions.
        for (int i = 0; i < o.nwav; ++i)
            steps.push_back({GEN_WAV, s, "", i % 2 ? 3 : 0});
    }
    return steps;
}

// The order here is the order in time: tests, standards, acquisitions, then science. Acquisitions
// use the first sample target, also when science runs through other ones.
static std::vector<gen_step> night(const gen_night_opts &o, int k)
{
    std::vector<gen_step> steps;
    for (int i = 0; i < o.ntst; ++i)
        steps.push_back({GEN_TST, testtarget.setup, testtarget.name, 0});
    for (int i = 0; i < o.nstd; ++i)
        steps.push_back({GEN_STD, standard.setup, standard.name, 0});
    for (int i = 0; i < o.naqu; ++i)
        steps.push_back({GEN_AQU, objects[0].setup, objects[0].name, 0});
    const std::vector<gen_step> sci = science(o, k);
    steps.insert(steps.end(), sci.begin(), sci.end());
    return steps;
}

std::vector<gen_planned> gen_plan_night(const gen_night_opts &o)
{
    std::vector<gen_planned> out;
    for (int k = 0; k < o.nights; ++k) {
        const double day = o.mjd0 + k;
        // Calibrations from 15:50 UT, the night from 23:17 UT to 10:05 UT.
        lay_out(out, afternoon(o, used_setups(o, k)), day + 0.66, 0.30, o);
        // The calibrations end by day + 0.96 at the latest and the night by day + 1.42, before the
        // next calibrations at day + 1.66. The plan therefore runs forward in time, and frames
        // after midnight carry the next date in their names.
        lay_out(out, night(o, k), day + 0.97, 0.45, o);
    }
    return out;
}

static int mkdirs(const std::string &dir)
{
    // Creates each leading part in turn: \"a/b\" makes \"a\" and then \"a/b\". Starting at 1 skips
    // the leading slash of an absolute path, which would give an empty part. An empty dir passes
    // through and fails in realpath.
    for (std::size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') {
            const std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return -1;
        }
    return 0;
}

int gen_write_night(const std::vector<gen_planned> &plan, const std::string &dir, const std::string &listpath,
                    std::string *err)
{
    char abs[PATH_MAX];
    // realpath works only on an existing directory, so mkdirs has to come first. The absolute
    // result makes the list usable from any working directory.
    if (mkdirs(dir) != 0 || !realpath(dir.c_str(), abs)) {
        if (err)
            *err = dir + ": " + std::strerror(errno);
        return -1;
    }
    // Opened before the first frame, so a bad list path is reported without writing images. An
    // existing list is emptied.
    std::FILE *list = std::fopen(listpath.c_str(), "w");
    if (!list) {
        if (err)
            *err = listpath + ": " + std::strerror(errno);
        return -1;
    }
    int status = 0;
    for (const gen_planned &p : plan) {
        const std::string path = std::string(abs) + "/" + p.name;
        status = gen_write(p.frame, path, err);
        // Stops at the first frame that fails; gen_write has then filled err. The list names the
        // frames finished before it, and their files stay.
        if (status)
            break;
        std::fprintf(list, "%s\n", path.c_str());
    }
    // Read before fclose, after which the stream may not be used. fclose itself can fail as well,
    // as it writes out the buffer. An error from gen_write takes precedence and keeps its message.
    const bool bad = std::ferror(list) != 0;
    if ((std::fclose(list) != 0 || bad) && !status) {
        if (err)
            *err = listpath + ": write failed";
        return -1;
    }
    return status;
}
