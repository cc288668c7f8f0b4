// printf into a std::string of whatever length it needs.
#pragma once

#include <cstdarg>
#include <string>

#include "messages.h"

std::string strprintf(const char *fmt, ...) UVES_PRINTF(1, 2);
std::string vstrprintf(const char *fmt, va_list ap) UVES_PRINTF(1, 0);
