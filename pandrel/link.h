// Object directories, links, information and SOF files.
#pragma once

#include "Pandrel.h"

// Fills linkname and linkto in each science record's header copy.
int UVES_link(const UVES_head *heads, int n, UVES_scihead *sci, int nsci);
