// Body of the CPL script of one science exposure.
#pragma once

#include "outfile.h"
#include "redscr.h"

void UVES_wcpl(outfile &out, const UVES_redvals &v);
