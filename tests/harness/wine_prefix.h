// A Wine prefix that a test tool makes for itself and runs Windows programs in.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/harness/launch.h"

namespace harness {

// The head of the system.reg that wineboot writes for a prefix here (a 32-bit Wine makes win32
// prefixes): a native prefix gets it too, so that its user.reg is read for the same
// architecture.
inline constexpr char win32_system_reg[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n";

struct WinePrefix {
    std::string wineboot, wineserver;
    std::string prefix;   // WINEPREFIX of its programs
    std::string home;     // and their HOME, which must exist
    std::string log_dir;  // where wineboot's and wineserver's output goes

    // The environment of a program in the prefix: a plain PATH and no debugging output.
    std::vector<std::pair<std::string, std::string>> env() const;

    // Runs wineboot, wineserver or the like in that environment.
    Outcome run_tool(const std::vector<std::string>& argv, int timeout_seconds) const;

    // Makes the prefix (wineboot -i), then stops its server.
    Outcome boot(int timeout_seconds) const;

    // The server keeps the registry in memory and writes user.reg back when it ends: it must
    // be gone before a hive goes in, and the next start loads that hive.
    void stop_server(int timeout_seconds) const;
};

}  // namespace harness
