#include "tests/harness/wine_prefix.h"

#include "tests/harness/files.h"

namespace harness {

const char* arch_name(Arch arch) { return arch == Arch::win64 ? "win64" : "win32"; }

std::string system_reg(std::string_view arch)
{
    return std::string(hive_header) + "\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=" + std::string(arch) + "\n";
}

Variables WinePrefix::env() const
{
    return {{"PATH", plain_path},
            {"HOME", home},
            {"WINEPREFIX", prefix},
            {"WINEARCH", arch_name(arch)},
            {"WINEDEBUG", "-all"}};
}

Outcome WinePrefix::run_tool(const std::vector<std::string>& argv, int timeout_seconds) const
{
    Launch l;
    l.argv = argv;
    l.env = entries(env());
    l.cwd = home;
    l.stdout_kind = Stdout::file;
    l.stdout_path = log_dir + "/wine-tool-stdout";
    l.stderr_path = log_dir + "/wine-tool-stderr";
    l.timeout_seconds = timeout_seconds;
    return launch(l);
}

Outcome WinePrefix::boot(int timeout_seconds) const
{
    Outcome booted = run_tool({wineboot, "-i"}, timeout_seconds);
    stop_server(timeout_seconds);
    return booted;
}

// The signal that "wineserver -k" sends, which ends the server's processes and saves the
// registry; but -k then polls with a growing sleep, about a quarter of a second more than the
// server takes, where -w returns as soon as it has gone. (SIGKILL would leave its processes
// behind, hanging.)
void WinePrefix::stop_server(int timeout_seconds) const
{
    run_tool({wineserver, "-k2"}, timeout_seconds);
    run_tool({wineserver, "-w"}, timeout_seconds);
}

bool WinePrefix::install_user_hive(const std::string& bytes, int timeout_seconds) const
{
    stop_server(timeout_seconds);
    return write_file(prefix + "/user.reg", bytes);
}

}  // namespace harness
