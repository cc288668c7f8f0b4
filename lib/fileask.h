// The asking side of faskropen / faskwopen (codes 1 to 3): questions on the
// terminal until the name can be used.
#pragma once

#include <string>

// On return, name is one that passed the read test.
void fask_ask_read(const char *question, std::string &name, int opt);
// On return, name is the one to open for writing (overwrite agreed, or not an
// existing writable file).
void fask_ask_write(const char *question, std::string &name, int opt);
