#include "headcards.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

// The conversions that ffgkys, ffgkyd and ffgkyjj apply to a card's value
// text (ffc2s, ffc2d, ffc2j) and the steps of ffc2j. The library exports them
// but declares them only in its private header; calling them keeps every
// value and status CFITSIO's own.
extern "C" {
int ffc2s(const char *instr, char *outstr, int *status);
int ffc2d(const char *cval, double *dval, int *status);
int ffc2xx(const char *cval, char *dtype, LONGLONG *ival, int *lval, char *sval, double *dval, int *status);
int ffc2dd(const char *cval, double *dval, int *status);
}

namespace {

// ffgcrd upper-cases only the bytes of a card's name above 96, as signed
// chars. The search name it upper-cases whole, which comes to the same: in
// the C locale, the only one Pandrel runs in, toupper changes nothing else.
char cardupper(char c)
{
    return static_cast<signed char>(c) > 96 ? static_cast<char>(std::toupper(c)) : c;
}

// The name a keyword search compares, made as ffgcrd makes it: blanks off
// both ends, upper case, a leading HIERARCH and the blanks after it off.
// False for the searches left to CFITSIO: a blank name, HIERARCH alone (any
// HIERARCH card) and the short names that hold wild cards.
bool searchname(const char *key, char *name, int *len)
{
    while (*key == ' ')
        ++key;
    std::size_t n = strnlen(key, FLEN_KEYWORD - 1);
    while (n > 0 && key[n - 1] == ' ')
        --n;
    for (std::size_t i = 0; i < n; ++i)
        name[i] = cardupper(key[i]);
    name[n] = '\0';
    if (n >= 8 && std::memcmp(name, "HIERARCH", 8) == 0) {
        if (n == 8)
            return false;
        std::size_t b = 8;
        while (name[b] == ' ')
            ++b;
        std::memmove(name, name + b, n - b + 1);
        n -= b;
    }
    if (n == 0 || (n < 9 && std::strpbrk(name, "?*#")))
        return false;
    *len = static_cast<int>(n);
    return true;
}

// A name's length and three of its letters, mixed: enough to keep almost
// every other name out of its bucket, at a cost that does not grow with it.
// Letters are folded with 0x20, which never parts two bytes that cardupper
// makes alike.
std::uint32_t namehash(const char *name, int len)
{
    if (len == 0)
        return 0;
    const auto fold = [](char c) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c) | 0x20); };
    std::uint32_t h = static_cast<std::uint32_t>(len) | fold(name[len - 1]) << 8 | fold(name[len / 2]) << 16 |
                      fold(name[2 * len / 3]) << 24;
    h *= 2654435761u;
    return h ^ h >> 16;
}

// As strncmp(card, "HIERARCH ", 9) == 0, the word holding no NUL; a compare
// of 8 bytes is one compare of a word.
bool hierarch(const char *card)
{
    return std::memcmp(card, "HIERARCH", 8) == 0 && card[8] == ' ';
}

// Where a card's keyword name lies, as ffgknm finds it: an ESO name runs
// from the first non-blank after "HIERARCH " to the '=', trailing blanks off
// (HIERARCH itself when there is no '='); any other name ends at the first
// blank or '=', or after 74 characters.
void cardname(headcard &c)
{
    const char *card = c.card;
    c.name = 0;
    if (hierarch(card)) {
        const char *eq = std::strchr(card, '=');
        if (!eq) {
            c.namelen = 8;
            return;
        }
        const char *p = card + 9;
        while (*p == ' ')
            ++p;
        const char *e = eq;
        while (e > p && e[-1] == ' ')
            --e;
        c.name = static_cast<int>(p - card);
        c.namelen = static_cast<int>(e - p);
        return;
    }
    int n = 0;
    while (n < FLEN_KEYWORD - 1 && card[n] != '\0' && card[n] != ' ' && card[n] != '=')
        ++n;
    c.namelen = n;
}

bool samename(const headcard &c, const char *name, int len)
{
    if (c.namelen != len)
        return false;
    for (int i = 0; i < len; ++i)
        if (cardupper(c.card[c.name + i]) != name[i])
            return false;
    return true;
}

std::size_t bucket(const headcards &hc, std::uint32_t hash)
{
    return hash & (hc.buckets.size() - 1);
}

// The record (from 1) that a search from hc.next finds: the first at or
// after it, else (the search wraps round) the first of the header. 0: none.
int findcard(const headcards &hc, const char *name, int len)
{
    int first = 0;
    for (int r = hc.buckets[bucket(hc, namehash(name, len))]; r;) {
        const headcard &c = hc.cards[static_cast<std::size_t>(r - 1)];
        if (samename(c, name, len)) {
            if (r >= hc.next)
                return r;
            if (!first)
                first = r;
        }
        r = c.same;
    }
    return first;
}

// Buckets for twice as many names as the header holds; each chain of
// records in header order.
void index_names(headcards &hc)
{
    std::size_t size = 64;
    while (size < 2 * hc.cards.size())
        size *= 2;
    hc.buckets.assign(size, 0);
    for (std::size_t r = hc.cards.size(); r > 0; --r) {
        headcard &c = hc.cards[r - 1];
        int &head = hc.buckets[bucket(hc, namehash(c.card + c.name, c.namelen))];
        c.same = head;
        head = static_cast<int>(r);
    }
}

