// Body of the CPL script of one science exposure.
#pragma once

#include "outfile.h"
#include "redscr.h"

void UVES_wcpl(outfile &out, const UVES_redvals &v);

// Does glob match a product that the rename lines of either arm write for
// v's object?
bool UVES_cplproduct(const UVES_redvals &v, const std::string &glob);
