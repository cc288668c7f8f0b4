/*
 * Runs a child program with input and error on a pseudo-terminal and output on a pipe, and plays
 * the user from the master side. The constructor prepares the terminal and forks; after that the
 * waiting loops call pump(), which moves arriving bytes into screen and out, until their condition
 * holds or LIMIT passes and fail() throws with both transcripts. expect() only moves forward
 * through the screen, so calls must follow the order in which the texts appear. finish() comes
 * last: it reaps the child, drains both streams and compares the terminal modes with those saved
 * before the fork.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char **environ;

namespace {

// Long enough for a sanitized build on a busy machine; a failing test ends here.
constexpr auto LIMIT = std::chrono::seconds(20);

// Compares field by field, since a memcmp of the whole struct would also compare any padding.
bool same_modes(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The message comes from errno, so nothing that may change errno can run between the failing call
// and this one.
void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

std::string visible(const std::string &s)
{
    std::string v;
    // As unsigned char, byte 0xe9 is 233 and prints as \xe9; a negative char would be widened to
    // ffffffe9.
    for (unsigned char c : s) {
        if (c == '\n')
            v += "\\n\n";
        else if (c == '\\')
            v += "\\\\";
        else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            v += buf;
        } else
            v += static_cast<char>(c);
    }
    return v;
}

pty_session::pty_session(const std::vector<std::string> &args, const std::string &cwd, tcflag_t lflag_off)
{
    master = posix_openpt(O_RDWR | O_NOCTTY);
    check(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0, "posix_openpt");
    const char *name = ptsname(master);
    check(name != nullptr, "ptsname");
    // Kept open by the test, so the terminal and its modes outlive the program.
    slave = open(name, O_RDWR | O_NOCTTY);
    check(slave >= 0, "open slave");
    termios t;
    check(tcgetattr(slave, &t) == 0, "tcgetattr");
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~lflag_off;
    check(tcsetattr(slave, TCSANOW, &t) == 0, "tcsetattr");
    // Read back before the fork, while the child cannot yet have changed anything.
    before = modes();

    int outp[2];
    check(pipe(outp) == 0, "pipe");
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        // Only a session leader without a controlling terminal can take one with TIOCSCTTY;
        // without this a typed Ctrl-C would raise no signal in the program.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(outp[1], 1);
        dup2(slave, 2);
        close(outp[0]);
        close(outp[1]);
        close(master);
        close(slave);
        // The directory changes before execve, so a relative args[0] is looked up from cwd.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    // While the parent held this write end, the pipe would never report its end and finish() would
    // run into LIMIT.
    close(outp[1]);
    outfd = outp[0];
}

pty_session::~pty_session()
{
    // After finish() pid is -1, and kill(-1) would signal every process the user may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (int fd : {master, slave, outfd})
        if (fd >= 0)
            close(fd);
}

void pty_session::fail(const std::string &what) const
{
    throw std::runtime_error(what + "\n--- screen so far ---\n" + visible(screen) + "\n--- output so far ---\n" +
                             visible(out));
}

termios pty_session::modes() const
{
    termios t;
    check(tcgetattr(slave, &t) == 0, "tcgetattr");
    return t;
}

void pty_session::pump(int timeout_ms)
{
    // poll() skips a negative descriptor, so a closed outfd needs no special case.
    pollfd fds[2] = {{master, POLLIN, 0}, {outfd, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0)
        return;
    char buf[4096];
    if (fds[0].revents & POLLIN) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0)
            screen.append(buf, static_cast<std::size_t>(n));
    }
    // POLLHUP without POLLIN means the pipe is empty and its writers are gone: read() returns 0
    // and outfd becomes -1, which finish() waits for.
    if (outfd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(outfd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        } else {
            close(outfd);
            outfd = -1;
        }
    }
}

void pty_session::expect(const std::string &text)
{
    const auto end = std::chrono::steady_clock::now() + LIMIT;
    for (;;) {
        // With "a> b> " on the screen, expecting "> " twice matches at 1 and then at 4, because
        // seen moved to 3.
        const std::size_t at = screen.find(text, seen);
        if (at != std::string::npos) {
            seen = at + text.size();
            return;
        }
        if (std::chrono::steady_clock::now() > end)
            fail("the screen never showed \"" + visible(text) + "\"");
        pump(100);
    }
}

void pty_session::wait_modes(bool canonical)
{
    const auto end = std::chrono::steady_clock::now() + LIMIT;
    for (;;) {
        const tcflag_t l = modes().c_lflag;
        if (canonical ? (l & ICANON) != 0 : (l & (ICANON | ECHO)) == 0)
            return;
        if (std::chrono::steady_clock::now() > end)
            fail(canonical ? "the terminal never went back to canonical mode"
                           : "the program never switched the terminal to read a line");
        pump(1);
    }
}

void pty_session::type(const std::string &keys)
{
    // Keys sent earlier would be echoed onto the screen by the terminal itself.
    wait_modes(false);
    check(write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()), "write");
}

void pty_session::type_canonical(const std::string &keys)
{
    wait_modes(true);
    check(write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()), "write");
}

int pty_session::finish()
{
    const auto end = std::chrono::steady_clock::now() + LIMIT;
    int st = 0;
    // Polled rather than blocked on, because a child stuck writing to a full pipe could end only
    // if pump() keeps reading.
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end)
            fail("the program never ended");
        pump(5);
    }
    pid = -1;
    // What the program wrote last may still be on its way to the master side.
    while (outfd >= 0) {
        if (std::chrono::steady_clock::now() > end)
            fail("standard output was never closed");
        pump(100);
    }
    // The test still holds the slave open, so the master never reports an end; a run of quiet
    // pumps stands in for it.
    for (int idle = 0; idle < 3; ++idle) {
        const std::size_t had = screen.size();
        pump(20);
        if (screen.size() != had)
            idle = 0;
    }
    const termios now = modes();
    EXPECT_TRUE(same_modes(before, now)) << "terminal modes changed: lflag " << std::hex << before.c_lflag << " -> "
                                          << now.c_lflag;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}
