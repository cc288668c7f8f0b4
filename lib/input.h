// Asking the user on the terminal: get_input (question, defaults, conversion),
// getscbc (one edited line with completion and history) and fcompl.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <variant>

// A reply, a history line and a typed name hold at most this many characters.
constexpr int INPUT_LEN = 256;

// One variable of a get_input call: %d int, %e %f %g float, %le %lf %lg double,
// %c char (as many as the width says), %s string.
using input_arg = std::variant<int *, float *, double *, char *, std::string *>;

// Shows question with the variables' values as defaults (format beginning with
// '%'), reads a reply and converts it into the variables; asks again after a bad
// reply, and ends the program after the fourth.
void get_input(const char *question, const char *format, std::span<const input_arg> vars);

// The variables as pointers, in the order of the format's conversions; each
// pointer's type is checked against its conversion.
template <typename... T> void get_input(const char *question, const char *format, T *...vars)
{
    const std::array<input_arg, sizeof...(T)> list{input_arg(vars)...};
    get_input(question, format, std::span<const input_arg>(list));
}

// Reads one line of at most n - 1 characters into line, with canonical mode and
// echo off until the line ends. 0 after a line, 1 (line untouched, cause printed)
// when the terminal cannot be switched.
int getscbc(std::string &line, int n);

// Completes the file name word from its directory's listing, appending at most
// up to maxlen characters in all, and echoes what it appended.
void fcompl(std::string &word, std::size_t maxlen);
