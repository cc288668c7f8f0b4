#include "link.h"

int UVES_link(const UVES_head *, int, UVES_scihead *, int) { return 1; }
