// The line table of a wavelength calibration: header values, order range and
// the twelve columns the report and the tolerance search use.
#pragma once

#include <cstdlib>
#include <memory>

struct cfree {
    void operator()(void *p) const { std::free(p); }
};
// Arrays from darray/iarray, so that an allocation failure gets its own message.
using darr = std::unique_ptr<double[], cfree>;
using iarr = std::unique_ptr<int[], cfree>;

// Every HDU count, card and column below is required.
const int LT_NHDU = 10;
const int LT_NCOL = 26;
// Orders from the first to the last absolute order, at most; an echelle has
// a few hundred at the very most.
const int LT_MAXORDERS = 10000;

struct linetab {
    double cwl = 0.0;   // central wavelength, nm
    double trms = 0.0;  // rms of the rows with NLinSol exactly 1, m/s
    double mrms = 0.0;  // mean of the per-order rms, m/s
    double ptol = 0.0;  // tolerance of the solution
    darr x, h, c, s, w;  // X, Peak, Background, Slope, Xwidth: kept, never used
    darr dis;            // Pixel: one pixel in wavelength units
    darr wlf;            // WaveC: wavelength of the fitted solution
    darr wlc;            // Ident: catalogue wavelength
    darr res;            // velocity residual per row, m/s
    darr o_rms;          // rms per order, m/s
    int chip = 0;        // 0 blue, 1 redl, 2 redu
    int deg = 0;
    int biny = 0, binx = 0;
    int nlines = 0;
    int nsel = 0;     // rows with Select not 0
    int nfit = 0;     // rows with Select and NLinSol both not 0
    int norder = 0;   // orders from sord to eord
    int norderl = 0;  // orders with at least one row
    int sord = 0, eord = 0, dord = 0;
    iarr ora;   // AbsOrder
    iarr orr;   // Y: relative order, from 1
    iarr sts;   // Select
    iarr stp;   // NLinSol
    iarr o_id;  // absolute order of relative order i+1
    iarr o_n;   // rows of the order
    iarr o_np;  // rows of the order with NLinSol not 0
};

// Reads the whole table into ts; every failure is fatal.
void UVES_rlinetab(const char *name, linetab *ts);
void UVES_freelinetab(linetab *ts);
