// A Wine prefix that a test tool makes for itself and runs Windows programs in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/environment.h"
#include "tests/harness/launch.h"

namespace harness {

// The first line of every hive file that Wine writes, without which its loader takes none.
inline constexpr char hive_header[] = "WINE REGISTRY Version 2";

// What WINEARCH asks wineboot to make, and what system.reg then names. With wine64 installed a
// new prefix is win64 unless WINEARCH says win32; envpeek.exe runs in either, under WoW64 in a
// win64 one.
enum class Arch { win32, win64 };

// "win32" or "win64", as WINEARCH and "#arch=" write it.
const char* arch_name(Arch arch);

// The head of the system.reg that wineboot writes, with "#arch=" naming `arch` (arch_name(), or
// any word a test tries): a native prefix gets it too, so that its user.reg is read for the same
// architecture.
std::string system_reg(std::string_view arch);

// The PATH of the programs that tests run for a prefix, the native build's and Wine's: the Wine
// installed there is the one both follow.
inline constexpr const char* plain_path = "/usr/local/bin:/usr/bin:/bin";

struct WinePrefix {
    std::string wineboot, wineserver;
    std::string prefix;   // WINEPREFIX of its programs
    std::string home;     // and their HOME, which must exist
    std::string log_dir;  // where wineboot's and wineserver's output goes
    Arch arch = Arch::win32;  // the case table's and the sweeps' expectations were measured in win32

    // The environment of a program in the prefix: a plain PATH, WINEARCH and no debugging output.
    Variables env() const;

    // Runs wineboot, wineserver or the like in that environment.
    Outcome run_tool(const std::vector<std::string>& argv, int timeout_seconds) const;

    // Makes the prefix (wineboot -i), then stops its server.
    Outcome boot(int timeout_seconds) const;

    // The server keeps the registry in memory and writes user.reg back when it ends: it must
    // be gone before a hive goes in, and the next start loads that hive.
    void stop_server(int timeout_seconds) const;

    // Stops the server and puts `bytes` in as user.reg: false where the file cannot be written.
    bool install_user_hive(const std::string& bytes, int timeout_seconds) const;
};

}  // namespace harness
