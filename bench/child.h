// Runs one command as a child process and measures it from the outside, the way a user's shell
// would see it: wall time from spawn to reaping, and the child's peak resident memory.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Command {
    // argv[0] is looked up in PATH when it has no slash.
    std::vector<std::string> argv;
    // "NAME=value" entries: the child's whole environment.
    std::vector<std::string> environment;
};

struct Measurement {
    double seconds = 0;
    long peak_rss_kib = 0;
    // The exit status, or 128 plus the signal number when a signal ended the child.
    int exit_status = 0;
};

// How the child is started, which decides which of its figures can be trusted.
enum class Launch {
    // posix_spawn: the child borrows the bench's memory until it execs, so starting it costs
    // the same whatever the bench's size; its wall time is the one to take. Its peak memory is
    // not: Linux charges a child the peak of the memory it used before exec, here the bench's.
    spawn,
    // fork and exec: the child is charged only the pages it copied from the bench, far fewer
    // than envpeek uses itself, so its peak memory is its own; its wall time includes the copy.
    fork,
};

// Runs `command` with standard input from /dev/null, standard output truncated into
// `stdout_path` (/dev/null for measured runs) and standard error inherited. Returns false, with
// the reason in `error`, when the child could not be started or reaped.
bool run_child(const Command& command, Launch launch, const std::string& stdout_path,
               Measurement* result, std::string* error);

}  // namespace bench
