#include "tests/harness/launch.h"

#include "tests/harness/files.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace harness {

namespace {

// The ends of standard output: what the child gets as its fd 1 (-1: closed), and what the
// runner reads (-1: nothing to read, or a file read afterwards).
struct Channel {
    int child_end = -1;
    int reader = -1;
};

constexpr unsigned short terminal_rows = 24;
constexpr unsigned short terminal_columns = 80;

std::string system_error(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

bool open_file_channel(const Launch& l, Channel& ch, std::string& error)
{
    ch.child_end = open(l.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (ch.child_end < 0)
        error = system_error("open stdout file");
    return error.empty();
}

bool open_full_channel(Channel& ch, std::string& error)
{
    ch.child_end = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (ch.child_end < 0)
        error = system_error("open /dev/full");
    return error.empty();
}

bool open_pipe_channel(Channel& ch, bool keep_reader, std::string& error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = system_error("pipe");
        return false;
    }
    ch.child_end = fds[1];
    if (keep_reader)
        ch.reader = fds[0];
    else
        close(fds[0]);
    return true;
}

// Raw mode, so that the terminal neither turns LF into CR LF nor swallows anything; and a size,
// which Wine's console lays its screen out in.
bool open_terminal_channel(Channel& ch, std::string& error)
{
    int master, slave;
    winsize size{terminal_rows, terminal_columns, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        error = system_error("openpty");
        return false;
    }
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    ch.child_end = slave;
    ch.reader = master;
    return true;
}

bool open_channel(const Launch& l, Channel& ch, std::string& error)
{
    switch (l.stdout_kind) {
    case Stdout::file:
        return open_file_channel(l, ch, error);
    case Stdout::pipe:
        return open_pipe_channel(ch, true, error);
    case Stdout::broken:
        return open_pipe_channel(ch, false, error);
    case Stdout::terminal:
        return open_terminal_channel(ch, error);
    case Stdout::full:
        return open_full_channel(ch, error);
    case Stdout::closed:
        return true;
    }
    return false;
}

std::vector<char*> c_strings(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const Launch& l, const Channel& ch, int in, int err, char* const* argv,
                             char* const* envp)
{
    setsid();
    if (l.stdout_kind == Stdout::terminal)
        ioctl(ch.child_end, TIOCSCTTY, 0);
    dup2(in, 0);
    if (ch.child_end >= 0)
        dup2(ch.child_end, 1);
    else
        close(1);
    dup2(err, 2);
    // The runner ignores SIGPIPE, and an ignored signal stays ignored across exec: the tool
    // must meet a broken pipe with the default action, as it would from a shell.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(l.cwd.c_str()) == 0)
        execve(argv[0], argv, envp);
    _exit(127);
}

// Returns false once the writing ends are all closed (a terminal reports that as EIO).
bool append_available(int fd, std::string& out)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 && errno == EAGAIN;
    }
}

bool child_ended(pid_t pid, Outcome& outcome)
{
    int wstatus;
    if (waitpid(pid, &wstatus, WNOHANG) != pid)
        return false;
    if (WIFEXITED(wstatus))
        outcome.status = WEXITSTATUS(wstatus);
    else
        outcome.signal = WTERMSIG(wstatus);
    return true;
}

// Reads standard output while the child runs; once it has ended, takes what is left and
// stops, since a process that it started (a Wine server) may still hold the writing end. A
// terminal is read to its end: Wine's console, a process of its own, draws the last of the
// screen there after the program has ended.
void watch(pid_t pid, const Launch& l, int reader, Outcome& outcome)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(l.timeout_seconds);
    if (reader >= 0)
        fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
    bool ended = false;
    bool open = reader >= 0;
    while (!ended || (open && l.stdout_kind == Stdout::terminal)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            outcome.timed_out = true;
            return;
        }
        if (!ended)
            ended = child_ended(pid, outcome);
        if (open) {
            pollfd p{reader, POLLIN, 0};
            poll(&p, 1, 20);
            open = append_available(reader, outcome.out);
        } else if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

void close_fd(int fd)
{
    if (fd >= 0)
        close(fd);
}

}  // namespace

Outcome launch(const Launch& l)
{
    Outcome outcome;
    Channel ch;
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int err = open(l.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || err < 0) {
        outcome.error = system_error("open /dev/null or the stderr file");
    } else if (open_channel(l, ch, outcome.error)) {
        std::vector<char*> argv = c_strings(l.argv);
        std::vector<char*> envp = c_strings(l.env);
        pid_t pid = fork();
        if (pid == 0)
            exec_child(l, ch, in, err, argv.data(), envp.data());
        close_fd(ch.child_end);
        ch.child_end = -1;
        if (pid < 0)
            outcome.error = system_error("fork");
        else
            watch(pid, l, ch.reader, outcome);
    }
    close_fd(ch.reader);
    close_fd(in);
    close_fd(err);
    if (outcome.error.empty() && !outcome.timed_out && l.stdout_kind == Stdout::file &&
        !read_file(l.stdout_path, outcome.out))
        outcome.error = system_error("read the stdout file");
    return outcome;
}

std::string describe_end(const Outcome& outcome)
{
    if (!outcome.error.empty())
        return "not run: " + outcome.error;
    if (outcome.timed_out)
        return "killed after its time ran out";
    if (outcome.signal != 0)
        return "killed by signal " + std::to_string(outcome.signal) + " (" + strsignal(outcome.signal) + ")";
    return "exit status " + std::to_string(outcome.status);
}

}  // namespace harness
