// Pandrel's header reader on a mutated raw frame, through CFITSIO from a
// file, and the header-info line of what it read.
#include <cstdint>

#include "fuzzsupport.h"
#include "headinfo.h"
#include "headread.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init("Pandrel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = fuzz_path("frame.fits");
    static const std::string info = fuzz_path("Pandrel.info");
    if (fuzz_cfitsio_fault(data, size))
        return -1;
    fuzz_write(path, data, size);
    fuzz_run([] {
        UVES_head h;
        h.path = path;
        h.file = "frame.fits";
        UVES_rfitshead(h.path, &h);
        UVES_wheadinfo(&h, 1, info);
    });
    return 0;
}
