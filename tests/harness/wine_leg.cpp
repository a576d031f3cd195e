#include "tests/harness/wine_leg.h"

#include <sys/stat.h>

namespace harness {

const char* arch_name(WineArch arch) { return arch == WineArch::win64 ? "win64" : "win32"; }

std::string system_reg(std::string_view arch)
{
    return std::string(hive_header) +
           "\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=" + std::string(arch) + "\n";
}

Options& wine_options(Options& options, WineTools& tools, bool required)
{
    return options.path("wine", tools.wine, required)
        .path("wineboot", tools.wineboot, required)
        .path("wineserver", tools.wineserver, required);
}

WinePrefix::WinePrefix(WineTools tools, WineArch arch, const std::string& tag)
    : tools_(std::move(tools)), arch_(arch), dir_(tag + "-" + arch_name(arch))
{
}

WinePrefix::~WinePrefix()
{
    if (made_)
        stop_server();
}

// A prefix takes a few seconds to make, and more on a loaded machine.
std::string WinePrefix::boot()
{
    if (dir().empty() || mkdir(home().c_str(), 0755) != 0)
        return "cannot make a directory for the prefix";
    made_ = true;
    Outcome booted = run_tool({tools_.wineboot, "-i"}, 3 * wine_timeout_seconds);
    stop_server();
    if (!ended_well(booted))
        return "wineboot -i: " + describe_end(booted) + " (see " + path("wine-tool-stderr") + ")";
    return "";
}

Variables WinePrefix::env() const
{
    return {{"PATH", plain_path},
            {"HOME", home()},
            {"WINEPREFIX", prefix()},
            {"WINEARCH", arch_name(arch_)},
            {"WINEDEBUG", "-all"}};
}

bool WinePrefix::make_native_prefix() const
{
    return mkdir(native_prefix().c_str(), 0755) == 0 &&
           write_file(native_prefix() + "/system.reg", system_reg(arch_name(arch_)));
}

Variables WinePrefix::native_env() const
{
    return {{"PATH", plain_path}, {"HOME", home()}, {"WINEPREFIX", native_prefix()}};
}

Launch WinePrefix::beside(const std::vector<std::string>& argv, const Variables& vars) const
{
    Launch l;
    l.argv = argv;
    l.env = entries(vars);
    l.cwd = home();
    l.stdout_kind = Stdout::file;
    l.stdout_path = path("program-stdout");
    l.stderr_path = path("program-stderr");
    l.timeout_seconds = wine_timeout_seconds;
    return l;
}

Outcome WinePrefix::run_tool(const std::vector<std::string>& argv, int timeout_seconds) const
{
    Launch l = beside(argv, env());
    l.stdout_path = path("wine-tool-stdout");
    l.stderr_path = path("wine-tool-stderr");
    l.timeout_seconds = timeout_seconds;
    return launch(l);
}

Launch WinePrefix::program(const std::vector<std::string>& argv) const
{
    std::vector<std::string> under_wine = {tools_.wine};
    under_wine.insert(under_wine.end(), argv.begin(), argv.end());
    return beside(under_wine, env());
}

// The signal that "wineserver -k" sends, which ends the server's processes and saves the
// registry; but -k then polls with a growing sleep, about a quarter of a second more than the
// server takes, where -w returns as soon as it has gone. (SIGKILL would leave its processes
// behind, hanging.)
void WinePrefix::stop_server() const
{
    run_tool({tools_.wineserver, "-k2"});
    run_tool({tools_.wineserver, "-w"});
}

bool WinePrefix::install_user_hive(const std::string& bytes) const
{
    stop_server();
    return write_file(prefix() + "/user.reg", bytes);
}

}  // namespace harness
