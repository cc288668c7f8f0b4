#include "headread.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fitsowner.h"
#include "headcards.h"
#include "messages.h"

namespace {

// One open frame: its handle, its name for the messages, the status that
// every call carries.
struct rfits {
    fitsowner f;
    const char *path;
    int status = 0;
    headcards cards; // the current HDU's header, read once
};

const char *const K_TYPE = "HIERARCH ESO DPR TYPE";
const char *const K_CATG = "HIERARCH ESO DPR CATG";
const char *const K_CHIP = "HIERARCH ESO DET CHIP1 NAME";
const char *const K_MODE = "HIERARCH ESO INS MODE";

bool has(const std::string &s, const char *word) { return s.find(word) != std::string::npos; }

// The fatal paths that first reset the status and close the file.
void shut(rfits &r)
{
    r.status = 0;
    r.f.close();
}

bool readstr(rfits &r, const char *key, std::string *out)
{
    char v[FLEN_VALUE] = "";
    if (hc_read(r.cards, TSTRING, key, v, &r.status))
        return false;
    *out = v;
    return true;
}

bool readdbl(rfits &r, const char *key, double *out)
{
    return hc_read(r.cards, TDOUBLE, key, out, &r.status) == 0;
}

bool readint(rfits &r, const char *key, int *out)
{
    return hc_read(r.cards, TINT, key, out, &r.status) == 0;
}

[[noreturn]] void cardfatal(rfits &r, const char *key)
{
    shut(r);
    errormsg("UVES_rfitshead(): Cannot read value of header card %s\n\tfrom FITS file %s.", key, r.path);
}

void needstr(rfits &r, const char *key, std::string *out)
{
    if (!readstr(r, key, out))
        cardfatal(r, key);
}

void needdbl(rfits &r, const char *key, double *out)
{
    if (!readdbl(r, key, out))
        cardfatal(r, key);
}

void needint(rfits &r, const char *key, int *out)
{
    if (!readint(r, key, out))
        cardfatal(r, key);
}

[[noreturn]] void notunderstood(rfits &r, const char *key)
{
    shut(r);
    errormsg("UVES_rfitshead(): Do not understand header card %s in file\n\t%s", key, r.path);
}

// Step 1: an image at the HDU the name opens.
void rf_open(rfits &r)
{
    if (fits_open_file(&r.f.fptr, r.path, READONLY, &r.status)) {
        r.f.fptr = nullptr;
        errormsg("UVES_rfitshead(): Cannot open FITS file %s", r.path);
    }
    int hdutype = -1;
    if (ffghdt(r.f.fptr, &hdutype, &r.status) || hdutype != IMAGE_HDU) {
        shut(r);
        errormsg("UVES_rfitshead(): File not a FITS image: %s", r.path);
    }
}

// The HDU count, read where the bias rule needs it: ffthdu moves through
// every HDU of the file and reads the first header again, which costs more
// than the open for a frame with image extensions. Its own moves do not fail
// it, only the move back to a header that has been read already.
int rf_nhdu(rfits &r)
{
    int nhdu = 0;
    if (ffthdu(r.f.fptr, &nhdu, &r.status))
        errormsg("UVES_rfitshead(): Cannot find number of HDUs in file\n\t%s", r.path);
    return nhdu;
}

// Steps 2 and 3: the type, with its two fall-backs.
void rf_type(rfits &r, UVES_head *h)
{
    if (!readstr(r, K_TYPE, &h->type)) {
        r.status = 0;
        if (!readstr(r, "OBJECT", &h->type)) {
            r.status = 0;
            h->type.clear();
            warnmsg("UVES_rfitshead(): Cannot read value of header cards\n\t%s or %s from FITS file\n\t%s\n\t"
                    "Assuming that this is an OBJECT file.",
                    K_TYPE, "OBJECT", r.path);
        }
    }
    static const char *const words[] = {"OBJECT", "SLIT", "STD", "BIAS", "FLAT", "LAMP"};
    if (std::none_of(std::begin(words), std::end(words), [&](const char *w) { return has(h->type, w); }))
        h->type = "OBJECT";
}

// Steps 4 to 6: what every kind carries.
void rf_common(rfits &r, UVES_head *h)
{
    needstr(r, K_CATG, &h->catg);
    needstr(r, "ARCFILE", &h->arcfile);
    needdbl(r, "EXPTIME", &h->exptime);
    needdbl(r, "MJD-OBS", &h->mjd);
    needdbl(r, "HIERARCH ESO DET EXP RDTTIME", &h->rdttime);
    needdbl(r, "HIERARCH ESO DET EXP XFERTIM", &h->xfertim);
    h->mjd_end = h->mjd + (h->exptime + (h->rdttime > h->xfertim ? h->rdttime : h->xfertim)) / 86400;
    needint(r, "HIERARCH ESO DET WIN1 BINX", &h->binx);
    needint(r, "HIERARCH ESO DET WIN1 BINY", &h->biny);
}

// Category codes of an exposure on the sky, by the exact DPR CATG.
struct catgrow {
    const char *dpr, *code;
};
const catgrow catgs[] = {{"SCIENCE", "sci"}, {"CALIB", "std"}, {"STD", "std"}, {"TEST", "tst"}, {"ACQUISITION", "aqu"}};

// Characters of a target name that cannot stand in a file name.
struct saferow {
    char from, to;
};
const saferow safe[] = {{'+', 'p'}, {'-', 'm'}, {'_', 'u'}, {'$', 'd'}, {' ', 's'}};

// Step 7a.
void rf_target(rfits &r, UVES_head *h)
{
    needstr(r, "HIERARCH ESO OBS TARG NAME", &h->type);
    const catgrow *c = std::find_if(std::begin(catgs), std::end(catgs),
                                    [&](const catgrow &row) { return h->catg == row.dpr; });
    if (c == std::end(catgs))
        notunderstood(r, K_CATG);
    h->catg = c->code;
    for (char &ch : h->type)
        for (const saferow &s : safe)
            if (ch == s.from) {
                ch = s.to;
                break;
            }
    h->object = h->type;
    strlower(h->type.data());
}

// Step 7: the first rule whose word the type holds.
void rf_classify(rfits &r, UVES_head *h)
{
    if (has(h->type, "OBJECT") || has(h->type, "SLIT") || has(h->type, "STD")) {
        rf_target(r, h);
    } else if (has(h->type, "BIAS")) {
        h->type = "bias";
        h->catg = "cal";
    } else if (has(h->type, "FLAT")) {
        h->type = "flat";
        h->catg = "cal";
    } else {
        if (has(h->type, "WAV"))
            h->catg = "wav";
        else if (has(h->type, "ORD"))
            h->catg = "ord";
        else if (has(h->type, "FMT"))
            h->catg = "fmt";
        else {
            shut(r);
            errormsg("UVES_rfitshead(): Do not understand LAMP-type\n\theader card %s in file\n\t%s", K_TYPE, r.path);
        }
        h->type = "thar";
    }
}

// Cards of each arm: central wavelength, slit width, grating encoder.
struct armrow {
    const char *wlen, *slit, *enc;
    double limit;
};
const armrow arms[2] = {
    {"HIERARCH ESO INS GRAT1 WLEN", "HIERARCH ESO INS SLIT2 WID", "HIERARCH ESO INS GRAT1 ENC", 499.0},
    {"HIERARCH ESO INS GRAT2 WLEN", "HIERARCH ESO INS SLIT3 WID", "HIERARCH ESO INS GRAT2 ENC", 500.0},
};

// Steps 9 and 10.
void rf_arm(rfits &r, UVES_head *h)
{
    needdbl(r, "HIERARCH ESO INS TEMP1 MEAN", &h->temp1);
    needdbl(r, "HIERARCH ESO INS TEMP2 MEAN", &h->temp2);
    needdbl(r, "HIERARCH ESO INS SENS26 MEAN", &h->sens26);
    needstr(r, "HIERARCH ESO INS PATH", &h->setting);
    h->red = has(h->setting, "RED") || has(h->setting, "red") ? 1 : 0;
    const armrow &a = arms[h->red];
    double wlen = 0;
    needdbl(r, a.wlen, &wlen);
    wlen = h->red ? std::max(wlen, a.limit) : std::min(wlen, a.limit);
    const int len = std::snprintf(nullptr, 0, "%.0lf", wlen);
    if (len < 0 || static_cast<std::size_t>(len) >= CARDLEN) {
        shut(r);
        errormsg("UVES_rfitshead(): Value of header card %s\n\tin FITS file %s\n\tis too long for a setting.", a.wlen,
                 r.path);
    }
    std::vector<char> text(static_cast<std::size_t>(len) + 1);
    std::snprintf(text.data(), text.size(), "%.0lf", wlen);
    h->setting = text.data();
    needdbl(r, a.slit, &h->slitw);
    needint(r, a.enc, &h->enc);
}

void setarm(UVES_head *h, int red)
{
    h->red = red;
    h->setting = red ? "red" : "blue";
}

// Step 11c: the chip name of the second HDU.
void rf_biashdu2(rfits &r, UVES_head *h)
{
    if (rf_nhdu(r) < 2)
        errormsg("UVES_rfitshead(): Cannot read value of header cards\n\t%s or %s from FITS file\n\t%s\n\tand there "
                 "is only one HDU present.\n\tI therefore cannot determine whether exposure is in blue or red arm",
                 K_CHIP, "ORIGFILE", r.path);
    int hdutype = -1;
    if (ffmrhd(r.f.fptr, 1, &hdutype, &r.status))
        errormsg("UVES_rfitshead(): Could not move to second HDU\n\tin file\n\t%s", r.path);
    if (hdutype != IMAGE_HDU)
        errormsg("UVES_rfitshead(): Second extension %d not a FITS image\n\tin file\n\t%s", hdutype, r.path);
    hc_load(r.cards, r.f.fptr);
    std::string chip;
    if (!readstr(r, K_CHIP, &chip))
        errormsg("UVES_rfitshead(): Cannot read value of header cards\n\t%s from FITS file\n\t%s.", K_CHIP, r.path);
    setarm(h, has(chip, "MIT"));
}

// Step 11: a bias's arm from its detector chip.
void rf_bias(rfits &r, UVES_head *h)
{
    h->slitw = 0;
    if (readstr(r, K_CHIP, &h->setting)) {
        setarm(h, has(h->setting, "MIT"));
        return;
    }
    r.status = 0;
    if (!readstr(r, "ORIGFILE", &h->setting)) {
        shut(r);
        errormsg("UVES_rfitshead(): Cannot read value of header cards\n\t%s or %s from FITS file\n\t%s.", K_CHIP,
                 "ORIGFILE", r.path);
    }
    const std::string &o = h->setting;
    if (has(o, "RED") || has(o, "red") || has(o, "Red"))
        setarm(h, 1);
    else if (has(o, "BLUE") || has(o, "blue") || has(o, "Blue"))
        setarm(h, 0);
    else
        rf_biashdu2(r, h);
}

// Step 12.
void rf_mode(rfits &r, UVES_head *h)
{
    if (h->type == "bias") {
        h->mode = "NA";
        return;
    }
    needstr(r, K_MODE, &h->mode);
    if (has(h->mode, "DIC"))
        h->mode = "dic";
    else if (has(h->mode, "BLUE"))
        h->mode = "blue";
    else if (has(h->mode, "RED"))
        h->mode = "red";
    else
        notunderstood(r, K_MODE);
}

} // namespace

int UVES_rfitshead(const std::string &path, UVES_head *head)
{
    rfits r;
    r.path = path.c_str();
    rf_open(r);
    hc_load(r.cards, r.f.fptr);
    rf_type(r, head);
    rf_common(r, head);
    rf_classify(r, head);
    if (head->type == "bias")
        rf_bias(r, head);
    else
        rf_arm(r, head);
    rf_mode(r, head);
    r.f.close();
    return 1;
}
