// Runs one program to its end with a chosen kind of standard output and returns what it wrote
// there, how it ended, how long it ran and its peak memory. Standard input is /dev/null; the
// child leads a session of its own, with SIGPIPE at its default action.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace harness {

enum class Stdout {
    file,
    pipe,
    terminal,  // a pseudo-terminal in raw mode, so that CR LF arrives as written
    closed,    // file descriptor 1 closed
    full,      // /dev/full: every write fails
    broken,    // a pipe whose reader is gone before the tool writes
};

// How the child is started, which decides which of its figures can be trusted.
enum class Start {
    // posix_spawn: the child borrows this process's memory until it execs, so starting it costs
    // the same whatever this process's size, and its time is the one to take. Its peak memory is
    // not: Linux charges a child the peak of the memory it used before exec, here this process's.
    spawn,
    // fork and exec: the child is charged only the pages it copied from this process, far fewer
    // than a program uses itself, so its peak memory is its own; its time includes the copy.
    fork,
};

struct Launch {
    std::vector<std::string> argv;  // argv[0]: the program's path, or a name looked up in PATH
    std::vector<std::string> env;   // NAME=VALUE, the whole environment
    std::string cwd;                // empty: this process's
    Stdout stdout_kind = Stdout::file;
    std::string stdout_path;  // for Stdout::file
    std::string stderr_path;  // empty: this process's standard error
    int timeout_seconds = 60;
    Start start = Start::spawn;
};

struct Outcome {
    std::string error;  // why the program could not be run or watched; empty when it was
    std::string out;    // what reached a captured standard output
    bool timed_out = false;
    int signal = 0;  // the signal that ended it, or 0
    int status = -1;
    double seconds = 0;     // from its start to its end
    long peak_rss_kib = 0;  // its peak resident memory (see Start)
};

Outcome launch(const Launch& launch);

// Whether it ran and ended by itself with status 0.
bool ended_well(const Outcome& outcome);

// How the outcome reads in a message: "exit status 1", "killed by signal 11", ...
std::string describe_end(const Outcome& outcome);

// Runs job(0) to job(count - 1) side by side, each in a copy of this process forked for it that
// ends with what the job returns, and returns the highest of those statuses: `failed` for a
// copy that could not be forked or did not end by itself.
int run_forked(std::size_t count, const std::function<int(std::size_t)>& job, int failed);

}  // namespace harness
