// Body of the MIDAS script of one science exposure.
#pragma once

#include "outfile.h"
#include "redscr.h"

void UVES_wmidas(outfile &out, const UVES_redvals &v);
