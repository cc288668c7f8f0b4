// One owner per open FITS file, so that no path leaks a handle. Header-only:
// the common library itself carries no FITS code.
#pragma once

#include <fitsio.h>

struct fitsowner {
    fitsfile *fptr = nullptr;

    fitsowner() = default;
    fitsowner(const fitsowner &) = delete;
    fitsowner &operator=(const fitsowner &) = delete;
    ~fitsowner() { close(); }

    // Closing works whatever status a failed call left behind.
    void close()
    {
        if (fptr) {
            int status = 0;
            ffclos(fptr, &status);
            fptr = nullptr;
        }
    }
};
