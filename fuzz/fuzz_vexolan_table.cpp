// Vexolan on a mutated line table, the whole program from its command line:
// the first byte picks the mode and the verbosity, the rest is the table.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzsupport.h"

int vexolan_main(int argc, char **argv);

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init("Vexolan");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const std::string path = fuzz_path("t.fits");
    if (fuzz_cfitsio_fault(data + 1, size - 1))
        return -1;
    fuzz_write(path, data + 1, size - 1);
    // Modes 0 to 4 (4 computes the grid and prints nothing), verbosities 0 to 3.
    std::vector<std::string> args = {"Vexolan", "-tolm", std::to_string(data[0] % 5), "-verb",
                                      std::to_string(data[0] / 5 % 4), path};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    fuzz_run([&] { vexolan_main(static_cast<int>(args.size()), argv.data()); });
    return 0;
}
