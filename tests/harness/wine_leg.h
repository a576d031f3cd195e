// What every Wine leg shares: Wine's programs as the options name them, a prefix that the leg
// makes for itself with wineboot (the one way a test gets a prefix), Windows programs run in it,
// and the hives that go in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/launch.h"
#include "tests/harness/options.h"

namespace harness {

// The first line of every hive file that Wine writes, without which its loader takes none.
inline constexpr char hive_header[] = "WINE REGISTRY Version 2";

// What WINEARCH asks wineboot to make, and what system.reg then names. With wine64 installed a
// new prefix is win64 unless WINEARCH says win32; envpeek.exe runs in either, under WoW64 in a
// win64 one. The case table's and the sweeps' expectations were measured in win32.
enum class WineArch { win32, win64 };

// "win32" or "win64", as WINEARCH and "#arch=" write it.
const char* arch_name(WineArch arch);

// The head of the system.reg that wineboot writes, with "#arch=" naming `arch` (arch_name(), or
// any word a test tries): a native prefix gets it too, so that its user.reg is read for the same
// architecture.
std::string system_reg(std::string_view arch);

// The PATH of the programs that tests run for a prefix, the native build's and Wine's: the Wine
// installed there is the one both follow.
inline constexpr const char* plain_path = "/usr/local/bin:/usr/bin:/bin";

// Wine's programs.
struct WineTools {
    std::string wine, wineboot, wineserver;
};

// Adds --wine=, --wineboot= and --wineserver=.
Options& wine_options(Options& options, WineTools& tools, bool required = true);

// How long a Windows program or one of Wine's tools may run; wineboot gets three times as long.
inline constexpr int wine_timeout_seconds = 120;

// A Wine prefix in a temporary directory of its own, beside its programs' home and the files
// that its runs write; the server goes before the directory does.
class WinePrefix {
public:
    WinePrefix(WineTools tools, WineArch arch, const std::string& tag);
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    // Makes the home and the prefix (wineboot -i), then stops its server: "" when it did, else
    // why not.
    std::string boot();

    // The environment of a program in the prefix: a plain PATH, WINEARCH and no debugging output.
    Variables env() const;

    // Runs wineboot, wineserver or the like in that environment.
    Outcome run_tool(const std::vector<std::string>& argv,
                     int timeout_seconds = wine_timeout_seconds) const;

    // A prefix for the native build beside this one, read from the same home: made as wineboot
    // leaves it for the same architecture (its system.reg), false where it cannot be.
    std::string native_prefix() const { return path("native"); }
    bool make_native_prefix() const;

    // The native build's environment over that prefix: a plain PATH, the home, WINEPREFIX.
    Variables native_env() const;

    // What runs a program from the prefix's home with `vars` as its whole environment,
    // standard output in a file here: the native build beside the Windows one.
    Launch beside(const std::vector<std::string>& argv, const Variables& vars) const;

    // What runs a Windows program under wine in the prefix: env(), the home as its directory,
    // standard output in a file here; a caller may change any of it.
    Launch program(const std::vector<std::string>& argv) const;

    // The server keeps the registry in memory and writes user.reg back when it ends: it must
    // be gone before a hive goes in, and the next start loads that hive.
    void stop_server() const;

    // Stops the server and puts `bytes` in as user.reg: false where the file cannot be written.
    bool install_user_hive(const std::string& bytes) const;

    WineArch arch() const { return arch_; }
    const std::string& dir() const { return dir_.path(); }
    std::string path(const std::string& name) const { return dir_.path(name); }
    std::string prefix() const { return path("wine"); }
    std::string home() const { return path("home"); }
    const WineTools& tools() const { return tools_; }

private:
    WineTools tools_;
    WineArch arch_;
    TempDir dir_;
    bool made_ = false;
};

}  // namespace harness
