// Opening a named file as a stdio stream, steered by an option code.
#pragma once

#include <cstdio>
#include <string>

enum {
    FASK_ASK = 1,    // ask for the name first, no default shown
    FASK_ASKDEF = 2, // ask for the name first, current name as default
    FASK_RETRY = 3,  // ask again while the name cannot be used
    FASK_QUIET = 4,  // open at once; null without a message on failure
    FASK_FATAL = 5,  // fatal unless the name passes the access test
    FASK_APPEND = 6, // writing only: append at once
};

// The asking codes may replace name with what the user typed (at most 255
// characters); codes 4 to 6 leave it as it is.
std::FILE *faskropen(const char *question, std::string &name, int opt);
std::FILE *faskwopen(const char *question, std::string &name, int opt);
