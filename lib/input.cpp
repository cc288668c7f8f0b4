#include "input.h"

#include <dirent.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages.h"

namespace {

// ---------------------------------------------------------------- history

// Slots 0..nhist-1 hold the stored lines, oldest first; slot nhist keeps the
// line being typed while the user browses.
constexpr int NHIST = 10;
std::array<std::string, NHIST + 1> hist;
int nhist = 0;
int ihist = 0;

void bell() { std::fputc('\a', stderr); }

void store_history(const std::string &line)
{
    hist[nhist] = line;
    if (nhist == NHIST)
        std::move(hist.begin() + 1, hist.end(), hist.begin());
    else
        ++nhist;
    ihist = nhist;
}

// Cursor back over the shown line, then delete its characters.
void erase_shown(const std::string &line)
{
    if (!line.empty()) {
        const int len = static_cast<int>(line.size());
        std::fprintf(stderr, "\033[%dD\033[%dP", len, len);
    }
}

void show_slot(std::string &line, std::size_t maxlen)
{
    line = hist[ihist].substr(0, maxlen);
    std::fputs(line.c_str(), stderr);
}

void history_back(std::string &line, std::size_t maxlen)
{
    if (ihist == 0) {
        bell();
        return;
    }
    if (ihist == nhist)
        hist[nhist] = line;
    erase_shown(line);
    --ihist;
    show_slot(line, maxlen);
}

void history_forward(std::string &line, std::size_t maxlen)
{
    if (ihist == nhist) {
        bell();
        return;
    }
    erase_shown(line);
    ++ihist;
    show_slot(line, maxlen);
}

// ---------------------------------------------------------------- line editor

bool read_byte(unsigned char &c) { return read(0, &c, 1) == 1; }

void complete_last_word(std::string &line, std::size_t maxlen)
{
    const std::size_t blank = line.rfind(' ');
    const std::size_t start = blank == std::string::npos ? 0 : blank + 1;
    std::string word = line.substr(start);
    fcompl(word, maxlen - start);
    line.resize(start);
    line += word;
}

// ESC [ A and ESC [ B browse the history; every other sequence is dropped whole.
void escape_sequence(std::string &line, std::size_t maxlen)
{
    unsigned char c;
    if (!read_byte(c) || c != '[')
        return;
    if (!read_byte(c))
        return;
    if (c == 'A')
        history_back(line, maxlen);
    else if (c == 'B')
        history_forward(line, maxlen);
}

std::string edit_line(std::size_t maxlen)
{
    std::string line;
    unsigned char c;
    while (line.size() < maxlen && read_byte(c)) {
        if (c == 10 || c == 13 || c == 4)
            break;
        if (c == 127) {
            if (!line.empty()) {
                std::fputs("\b \b", stderr);
                line.pop_back();
            }
        } else if (c == 9) {
            complete_last_word(line, maxlen);
        } else if (c == 27) {
            escape_sequence(line, maxlen);
        } else if (c >= 32 && c <= 126) {
            std::fputc(c, stderr);
            line.push_back(static_cast<char>(c));
        }
    }
    std::fputc('\n', stderr);
    store_history(line);
    return line;
}

// Sets or clears one local-mode flag as it was; a failure here is ignored.
void restore_flag(tcflag_t flag, tcflag_t was)
{
    termios t;
    if (tcgetattr(0, &t) != 0)
        return;
    t.c_lflag = was ? (t.c_lflag | flag) : (t.c_lflag & ~flag);
    tcsetattr(0, TCSADRAIN, &t);
}

// Clears flag; its former state in was.
bool switch_off(tcflag_t flag, tcflag_t &was)
{
    termios t;
    if (tcgetattr(0, &t) != 0)
        return false;
    was = t.c_lflag & flag;
    t.c_lflag &= ~flag;
    return tcsetattr(0, TCSADRAIN, &t) == 0;
}

// ---------------------------------------------------------------- format language

struct conversion {
    bool zero = false; // a leading 0: zero padding in the question
    int width = 0;
    int prec = -1;     // none
    bool islong = false;
    char letter = 0;
    std::size_t next = 0; // index just after the letter
};

// Digits of a width or precision; huge ones are cut, never overflow.
int read_number(const std::string &digits, std::size_t &i)
{
    int v = 0;
    for (; i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])); ++i)
        v = std::min(v * 10 + (digits[i] - '0'), 9999);
    return v;
}

