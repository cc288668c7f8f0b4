#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

tempdir::tempdir()
{
    const char *base = std::getenv("TMPDIR");
    // No dot before the random letters: CFITSIO takes a ".Z" anywhere in a
    // path for the compress format, and then fails to open a gzip file under
    // a directory such as uvestest.Zq3xY1.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/uvestest-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path = templ;
}

tempdir::~tempdir()
{
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}
