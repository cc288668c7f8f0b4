// What every fuzz target shares: fatal errors that return to the target
// instead of ending the process, and one scratch directory per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thrown by the fatal hook; the target catches it, so destructors close
// the FITS handles and streams that the failing run had open.
struct fuzz_fatal {};

// Program name, hook and scratch directory; once per process.
void fuzz_init(const char *prog);

// The scratch directory (absolute, removed at exit) and a name inside it.
const std::string &fuzz_dir();
std::string fuzz_path(const std::string &name);

// Writes the bytes as the whole file; aborts when that fails, since a
// target cannot go on without its input.
void fuzz_write(const std::string &path, const std::uint8_t *data, std::size_t size);

// Whether the bytes hold a header card that crashes CFITSIO itself (4.2.0),
// which no code of ours reaches first: a TTYPEn card whose value is not a
// quoted string overflows the library's column-name field when it fills the
// 70 columns of the card. Such inputs are skipped, not fuzzed.
bool fuzz_cfitsio_fault(const std::uint8_t *data, std::size_t size);

// Open file descriptors of the process.
int fuzz_openfds();
// Aborts, a finding, when a run left a file open: a stream or a FITS handle
// (whose table CFITSIO keeps, out of the leak checker's sight).
void fuzz_fdcheck(int before, int after);

// Runs one call of the code under test; a fatal error is a normal end here.
template <typename F> void fuzz_run(F &&f)
{
    const int before = fuzz_openfds();
    try {
        f();
    } catch (const fuzz_fatal &) {
    }
    fuzz_fdcheck(before, fuzz_openfds());
}