void size_of(conversion &cv, const std::string &digits)
{
    std::size_t i = 0;
    cv.zero = !digits.empty() && digits[0] == '0';
    cv.width = read_number(digits, i);
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        cv.prec = read_number(digits, i);
    }
}

bool known(const conversion &cv)
{
    const char *letters = cv.islong ? "efg" : "defgcs";
    return cv.letter != 0 && std::strchr(letters, cv.letter) != nullptr;
}

// The conversion at format[pct] == '%'; an unknown letter ends the program.
conversion read_conversion(const char *format, std::size_t pct)
{
    conversion cv;
    std::size_t i = pct + 1;
    while (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.')
        ++i;
    size_of(cv, std::string(format + pct + 1, format + i));
    cv.letter = format[i];
    if (cv.letter == 'l') {
        cv.islong = true;
        cv.letter = format[++i];
    }
    if (!known(cv))
        errormsg("get_input(): Don't know format type!");
    cv.next = i + 1;
    return cv;
}

template <typename T> T *take(std::span<const input_arg> vars, std::size_t &k)
{
    T *const *p = k < vars.size() ? std::get_if<T *>(&vars[k]) : nullptr;
    if (!p || !*p)
        errormsg("get_input(): Variable does not match format!");
    ++k;
    return *p;
}

// ---------------------------------------------------------------- the question

void show_real(const conversion &cv, double v)
{
    const int w = cv.width, p = cv.prec;
    switch (cv.letter) {
    case 'e':
        cv.zero ? std::fprintf(stderr, "%0*.*e", w, p, v) : std::fprintf(stderr, "%*.*e", w, p, v);
        break;
    case 'f':
        cv.zero ? std::fprintf(stderr, "%0*.*f", w, p, v) : std::fprintf(stderr, "%*.*f", w, p, v);
        break;
    default:
        cv.zero ? std::fprintf(stderr, "%0*.*g", w, p, v) : std::fprintf(stderr, "%*.*g", w, p, v);
        break;
    }
}

// The variable's current value, as the conversion written prints it.
void show_default(const conversion &cv, std::span<const input_arg> vars, std::size_t &k)
{
    const int w = cv.width, p = cv.prec;
    if (cv.islong) {
        show_real(cv, *take<double>(vars, k));
    } else if (cv.letter == 'd') {
        // With a precision, printf ignores the 0 flag of %d.
        const int v = *take<int>(vars, k);
        if (cv.zero && p < 0)
            std::fprintf(stderr, "%0*d", w, v);
        else
            std::fprintf(stderr, "%*.*d", w, p, v);
    } else if (cv.letter == 'c') {
        std::fprintf(stderr, "%*c", w, *take<char>(vars, k));
    } else if (cv.letter == 's') {
        std::fprintf(stderr, "%*.*s", w, p, take<std::string>(vars, k)->c_str());
    } else {
        show_real(cv, *take<float>(vars, k));
    }
}

void ask(const char *question, const char *format, std::span<const input_arg> vars)
{
    if (format[0] != '%') {
        std::fprintf(stderr, "%s ", question);
        return;
    }
    std::fprintf(stderr, "%s [", question);
    std::size_t k = 0;
    for (std::size_t i = 0; format[i];) {
        if (format[i] != '%') {
            std::fputc(format[i++], stderr);
            continue;
        }
        const conversion cv = read_conversion(format, i);
        show_default(cv, vars, k);
        i = cv.next;
    }
    std::fputs("]: ", stderr);
}

// ---------------------------------------------------------------- converting a reply

// As sscanf's %d, except that a number outside int is a failure, not garbage.
bool convert_int(const char *field, int *v)
{
    char *end;
    errno = 0;
    const long x = std::strtol(field, &end, 10);
    if (end == field || errno == ERANGE || x < INT_MIN || x > INT_MAX)
        return false;
    *v = static_cast<int>(x);
    return true;
}

// %c takes the characters as they stand, blanks too, up to the width.
bool convert_chars(const char *field, int width, char *v)
{
    const std::size_t avail = std::strlen(field);
    if (avail == 0)
        return false;
    std::memcpy(v, field, std::min<std::size_t>(avail, static_cast<std::size_t>(std::max(width, 1))));
    return true;
}

bool convert_word(const char *field, std::string *v)
{
    char word[INPUT_LEN];
    if (std::sscanf(field, "%255s", word) != 1)
        return false;
    *v = word;
    return true;
}

bool convert_one(const conversion &cv, const char *field, std::span<const input_arg> vars, std::size_t &k)
{
    if (cv.islong)
        return std::sscanf(field, "%lf", take<double>(vars, k)) == 1;
    switch (cv.letter) {
    case 'd':
        return convert_int(field, take<int>(vars, k));
    case 'c':
        return convert_chars(field, cv.width, take<char>(vars, k));
    case 's':
        return convert_word(field, take<std::string>(vars, k));
    default:
        return std::sscanf(field, "%f", take<float>(vars, k)) == 1;
    }
}

// One field per conversion, each field starting after the first blank at or
// after the start of the one before. False for a bad reply.
bool convert(const std::string &reply, const char *format, std::span<const input_arg> vars)
{
    bool good = true;
    std::size_t field = 0, k = 0;
    for (std::size_t i = 0; format[i];) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        const conversion cv = read_conversion(format, i);
        if (!convert_one(cv, reply.c_str() + field, vars, k))
            good = false;
        const std::size_t blank = reply.find(' ', field);
        if (blank == std::string::npos) {
            // A question without defaults wants every field.
            if (format[0] != '%' && format[cv.next] != '\0')
                good = false;
            break;
        }
        field = blank + 1;
        i = cv.next;
    }
    return good;
}

