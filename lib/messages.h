// Program name, the three message routines, and small utilities every program carries.
#pragma once

#include <cstddef>
#include <cstdint>

#define UVES_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Set once by each main, first thing: points into argv[0], never copied.
extern const char *progname;

// progname := text after the last '/' of argv0, or argv0 itself.
void set_progname(const char *argv0);

[[noreturn]] void errormsg(const char *fmt, ...) UVES_PRINTF(1, 2);
void nferrormsg(const char *fmt, ...) UVES_PRINTF(1, 2);
void warnmsg(const char *fmt, ...) UVES_PRINTF(1, 2);

// How errormsg ends the process. The default is exit(1); the fuzz build swaps in a
// hook that returns control to the fuzz target instead.
using fatal_hook = void (*)();
void set_fatal_hook(fatal_hook hook);

// Zero-filled heap arrays, released by the caller with free(); null (after a
// non-fatal error) when the heap says no.
double *darray(std::uint64_t n);
int *iarray(std::uint64_t n);

int isdir(const char *path);
int strlower(char *s);
