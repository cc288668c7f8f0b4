#include "redscr.h"

int UVES_wredscr(const UVES_scihead *, int, int, const std::string &, const std::string &, const std::string &)
{
    return 1;
}
