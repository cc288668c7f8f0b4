// Running a built program as a user does: chosen argv[0], arguments, working
// directory, environment and standard input; its status and both outputs back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct run_result {
    int status = -1;         // exit status, or 128 + signal number
    std::string out;         // standard output
    std::string err;         // standard error
};

struct run_spec {
    std::string program;                 // path of the executable
    std::optional<std::string> argv0;    // default: program
    std::vector<std::string> args;
    std::string cwd;                     // default: inherit
    // Changes to the inherited environment: a value sets, nullopt unsets.
    std::map<std::string, std::optional<std::string>> env;
    bool clear_env = false;              // start from an empty environment
    std::string input;                   // standard input (empty: /dev/null)
};

run_result run_program(const run_spec &spec);

// Path of a program built by this project.
std::string built_program(const std::string &name);

// The repository's folder of real pipeline products (testdata/).
std::string testdata_dir();

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);
