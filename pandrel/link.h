// Object directories, links, information and SOF files.
#pragma once

#include "Pandrel.h"

// Per science exposure: its object directory (made at the object's first
// exposure), its links, information and SOF files. Fills linkname and linkto
// of each science record's header copy; every failure is fatal, so the
// result is 1.
int UVES_link(const UVES_head *heads, int n, UVES_scihead *sci, int nsci);
