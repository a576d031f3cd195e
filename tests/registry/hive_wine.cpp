// The hive tables under Wine: each case's hive installed as the user.reg of a Wine prefix of its
// architecture, and Windows' own registry calls (registry_probe.exe) asked what the native lookup
// of the tables asks. The result must be the one the table gives, byte for byte, but where Wine's
// start-up differs from its loader: every process creates HKEY_CURRENT_USER\Environment where
// the hive lacks it (through a link, its missing target), so a table's "Environment does not
// open" reads there as "opens, TEMP not found". A case for a 32-bit server runs with
// --wineserver32 started for the prefix before the probe, whose Wine then takes that server. Not
// run: a case without system.reg (wineboot always writes one), one that the native reader
// refuses as beyond what it sees, and one for a 32-bit server where there is none.
//
//   hive_wine --probe=PATH --wine=PATH --wineboot=PATH --wineserver=PATH [--wineserver32=PATH]
//             [--lanes=N]
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/launch.h"
#include "tests/harness/tool_text.h"
#include "tests/harness/wine_prefix.h"
#include "tests/registry/hive_cases.h"

namespace {

using hive_cases::Case;
using harness::take_option;
using test::Result;

constexpr int timeout_seconds = 120;

struct Options {
    std::string probe, wine, wineboot, wineserver, wineserver32;
    int lanes = 3;
};

struct Entry {
    std::string table;
    const Case* c;
};

std::vector<Entry> all_cases()
{
    const std::pair<const char*, const std::vector<Case>&> tables[] = {
        {"DataForms", hive_cases::data_forms()},
        {"BrokenLines", hive_cases::broken_lines()},
        {"Escapes", hive_cases::escapes()},
        {"NamesAndSections", hive_cases::names_and_sections()},
        {"Metadata", hive_cases::metadata()},
        {"OutsideAndLimits", hive_cases::outside_and_limits()},
        {"BufferBoundaries", hive_cases::buffer_boundaries()},
    };
    std::vector<Entry> entries;
    for (const auto& table : tables) {
        for (const Case& c : table.second)
            entries.push_back({table.first, &c});
    }
    return entries;
}

// Why a case does not run under Wine, or "" when it does.
std::string not_run(const Case& c, const Options& options)
{
    if (!c.system_arch)
        return "the prefix has no system.reg, which wineboot always writes";
    if (c.server == wine::ServerWidth::bits32 && options.wineserver32.empty())
        return "no 32-bit server (Debian: wine32) was given";
    if (c.expected.status == registry::ERROR_BADDB)
        return "the native reader refuses the hive, which Wine reads on";
    return "";
}

std::string units_in_hex(const char16_t* text)
{
    if (!text)
        return "-";
    std::string hex;
    for (; *text; ++text) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(*text));
        hex += unit;
    }
    return hex;
}

bool is_environment(const char16_t* key) { return key && std::u16string(key) == u"Environment"; }

// The probe's line as a table's result.
bool parse(const std::string& line, Result* result)
{
    std::istringstream in(line);
    std::string word, hex;
    long open = 0, query = 0;
    unsigned long type = 0;
    if (!(in >> word >> open) || word != "open")
        return false;
    if (open != 0) {
        *result = test::unopened(open);
        return true;
    }
    if (!(in >> word >> query) || word != "query" || !(in >> word >> type) || word != "type" || !(in >> word) ||
        word != "data")
        return false;
    if (query != 0) {
        *result = test::status(query);
        return true;
    }
    in >> hex;
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    *result = test::typed(static_cast<registry::DWORD>(type), bytes);
    return true;
}

// Whether Wine's result is the table's, or differs from it only by Wine's start-up.
bool agrees(const Case& c, const Result& wine)
{
    if (wine == c.expected)
        return true;
    return !c.expected.opened && c.expected.status == registry::ERROR_FILE_NOT_FOUND && is_environment(c.key) &&
           wine == test::status(registry::ERROR_FILE_NOT_FOUND);
}

std::string describe(const Result& result)
{
    std::ostringstream out;
    test::PrintTo(result, &out);
    return out.str();
}

constexpr int lane_differs = 1;
constexpr int lane_error = 2;

