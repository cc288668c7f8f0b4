// The header-info file: one line per exposure, in time order.
#pragma once

#include "Pandrel.h"

int UVES_wheadinfo(const UVES_head *heads, int n, const std::string &name);
