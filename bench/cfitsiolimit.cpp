// The CFITSIO limit: open each file of a list with CFITSIO, read every header
// record once in order, close. What any CFITSIO reader must pay.
#include <fitsio.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
        return 2;
    }
    std::FILE *list = std::fopen(argv[1], "r");
    if (!list) {
        std::perror(argv[1]);
        return 1;
    }
    char line[4096];
    long files = 0, cards = 0;
    while (std::fgets(line, sizeof line, list)) {
        line[std::strcspn(line, " \t\n")] = '\0';
        if (!*line)
            continue;
        fitsfile *f = nullptr;
        int status = 0, nkeys = 0;
        char card[FLEN_CARD];
        fits_open_file(&f, line, READONLY, &status);
        fits_get_hdrspace(f, &nkeys, nullptr, &status);
        for (int i = 1; i <= nkeys; ++i)
            fits_read_record(f, i, card, &status);
        int closestatus = 0;
        if (f)
            fits_close_file(f, &closestatus);
        if (status) {
            fits_report_error(stderr, status);
            return 1;
        }
        cards += nkeys;
        ++files;
    }
    std::fclose(list);
    std::printf("%ld files, %ld cards\n", files, cards);
    return 0;
}
