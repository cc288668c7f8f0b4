// Reduction scripts and Makefiles.
#pragma once

#include "Pandrel.h"

int UVES_wredscr(const UVES_scihead *sci, int nsci, int redstd, const std::string &tharfile,
                 const std::string &atmofile, const std::string &flstfile);
