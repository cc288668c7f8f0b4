// Reading the prediction recipe's plot commands: the X block's entries and
// the Y block's, in four arrays of the same length.
#pragma once

#include <cstdlib>
#include <memory>

struct mo_free {
    void operator()(void *p) const { std::free(p); }
};
// Arrays from darray, so that an allocation failure gets its own message.
using mo_array = std::unique_ptr<double[], mo_free>;

struct modarrays {
    int n = 0; // X entries, and so Y entries
    mo_array xmod, xdif, ymod, ydif;
};

// Opens, reads both blocks and closes the file; every failure is fatal.
void mo_readplot(const char *name, modarrays *m);

// A median as a multiple of 0.5.
double halfstep(double m);
