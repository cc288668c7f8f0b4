#include "headread.h"

int UVES_rfitshead(const std::string &, UVES_head *) { return 1; }
