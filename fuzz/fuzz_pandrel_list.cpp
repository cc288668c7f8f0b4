// Pandrel's input: the bytes are the file named on the command line, read as
// a single FITS file or as a list of paths. The paths are not opened here.
#include <cstdint>
#include <vector>

#include "fuzzsupport.h"
#include "listread.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init("Pandrel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = fuzz_path("in.list");
    fuzz_write(path, data, size);
    fuzz_run([] { std::vector<UVES_head> heads = UVES_rinput(path, 1); });
    return 0;
}
