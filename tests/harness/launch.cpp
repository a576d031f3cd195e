#include "tests/harness/launch.h"

#include "tests/harness/files.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// The ends of standard output: what the child gets as its fd 1 (-1: closed), and what the
// runner reads (-1: nothing to read, or a file read afterwards). A terminal the child opens by
// its name, which makes it the controlling terminal of the child's session.
struct Channel {
    int child_end = -1;
    int reader = -1;
    std::string terminal;
};

// Everything the child starts with, made ready before it starts: from its start to its exec it
// makes system calls and nothing else.
struct Plan {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* cwd;       // null: this process's
    int in;
    int out;               // -1: closed
    const char* terminal;  // opened as standard output instead of `out`, or null
    int err;               // -1: this process's
};

constexpr unsigned short terminal_rows = 24;
constexpr unsigned short terminal_columns = 80;

std::string system_error(const char* what, int code = errno)
{
    return std::string(what) + ": " + std::strerror(code);
}

void close_fd(int fd)
{
    if (fd >= 0)
        close(fd);
}

// argv[0] when it names a path; otherwise the first program of that name in this process's PATH.
std::string program_path(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t from = 0; from <= dirs.size();) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        std::string dir = to == from ? "." : dirs.substr(from, to - from);
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return std::string();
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
// which Wine's console lays its screen out in. The runner keeps its own end of the terminal
// open until the child has started, so that the terminal stays as it was set up.
bool open_terminal_channel(Channel& ch, std::string& error)
{
    int master, slave;
    winsize size{terminal_rows, terminal_columns, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        error = system_error("openpty");
        return false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    ch.child_end = slave;
    ch.reader = master;
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    char name[64];
    int failed = ptsname_r(master, name, sizeof name);
    if (failed != 0)
        error = system_error("ptsname", failed);
    else
        ch.terminal = name;
    return error.empty();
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

// A runner that ignores SIGPIPE hands that on across exec: the child meets a broken pipe with
// the default action, as it would from a shell.
int spawn_child(const Plan& p, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, p.in, 0);
    if (p.terminal != nullptr)
        posix_spawn_file_actions_addopen(&actions, 1, p.terminal, O_RDWR, 0);
    else if (p.out >= 0)
        posix_spawn_file_actions_adddup2(&actions, p.out, 1);
    else
        posix_spawn_file_actions_addclose(&actions, 1);
    if (p.err >= 0)
        posix_spawn_file_actions_adddup2(&actions, p.err, 2);
    if (p.cwd != nullptr)
        posix_spawn_file_actions_addchdir_np(&actions, p.cwd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t to_default;
    sigemptyset(&to_default);
    sigaddset(&to_default, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &to_default);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    int failed = posix_spawn(&pid, p.program, &actions, &attributes, p.argv, p.envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed;
}

// What spawn_child has posix_spawn do, done by hand between fork and exec.
[[noreturn]] void exec_forked(const Plan& p)
{
    setsid();
    dup2(p.in, 0);
    if (p.terminal != nullptr) {
        close(1);
        open(p.terminal, O_RDWR);  // the lowest free descriptor, 1
    } else if (p.out >= 0) {
        dup2(p.out, 1);
    } else {
        close(1);
    }
    if (p.err >= 0)
        dup2(p.err, 2);
    signal(SIGPIPE, SIG_DFL);
    if (p.cwd == nullptr || chdir(p.cwd) == 0)
        execve(p.program, p.argv, p.envp);
    _exit(127);
}

int fork_child(const Plan& p, pid_t& pid)
{
    pid = fork();
    if (pid == 0)
        exec_forked(p);
    return pid < 0 ? errno : 0;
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

// Waits for the child that has ended, or been killed, and takes its figures.
void reap(pid_t pid, Clock::time_point started, Outcome& outcome)
{
    int wstatus;
    rusage usage;
    pid_t reaped;
    do
        reaped = wait4(pid, &wstatus, 0, &usage);
    while (reaped < 0 && errno == EINTR);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (reaped != pid) {
        outcome.error = system_error("wait4");
        return;
    }
    outcome.peak_rss_kib = usage.ru_maxrss;
    if (WIFEXITED(wstatus))
        outcome.status = WEXITSTATUS(wstatus);
    else
        outcome.signal = WTERMSIG(wstatus);
}

// Through the system call itself: the cross compilers' glibc headers declare pidfd_open without
// C linkage, so a call to the wrapper names a symbol that no library has.
int open_pidfd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int milliseconds_until(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()) + 1);
}

// Reads standard output while the child runs; once it has ended, takes what is left and
// stops, since a process that it started (a Wine server) may still hold the writing end. A
// terminal is read to its end: Wine's console, a process of its own, draws the last of the
// screen there after the program has ended. The whole session is killed when time runs out.
void watch(pid_t pid, Clock::time_point started, const Launch& l, int reader, Outcome& outcome)
{
    int ended = open_pidfd(pid);
    if (ended < 0) {
        outcome.error = system_error("pidfd_open");
        kill(pid, SIGKILL);
        reap(pid, started, outcome);
        return;
    }
    if (reader >= 0)
        fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
    auto deadline = started + std::chrono::seconds(l.timeout_seconds);
    bool running = true;
    bool open = reader >= 0;
    while (running || (open && l.stdout_kind == Stdout::terminal)) {
        if (Clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            if (running) {
                kill(pid, SIGKILL);
                reap(pid, started, outcome);
            }
            outcome.timed_out = true;
            break;
        }
        // poll passes over a negative descriptor: the child's, once it has been reaped.
        pollfd watched[2] = {{running ? ended : -1, POLLIN, 0}, {open ? reader : -1, POLLIN, 0}};
        poll(watched, 2, milliseconds_until(deadline));
        if (running && watched[0].revents != 0) {
            reap(pid, started, outcome);
            running = false;
        }
        if (open)
            open = append_available(reader, outcome.out);
    }
    close(ended);
}

}  // namespace

Outcome launch(const Launch& l)
{
    Outcome outcome;
    Channel ch;
    std::string program = l.argv.empty() ? std::string() : program_path(l.argv[0]);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int err = l.stderr_path.empty()
                  ? -1
                  : open(l.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (program.empty()) {
        outcome.error = (l.argv.empty() ? "no program" : l.argv[0]) + std::string(": not found");
    } else if (in < 0 || (err < 0 && !l.stderr_path.empty())) {
        outcome.error = system_error("open /dev/null or the stderr file");
    } else if (open_channel(l, ch, outcome.error)) {
        std::vector<char*> argv = c_strings(l.argv);
        std::vector<char*> envp = c_strings(l.env);
        const char* cwd = l.cwd.empty() ? nullptr : l.cwd.c_str();
        const char* terminal = ch.terminal.empty() ? nullptr : ch.terminal.c_str();
        Plan plan{program.c_str(), argv.data(), envp.data(), cwd, in, ch.child_end, terminal, err};
        pid_t pid = -1;
        Clock::time_point started = Clock::now();
        int failed = l.start == Start::spawn ? spawn_child(plan, pid) : fork_child(plan, pid);
        close_fd(ch.child_end);
        if (failed != 0)
            outcome.error = system_error(("start " + l.argv[0]).c_str(), failed);
        else
            watch(pid, started, l, ch.reader, outcome);
    }
    close_fd(ch.reader);
    close_fd(in);
    close_fd(err);
    if (outcome.error.empty() && !outcome.timed_out && l.stdout_kind == Stdout::file &&
        !read_file(l.stdout_path, outcome.out))
        outcome.error = system_error("read the stdout file");
    return outcome;
}

bool ended_well(const Outcome& outcome)
{
    return outcome.error.empty() && !outcome.timed_out && outcome.signal == 0 && outcome.status == 0;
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

int run_forked(std::size_t count, const std::function<int(std::size_t)>& job, int failed)
{
    int worst = 0;
    std::vector<pid_t> copies;
    for (std::size_t i = 0; i < count; ++i) {
        // What is buffered goes out once, not once more from each copy.
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int status = job(i);
            std::fflush(nullptr);
            std::_Exit(status);
        }
        if (pid < 0)
            worst = failed;
        else
            copies.push_back(pid);
    }
    for (pid_t pid : copies) {
        int status = 0;
        pid_t reaped;
        do
            reaped = waitpid(pid, &status, 0);
        while (reaped < 0 && errno == EINTR);
        worst = std::max(worst, reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : failed);
    }
    return worst;
}

}  // namespace harness
