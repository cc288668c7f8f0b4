// Asks through the library as a program would, for the tests that type at it
// through a pseudo-terminal. Results go to standard output, one per line.
//   input_driver ask QUESTION FORMAT [DEFAULT...]
//   input_driver lines COUNT [N]
//   input_driver ropen CODE NAME
//   input_driver wopen CODE NAME
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fileopen.h"
#include "input.h"
#include "messages.h"

namespace {

// The variables of one question, made from its format's conversions.
struct variables {
    std::deque<int> ints;
    std::deque<float> floats;
    std::deque<double> doubles;
    std::deque<std::string> chars; // the characters of one %c, its width long
    std::deque<std::string> strings;
    std::vector<input_arg> args;
    std::vector<char> kinds; // d, f, l (double), c, s, in format order
};

const char *next_default(char **&values)
{
    return *values ? *values++ : "";
}

void add_variable(variables &v, char kind, int width, const char *value)
{
    v.kinds.push_back(kind);
    switch (kind) {
    case 'd':
        v.args.emplace_back(&v.ints.emplace_back(std::atoi(value)));
        break;
    case 'f':
        v.args.emplace_back(&v.floats.emplace_back(std::strtof(value, nullptr)));
        break;
    case 'l':
        v.args.emplace_back(&v.doubles.emplace_back(std::strtod(value, nullptr)));
        break;
    case 'c': {
        std::string &c = v.chars.emplace_back(static_cast<std::size_t>(width > 1 ? width : 1), ' ');
        c.replace(0, std::min(c.size(), std::strlen(value)), value, std::min(c.size(), std::strlen(value)));
        v.args.emplace_back(c.data());
        break;
    }
    default:
        v.args.emplace_back(&v.strings.emplace_back(value));
    }
}

// Stops at the first conversion the library does not know: nothing is passed for it.
variables make_variables(const char *format, char **values)
{
    variables v;
    for (const char *p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
        const int width = std::atoi(p + 1);
        p += 1 + std::strspn(p + 1, "0123456789.");
        char kind = *p;
        if (kind == 'l' && p[1] && std::strchr("efg", p[1]))
            ++p;
        else if (kind == 'e' || kind == 'g' || kind == 'f')
            kind = 'f';
        else if (!kind || !std::strchr("dcs", kind))
            break;
        add_variable(v, kind, width, next_default(values));
        ++p;
    }
    return v;
}

void print_variables(const variables &v)
{
    std::size_t i[5] = {0, 0, 0, 0, 0};
    for (char kind : v.kinds) {
        if (kind == 'd')
            std::printf("%d\n", v.ints[i[0]++]);
        else if (kind == 'f')
            std::printf("%g\n", static_cast<double>(v.floats[i[1]++]));
        else if (kind == 'l')
            std::printf("%g\n", v.doubles[i[2]++]);
        else if (kind == 'c')
            std::printf("[%s]\n", v.chars[i[3]++].c_str());
        else
            std::printf("[%s]\n", v.strings[i[4]++].c_str());
    }
}

int ask(char **argv)
{
    variables v = make_variables(argv[1], argv + 2);
    get_input(argv[0], argv[1], std::span<const input_arg>(v.args));
    print_variables(v);
    return 0;
}

int lines(int count, int n)
{
    for (int k = 1; k <= count; ++k) {
        std::fprintf(stderr, "%d> ", k);
        std::string line = "untouched";
        const int r = getscbc(line, n);
        std::printf("%d [%s]\n", r, line.c_str());
        std::fflush(stdout);
    }
    return 0;
}

int ropen(int code, const char *given)
{
    std::string name = given;
    std::FILE *f = faskropen("Valid input data file?", name, code);
    std::printf("[%s] %s\n", name.c_str(), f ? "open" : "null");
    if (f)
        std::fclose(f);
    return 0;
}

int wopen(int code, const char *given)
{
    std::string name = given;
    std::FILE *f = faskwopen("Output file?", name, code);
    std::printf("[%s] %s\n", name.c_str(), f ? "open" : "null");
    if (f) {
        std::fputs("new\n", f);
        std::fclose(f);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    set_progname(argv[0]);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "ask" && argc >= 4)
        return ask(argv + 2);
    if (mode == "lines" && argc >= 3)
        return lines(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : INPUT_LEN);
    if (mode == "ropen" && argc == 4)
        return ropen(std::atoi(argv[2]), argv[3]);
    if (mode == "wopen" && argc == 4)
        return wopen(std::atoi(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: %s ask|lines|ropen|wopen ...\n", argv[0]);
    return 2;
}