// After a bad reply, one line typed in the terminal's ordinary mode is thrown away.
void discard_line()
{
    char junk[INPUT_LEN];
    if (!std::fgets(junk, sizeof junk, stdin))
        std::clearerr(stdin);
}

} // namespace

void get_input(const char *question, const char *format, std::span<const input_arg> vars)
{
    ask(question, format, vars);
    std::string reply;
    for (int nbad = 0;; ++nbad) {
        if (getscbc(reply, INPUT_LEN) != 0)
            errormsg("get_input(): Cannot read a reply from the terminal!");
        if (reply.empty() && format[0] == '%')
            return;
        if (convert(reply, format, vars))
            return;
        if (nbad == 3)
            errormsg("get_input(): Too many errors!");
        std::fputs("get_input(): Bad input, try again!\n", stderr);
        discard_line();
    }
}

int getscbc(std::string &line, int n)
{
    tcflag_t canon = 0, echo = 0;
    if (!switch_off(ICANON, canon)) {
        nferrormsg("getscbc(): Couldn't turn off ICANON!");
        return 1;
    }
    if (!switch_off(ECHO, echo)) {
        // Back to the mode the caller had, not left half switched.
        restore_flag(ICANON, canon);
        nferrormsg("getscbc(): Couldn't turn off ECHO!");
        return 1;
    }
    // A history slot holds at most INPUT_LEN - 1 characters, whatever n says.
    const std::size_t maxlen = static_cast<std::size_t>(std::clamp(n - 1, 0, INPUT_LEN - 1));
    line = edit_line(maxlen);
    restore_flag(ICANON, canon);
    restore_flag(ECHO, echo);
    return 0;
}

namespace {

std::size_t common_length(const std::string &a, const char *b)
{
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

void fcompl(std::string &word, std::size_t maxlen)
{
    const std::size_t slash = word.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : word.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? word : word.substr(slash + 1);
    // A word such as "/us" completes in the root directory.
    DIR *d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) {
        nferrormsg("fcompl(): Couldn't open directory %s!", dir.c_str());
        return;
    }
    std::string common;
    int nmatch = 0;
    while (const dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        if (nmatch++ == 0)
            common = e->d_name;
        else
            common.resize(common_length(common, e->d_name));
    }
    closedir(d);
    if (nmatch == 0) {
        bell();
        return;
    }
    if (nmatch == 1)
        common += isdir((dir + "/" + common).c_str()) ? "/" : " ";
    std::string add = common.substr(prefix.size());
    const std::size_t room = maxlen > word.size() ? maxlen - word.size() : 0;
    // Several names, or no room for the whole completion: the bell says it is partial.
    if (nmatch > 1 || add.size() > room)
        bell();
    add.resize(std::min(add.size(), room));
    word += add;
    std::fputs(add.c_str(), stderr);
}
