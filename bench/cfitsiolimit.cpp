// The CFITSIO limit: open each file of a list with CFITSIO, read every header
// record once in order, close. What any CFITSIO reader must pay.
#include <fitsio.h>

#include <cstdio>

#include "eachlisted.h"

int main(int argc, char **argv)
{
    long files = 0, cards = 0;
    const int rc = each_listed(argc, argv, [&](const char *name) {
        fitsfile *f = nullptr;
        int status = 0, nkeys = 0;
        char card[FLEN_CARD];
        fits_open_file(&f, name, READONLY, &status);
        fits_get_hdrspace(f, &nkeys, nullptr, &status);
        for (int i = 1; i <= nkeys; ++i)
            fits_read_record(f, i, card, &status);
        int closestatus = 0;
        if (f)
            fits_close_file(f, &closestatus);
        if (status) {
            fits_report_error(stderr, status);
            return false;
        }
        cards += nkeys;
        ++files;
        return true;
    });
    if (rc == 0)
        std::printf("%ld files, %ld cards\n", files, cards);
    return rc;
}