// The cases lane, lane + lanes, ... of one architecture, in a prefix of the lane's own.
int run_lane(const Options& options, const std::vector<Entry>& entries, harness::Arch arch, int lane)
{
    harness::TempDir dir("hive-wine");
    const std::string home = dir.path("home");
    if (dir.path().empty() || mkdir(home.c_str(), 0755) != 0) {
        std::fprintf(stderr, "hive_wine: cannot make a directory for the prefix\n");
        return lane_error;
    }
    harness::WinePrefix wine{options.wineboot, options.wineserver, dir.path("wine"), home, dir.path(), arch};
    harness::Outcome boot = wine.boot(timeout_seconds);
    if (!harness::ended_well(boot)) {
        std::fprintf(stderr, "hive_wine: wineboot -i: %s %s\n", boot.error.c_str(), harness::describe_end(boot).c_str());
        return lane_error;
    }
    int verdict = 0, same = 0;
    std::size_t index = 0;
    for (const Entry& entry : entries) {
        const Case& c = *entry.c;
        if (!not_run(c, options).empty() || std::string(c.system_arch) != harness::arch_name(arch) ||
            index++ % static_cast<std::size_t>(options.lanes) != static_cast<std::size_t>(lane))
            continue;
        if (!wine.install_user_hive(std::string(test::header) + c.body, timeout_seconds))
            return lane_error;
        if (c.server == wine::ServerWidth::bits32)
            wine.run_tool({options.wineserver32, "-p"}, timeout_seconds);
        harness::Outcome outcome =
            wine.run_tool({options.wine, options.probe, units_in_hex(c.key), units_in_hex(c.value)}, timeout_seconds);
        Result result;
        if (!harness::ended_well(outcome) || !parse(outcome.out, &result)) {
            std::printf("FAILED TO RUN %s/%s: %s %s\n", entry.table.c_str(), c.name.c_str(), outcome.error.c_str(),
                        harness::describe_end(outcome).c_str());
            verdict = lane_error;
            continue;
        }
        if (agrees(c, result)) {
            ++same;
            continue;
        }
        std::printf("DIFFERENT %s/%s (%s)\n  table: %s\n  wine:  %s\n", entry.table.c_str(), c.name.c_str(),
                    c.system_arch, describe(c.expected).c_str(), describe(result).c_str());
        std::fflush(stdout);
        if (verdict == 0)
            verdict = lane_differs;
    }
    wine.stop_server(timeout_seconds);
    std::printf("%s lane %d: %d cases as the table says\n", harness::arch_name(arch), lane, same);
    std::fflush(stdout);
    return verdict;
}

bool read_options(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], lanes;
        if (take_option(arg, "lanes", lanes))
            options.lanes = std::max(1, std::atoi(lanes.c_str()));
        else if (!take_option(arg, "probe", options.probe) && !take_option(arg, "wine", options.wine) &&
                 !take_option(arg, "wineboot", options.wineboot) && !take_option(arg, "wineserver", options.wineserver) &&
                 !take_option(arg, "wineserver32", options.wineserver32))
            return false;
    }
    return !options.probe.empty() && !options.wine.empty() && !options.wineboot.empty() && !options.wineserver.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!read_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: hive_wine --probe=PATH --wine=PATH --wineboot=PATH --wineserver=PATH "
                             "[--wineserver32=PATH] [--lanes=N]\n");
        return 2;
    }
    const std::vector<Entry> entries = all_cases();
    for (const Entry& entry : entries) {
        std::string why = not_run(*entry.c, options);
        if (!why.empty())
            std::printf("not under Wine: %s/%s: %s\n", entry.table.c_str(), entry.c->name.c_str(), why.c_str());
    }
    const harness::Arch arches[] = {harness::Arch::win32, harness::Arch::win64};
    const auto lanes = static_cast<std::size_t>(options.lanes);
    auto lane = [&](std::size_t i) { return run_lane(options, entries, arches[i / lanes], static_cast<int>(i % lanes)); };
    int verdict = harness::run_forked(std::size(arches) * lanes, lane, lane_error);
    std::printf("%s\n", verdict == 0 ? "every case as the table says" : verdict == lane_differs ? "DIFFERENCES" : "a lane could not run");
    return verdict;
}
