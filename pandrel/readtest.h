// Shared by the tests of reading a night: Pandrel run in a test's directory
// with readable reference frames, and the messages it prints.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "gennight.h"
#include "run_program.h"
#include "tempdir.h"

inline std::string fatal_text(const std::string &msg) { return "\aPandrel: FATAL ERROR: " + msg + "\n"; }
inline std::string warn_text(const std::string &msg) { return "Pandrel: WARNING: " + msg + "\n"; }

// No calibration is asked for, so the association stays silent whatever the
// night holds.
inline const std::vector<std::string> NOCALS = {"-bias", "0", "-flat", "0", "-wav", "0", "-ord", "0", "-fmt", "0"};

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pandrel in dir, the reference frames of the environment readable there
// unless refs names other paths.
inline run_result run_pandrel(const tempdir &dir, const std::vector<std::string> &args,
                              std::vector<std::string> refs = {})
{
    if (refs.empty())
        for (const char *f : {"thar.tfits", "atmo.tfits", "flst.tfits"}) {
            write_file(dir / f, "x");
            refs.push_back(dir / f);
        }
    run_spec s;
    s.program = built_program("Pandrel");
    s.argv0 = "Pandrel";
    s.args = args;
    s.cwd = dir.path;
    s.env = {{"PANDREL_THARFILE", refs.at(0)}, {"PANDREL_ATMOFILE", refs.at(1)}, {"PANDREL_FLSTFILE", refs.at(2)}};
    return run_program(s);
}

// Writes the frame, failing the test when CFITSIO does.
inline void put_frame(const gen_frame &f, const std::string &path)
{
    std::string err;
    if (gen_write(f, path, &err) != 0)
        throw std::runtime_error(err);
}
