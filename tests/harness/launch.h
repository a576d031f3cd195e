// Runs one program to its end with a chosen kind of standard output and returns what it wrote
// there and how it ended. Standard input is /dev/null; standard error goes to a file.
#pragma once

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

struct Launch {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // NAME=VALUE, the whole environment
    std::string cwd;
    Stdout stdout_kind = Stdout::file;
    std::string stdout_path;  // for Stdout::file
    std::string stderr_path;
    int timeout_seconds = 60;
};

struct Outcome {
    std::string error;  // why the program could not be run or watched; empty when it was
    std::string out;    // what reached a captured standard output
    bool timed_out = false;
    int signal = 0;  // the signal that ended it, or 0
    int status = -1;
};

Outcome launch(const Launch& launch);

// How the outcome reads in a message: "exit status 1", "killed by signal 11", ...
std::string describe_end(const Outcome& outcome);

}  // namespace harness
