#include "bench/child.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// The NULL-terminated pointer array that posix_spawn takes, pointing into `strings`.
std::vector<char*> c_array(const std::vector<std::string>& strings)
{
    std::vector<char*> array;
    for (const std::string& s : strings)
        array.push_back(const_cast<char*>(s.c_str()));
    array.push_back(nullptr);
    return array;
}

double now_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int exit_status_of(int wait_status)
{
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

// What a forked child does before it execs: only async-signal-safe calls, and nothing that
// allocates, so that it copies as few of the bench's pages as it can.
[[noreturn]] void exec_in_child(char* const argv[], char* const envp[], const char* stdout_path)
{
    int in = open("/dev/null", O_RDONLY);
    int out = open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
        _exit(127);
    close(in);
    close(out);
    execvpe(argv[0], argv, envp);
    _exit(127);
}

int spawn(char* const argv[], char* const envp[], const char* stdout_path, pid_t* pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int error = posix_spawnp(pid, argv[0], &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

int fork_and_exec(char* const argv[], char* const envp[], const char* stdout_path, pid_t* pid)
{
    *pid = fork();
    if (*pid == 0)
        exec_in_child(argv, envp, stdout_path);
    return *pid < 0 ? errno : 0;
}

bool fail(std::string* error, const std::string& what, int code)
{
    *error = what + ": " + std::strerror(code);
    return false;
}

}  // namespace

bool run_child(const Command& command, Launch launch, const std::string& stdout_path,
               Measurement* result, std::string* error)
{
    // Everything the start needs is ready before the clock starts, so that only the child's
    // own life is timed.
    std::vector<char*> argv = c_array(command.argv);
    std::vector<char*> envp = c_array(command.environment);
    auto start_child = launch == Launch::spawn ? spawn : fork_and_exec;

    double start = now_seconds();
    pid_t pid;
    int spawn_error = start_child(argv.data(), envp.data(), stdout_path.c_str(), &pid);
    if (spawn_error != 0)
        return fail(error, "cannot start " + command.argv[0], spawn_error);

    int wait_status;
    rusage usage;
    pid_t reaped;
    do
        reaped = wait4(pid, &wait_status, 0, &usage);
    while (reaped < 0 && errno == EINTR);
    double end = now_seconds();
    if (reaped < 0)
        return fail(error, "cannot wait for " + command.argv[0], errno);

    result->seconds = end - start;
    result->peak_rss_kib = usage.ru_maxrss;
    result->exit_status = exit_status_of(wait_status);
    return true;
}

}  // namespace bench
