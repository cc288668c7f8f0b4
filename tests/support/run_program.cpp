/*
 * Starts a program in a child process and hands back its status and outputs, with small file
 * helpers for the tests beside it. The environment and argument lists are built as strings first
 * and then exposed as C pointer arrays, so that they are complete before the fork. Three pipes
 * join parent and child, and a poll loop passes the input and gathers both outputs until each
 * output is at its end. Only then is the child waited for.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

// Collects the variables in a map, so each name comes out once and an entry of spec.env replaces
// the inherited one.
static std::vector<std::string> make_env(const run_spec &spec)
{
    std::map<std::string, std::string> vars;
    if (!spec.clear_env)
        for (char **e = environ; *e; ++e) {
            // The first '=' splits name from value, so "A=b=c" gives A the value "b=c".
            const char *eq = std::strchr(*e, '=');
            if (eq)
                vars[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
        }
    for (const auto &[k, v] : spec.env) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> out;
    for (const auto &[k, v] : vars)
        out.push_back(k + "=" + v);
    return out;
}

// The pointers lead into v's own strings, so v must outlive the result and stay unchanged. The
// closing nullptr is the end mark execve needs.
static std::vector<char *> c_vector(std::vector<std::string> &v)
{
    std::vector<char *> out;
    for (auto &s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

run_result run_program(const run_spec &spec)
{
    std::vector<std::string> argv{spec.argv0.value_or(spec.program)};
    argv.insert(argv.end(), spec.args.begin(), spec.args.end());
    std::vector<std::string> envv = make_env(spec);
    std::vector<char *> cargv = c_vector(argv), cenv = c_vector(envv);

    int outp[2], errp[2], inp[2];
    if (pipe(outp) || pipe(errp) || pipe(inp))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inp[0], 0);
        dup2(outp[1], 1);
        dup2(errp[1], 2);
        // A copy of inp[1] left open here would keep the child from ever seeing the end of its own
        // input.
        for (int fd : {inp[0], inp[1], outp[0], outp[1], errp[0], errp[1]})
            close(fd);
        if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0)
            _exit(126);
        execve(spec.program.c_str(), cargv.data(), cenv.data());
        // Reached only when execve fails. 126 above means that the working directory could not be
        // entered.
        _exit(127);
    }
    close(inp[0]);
    // While the parent held a write end, reading that pipe would never report its end.
    close(outp[1]);
    close(errp[1]);
    // A child that exits without reading its input then makes write fail instead of killing the
    // test process.
    signal(SIGPIPE, SIG_IGN);

    run_result r;
    size_t written = 0;
    int infd = inp[1];
    if (spec.input.empty()) {
        close(infd);
        infd = -1;
    }
    pollfd fds[3] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}, {infd, POLLOUT, 0}};
    int open_reads = 2;
    while (open_reads > 0) {
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[65536];
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
                } else {
                    // End of file or a read error retires the pipe; poll skips negative
                    // descriptors.
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_reads;
                }
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(fds[2].fd, spec.input.data() + written, spec.input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if (n <= 0 || written == spec.input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0)
        close(fds[2].fd);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

std::string built_program(const std::string &name) { return std::string(UVES_BIN_DIR) + "/" + name; }

std::string testdata_dir() { return UVES_TESTDATA_DIR; }

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}
