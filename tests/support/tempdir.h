// A fresh temporary directory per test, removed with everything below it.
#pragma once

#include <string>

struct tempdir {
    std::string path;
    tempdir();
    ~tempdir();
    tempdir(const tempdir &) = delete;
    tempdir &operator=(const tempdir &) = delete;
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};
