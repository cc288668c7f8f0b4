// Per-object file lists and case maps.
#pragma once

#include "Pandrel.h"

int UVES_list(const UVES_head *heads, int n, const UVES_scihead *sci, int nsci);
int UVES_Macmap(const UVES_head *heads, int n, const UVES_scihead *sci, int nsci);
