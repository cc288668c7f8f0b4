#include "headinfo.h"

int UVES_wheadinfo(const UVES_head *, int, const std::string &) { return 1; }
