// The case table: each case is a hive (or a broken prefix), an environment, arguments and a kind
// of standard output, with the exact bytes and exit status the tool must give. cases.txt opens
// with a description of its format.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/harness/launch.h"

namespace cases {

using harness::Stdout;

// Where the tool finds (or fails to find) the hive.
enum class Prefix {
    wineprefix,   // $WINEPREFIX names a prefix that holds the hive
    home,         // $WINEPREFIX unset: the hive is in $HOME/.wine
    missing,      // $WINEPREFIX names a directory that does not exist
    relative,     // $WINEPREFIX is a relative path to a prefix that holds the hive
    foreign,      // the prefix holds the hive but belongs to another user
    no_hive,      // the prefix has no user.reg
    hive_fifo,    // user.reg is a FIFO that holds the hive and stays open
    hive_dir,     // user.reg is a directory
    hive_device,  // user.reg leads to a character device that never ends
};

struct Expected {
    std::string out;
    int status = 0;
};

struct Case {
    std::string name;
    int line = 0;  // where the case starts in the table
    Prefix prefix = Prefix::wineprefix;
    std::string hive;       // the bytes of user.reg, where the prefix has one
    std::string hive_file;  // or the file to copy them from, relative to the repository
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    std::vector<std::string> uninstalled;  // locale names that the C library must not be able to set
    Stdout stdout_kind = Stdout::file;
    Expected native;
    Expected wine;
    std::string wine_skip;  // why the Wine leg cannot run the case; empty when it runs
    std::string wine_why;   // why Wine's expected outcome differs, when it does
};

// Whether the prefix kind gives the tool a hive to read.
bool prefix_holds_hive(Prefix prefix);
// Whether the kind of standard output lets the runner see what the tool wrote.
bool stdout_is_captured(Stdout kind);

// Reads the table. On a malformed table returns false with `error` naming the line.
bool load_table(const std::string& path, std::vector<Case>& cases, std::string& error);

}  // namespace cases
