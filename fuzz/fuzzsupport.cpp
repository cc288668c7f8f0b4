/*
 * Lets a fuzz process outlive fatal errors and turns leaked files into aborts. fuzz_init has to
 * run first: it installs the hook that throws fuzz_fatal and sets the scratch path on which
 * fuzz_dir and fuzz_path build. A target then writes its input with fuzz_write, and the descriptor
 * counts taken around a run go to fuzz_fdcheck, which aborts on a difference.
 */
#include "fuzzsupport.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "messages.h"

namespace {

std::string scratch;

[[noreturn]] void throw_fatal() { throw fuzz_fatal{}; }

void remove_scratch()
{
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

} // namespace

void fuzz_init(const char *prog)
{
    if (!scratch.empty())
        return;
    set_progname(prog);
    set_fatal_hook(throw_fatal);
    const char *tmp = std::getenv("TMPDIR");
    // No dot: CFITSIO takes a ".Z" anywhere in a path for the compress format.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/uvesfuzz-XXXXXX";
    if (!mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    scratch = templ;
    std::atexit(remove_scratch);
}

const std::string &fuzz_dir() { return scratch; }

std::string fuzz_path(const std::string &name) { return scratch + "/" + name; }

void fuzz_write(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    std::FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp || (size && std::fwrite(data, 1, size, fp) != size) || std::fclose(fp) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

int fuzz_openfds()
{
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        std::abort();
    int n = 0;
    // The count includes the dot entries and the descriptor of d itself; they are there on each
    // call, so they cancel in the comparison.
    while (readdir(d))
        ++n;
    closedir(d);
    return n;
}

void fuzz_fdcheck(int before, int after)
{
    if (after != before) {
        std::fprintf(stderr, "fuzz: the run left %d file(s) open\n", after - before);
        std::abort();
    }
}

bool fuzz_cfitsio_fault(const std::uint8_t *data, std::size_t size)
{
    // Cards stand at multiples of 80 bytes from the start of the file.
    for (std::size_t at = 0; at + 80 <= size; at += 80) {
        const char *card = reinterpret_cast<const char *>(data + at);
        if (std::strncmp(card, "TTYPE", 5) != 0 || card[8] != '=')
            continue;
        // The value starts at index 10, after the equals sign and one more column. A bare 5 there
        // gives true; a quoted or all-blank value does not.
        std::size_t v = 10;
        while (v < 80 && card[v] == ' ')
            ++v;
        if (v < 80 && card[v] != '\'')
            return true;
    }
    return false;
}