// What the table leaves to CFITSIO, from the position the table keeps.
template <class Search> int at_position(headcards &hc, Search search)
{
    if (hc.next == 0)
        return search();
    int s = 0, nkeys = 0, pos = 0;
    ffmaky(hc.fptr, hc.next, &s);
    const int status = search();
    hc.next = ffghps(hc.fptr, &nkeys, &pos, &s) == 0 && pos >= 1 && pos <= nkeys + 1 ? pos : 0;
    return status;
}

// ffgkey's search and parse: the value text of the card found.
int findvalue(headcards &hc, const char *key, char *valstring, int *status)
{
    char name[FLEN_KEYWORD];
    int len = 0;
    if (hc.next == 0 || !searchname(key, name, &len))
        return at_position(hc, [&] { return ffgkey(hc.fptr, key, valstring, nullptr, status); });
    const int r = findcard(hc, name, len);
    if (r == 0)
        return *status = KEY_NO_EXIST;
    hc.next = r + 1;
    char card[FLEN_CARD];
    std::memcpy(card, hc.cards[static_cast<std::size_t>(r - 1)].card, sizeof card);
    return ffpsvc(card, valstring, nullptr, status);
}

// A double in the range ffc2j allows, truncated as the library's compiled
// cast does on x86-64: NaN and 2^63 give the lowest value.
LONGLONG truncate(double d)
{
    if (std::isnan(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        return LLONG_MIN;
    return static_cast<LONGLONG>(d);
}

// ffc2j step by step. On a failure ffc2j itself writes a message that
// overflows its buffer for a value text of 29 characters or more, and the
// process aborts (CFITSIO 4.2, fortified); here that read fails like any
// other, with the status ffc2j has at that point.
int c2j(const char *cval, LONGLONG *ival, int *status)
{
    if (*status > 0)
        return *status;
    if (cval[0] == '\0')
        return *status = VALUE_UNDEFINED;
    char dtype = 0, sval[FLEN_CARD] = "";
    int lval = 0;
    double dval = 0;
    ffc2xx(cval, &dtype, ival, &lval, sval, &dval, status);
    if (dtype == 'X') {
        *status = BAD_INTKEY;
    } else if (dtype == 'C') {
        if (ffc2dd(sval, &dval, status) <= 0) {
            if (dval > static_cast<double>(LLONG_MAX) || dval < static_cast<double>(LLONG_MIN))
                *status = NUM_OVERFLOW;
            else
                *ival = truncate(dval);
        }
    } else if (dtype == 'F') {
        if (dval > static_cast<double>(LLONG_MAX) || dval < static_cast<double>(LLONG_MIN))
            *status = NUM_OVERFLOW;
        else
            *ival = truncate(dval);
    } else if (dtype == 'L') {
        *ival = lval;
    }
    if (*status > 0)
        *ival = 0;
    return *status;
}

// As ffgkys, ffgkyd and ffgky's TINT branch convert the value text of the
// card found (or the empty text of a failed search, status set).
int convert(int datatype, const char *valstring, void *value, int *status)
{
    if (datatype == TSTRING) {
        static_cast<char *>(value)[0] = '\0';
        ffc2s(valstring, static_cast<char *>(value), status);
    } else if (datatype == TDOUBLE) {
        ffc2d(valstring, static_cast<double *>(value), status);
    } else {
        LONGLONG v = 0;
        if (c2j(valstring, &v, status) <= 0) {
            if (v > INT_MAX || v < INT_MIN)
                *status = NUM_OVERFLOW;
            else
                *static_cast<int *>(value) = static_cast<int>(v);
        }
    }
    return *status;
}

} // namespace

bool hc_percard = false;

void hc_load(headcards &hc, fitsfile *fptr)
{
    hc.fptr = fptr;
    hc.cards.clear();
    hc.next = 0;
    int s = 0, nkeys = 0, pos = 0;
    if (hc_percard || ffghps(fptr, &nkeys, &pos, &s) || pos < 1 || pos > nkeys + 1)
        return;
    hc.cards.resize(static_cast<std::size_t>(nkeys));
    for (int i = 0; i < nkeys; ++i) {
        headcard &c = hc.cards[static_cast<std::size_t>(i)];
        if (ffgrec(fptr, i + 1, c.card, &s))
            break;
        cardname(c);
    }
    if (s) {
        hc.cards.clear();
        s = 0;
        ffmaky(fptr, pos, &s);
        return;
    }
    index_names(hc);
    hc.next = pos;
}

int hc_read(headcards &hc, int datatype, const char *key, void *value, int *status)
{
    if (*status > 0)
        return *status;
    if (hc_percard || (datatype != TSTRING && datatype != TDOUBLE && datatype != TINT))
        return at_position(hc, [&] { return ffgky(hc.fptr, datatype, key, value, nullptr, status); });
    char valstring[FLEN_VALUE] = "";
    findvalue(hc, key, valstring, status);
    return convert(datatype, valstring, value, status);
}
