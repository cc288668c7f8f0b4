// Line tables for the tests, written with CFITSIO: ten HDUs, the 26-column
// binary table in HDU 5 with its HISTORY records, and the primary cards the
// reader needs. Each field can be changed to show one fault.
#pragma once

#include <fitsio.h>

#include <string>
#include <vector>

struct ltcard {
    std::string name;
    char kind;  // 's' string, 'd' double, 'i' int, 'u' no value
    std::string value;
};

struct ltrow {
    int y = 1;
    int select = 1;
    int nlinsol = 1;
    double ident = 0.0;  // catalogue wavelength, Angstrom
    double wavec = 0.0;  // fitted wavelength, Angstrom
    double pixel = 0.03;
    double absorder = 0.0;
};

// A catalogue wavelength for which 1e-5 Angstrom is 1 m/s (to rounding).
const double LT_WLC = 2997.92458;

// A row whose velocity residual is res m/s and whose residual in pixels is
// pix (the residual divided by the Pixel value); a residual of 0 lies at 0
// pixels whatever pix says.
ltrow lt_line(int y, double res, double pix = 0.005, int nlinsol = 1, int select = 1);

struct ltspec {
    int nhdu = 10;
    int hdu5 = BINARY_TBL;  // IMAGE_HDU or ASCII_TBL to break it
    std::vector<ltcard> cards;
    std::vector<std::string> history;
    std::vector<std::string> columns;
    std::vector<std::string> forms;  // TFORM per column
    std::vector<ltrow> rows;

    ltspec();  // blue, 437 nm, 1x1, degree 6, tolerance 0.065, orders 124 to 121, no rows
    void set(const std::string &name, char kind, const std::string &value);
    void drop(const std::string &name);
    // PARAMn NAME and VALUE cards from 1 on, replacing the defaults.
    void params(const std::vector<std::pair<std::string, std::string>> &nv);
    void orders(int first, int last);  // the FABSORD and LABSORD records
};

void lt_write(const ltspec &spec, const std::string &path);

#include "run_program.h"
#include "tempdir.h"

// Vexolan run in dir as a user runs it there.
run_result vexolan(const tempdir &dir, std::vector<std::string> args);
// spec written as dir/name, then Vexolan run on that name with args before it.
run_result vexolan_on(const tempdir &dir, const ltspec &spec, std::vector<std::string> args = {},
                      const std::string &name = "t.fits");
std::string lt_fatal(const std::string &msg);
std::string lt_error(const std::string &msg);
