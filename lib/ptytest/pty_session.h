// A program run on a fresh pseudo-terminal, typed at as a user types: standard
// input and error on the terminal, standard output on a pipe of its own.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct pty_session {
    // Local-mode flags in lflag_off are cleared before the program starts; output
    // processing is off, so the screen holds the bytes exactly as written.
    pty_session(const std::vector<std::string> &args, const std::string &cwd = "", tcflag_t lflag_off = 0);
    ~pty_session();
    pty_session(const pty_session &) = delete;
    pty_session &operator=(const pty_session &) = delete;

    // Waits until text appears on the screen after what was expected before.
    void expect(const std::string &text);
    // Types once the program reads a line (canonical mode and echo both off).
    void type(const std::string &keys);
    // Types once the terminal is back in canonical mode.
    void type_canonical(const std::string &keys);
    // Waits for the end of the program; its exit status, or 128 + signal. Fails the
    // test when the terminal's modes differ from those it started with.
    int finish();

    std::string screen; // everything the program's terminal showed
    std::string out;    // its standard output

  private:
    void pump(int timeout_ms);
    void wait_modes(bool canonical);
    termios modes() const;
    [[noreturn]] void fail(const std::string &what) const;

    int master = -1, slave = -1, outfd = -1;
    pid_t pid = -1;
    std::size_t seen = 0;
    termios before{};
};

// Shows control characters as C escapes, for failure messages.
std::string visible(const std::string &s);
