// header_append in list mode, the whole program from its command line: the
// bytes are the list of output files. CFITSIO opens only the files this
// target made, so that no mutated name reaches another file, a device or the
// network through CFITSIO's extended names.
#include <fitsio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "gennight.h"

int header_append_main(int argc, char **argv);

namespace {

const char *const OUTPUTS[] = {"o1.fits", "o2.fits", "o3.fits"};
const char *const OPENABLE[] = {"in.fits", "list.txt", "o1.fits", "o2.fits", "o3.fits"};

std::string outproto; // the bytes of a fresh output file

bool openable(const char *name)
{
    for (const char *n : OPENABLE)
        if (std::strcmp(name, n) == 0)
            return true;
    return false;
}

void must(int status, const char *what)
{
    if (status) {
        std::fprintf(stderr, "fuzz_header_append_list: %s: CFITSIO status %d\n", what, status);
        std::abort();
    }
}

} // namespace

extern "C" int __real_ffopentest(int soname, fitsfile **fptr, const char *name, int mode, int *status);

extern "C" int __wrap_ffopentest(int soname, fitsfile **fptr, const char *name, int mode, int *status)
{
    if (*status > 0)
        return *status;
    if (!openable(name)) {
        *fptr = nullptr;
        return *status = FILE_NOT_OPENED;
    }
    return __real_ffopentest(soname, fptr, name, mode, status);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init("header_append");
    if (chdir(fuzz_dir().c_str()) != 0)
        std::abort();
    must(gen_write(gen_default(GEN_SCI), "in.fits"), "in.fits");
    must(gen_write(gen_default(GEN_BIAS, 1), "proto.fits"), "proto.fits");
    std::ifstream in("proto.fits", std::ios::binary);
    outproto.assign(std::istreambuf_iterator<char>(in), {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (fuzz_cfitsio_fault(data, size))
        return -1;
    for (const char *o : OUTPUTS)
        fuzz_write(o, reinterpret_cast<const std::uint8_t *>(outproto.data()), outproto.size());
    fuzz_write("list.txt", data, size);
    std::vector<std::string> args = {"header_append", "in.fits", "list.txt"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    fuzz_run([&] { header_append_main(static_cast<int>(args.size()), argv.data()); });
    return 0;
}
