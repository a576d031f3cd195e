// The hive differential: generated hives (see hive_generator.h), each read by the native build
// over a prefix of its own and by envpeek.exe under Wine with the hive installed as the user.reg
// of one prefix that wineboot made, the server stopped before each install so that Wine loads
// the new file. Standard output and exit status must be the same, byte for byte, unless the
// difference is one that the case table declares, found by its rule:
// - Wine makes HKEY_CURRENT_USER\Environment in every process: under LANG=C (code page 1252,
//   which has no katakana) both messages print nothing, so "cannot open" and "not found" read
//   the same and this one never shows;
// - Wine leaves an empty value of type 0 (a DWORD of 0 for "dword:") for a value line whose
//   data it cannot parse, where the native build keeps the earlier definition: declared when
//   the native build, on the hive with each such line of TEMP written as "TEMP"=hex(0):, gives
//   Wine's output.
//
//   hive_twins --native=PATH --exe=PATH --wine=PATH --wineboot=PATH --wineserver=PATH
//              --example=USER.REG [--seed=N] [--count=N] [--first=N] [--lanes=N] [--keep=DIR]
//   hive_twins --skip=REASON     (Wine or the exe is missing: says why, ends with status 77)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "registry/memory_source.h"
#include "tests/cases/files.h"
#include "tests/cases/launch.h"
#include "tests/cases/tool_text.h"
#include "tests/cases/wine_prefix.h"
#include "tests/twins/hive_generator.h"

namespace {

using cases::take_option;

constexpr int skip_status = 77;
constexpr int timeout_seconds = 120;

struct Options {
    std::string native, exe, wine, wineboot, wineserver, example, keep, skip;
    std::uint64_t seed = 1;
    std::uint64_t count = 300;
    std::uint64_t first = 0;
    int lanes = 4;  // prefixes, each with its own server, that take turns with the hives
};

struct Run {
    std::string out;
    int status = -1;
    std::string error;  // why the tool could not be run, or how it ended abnormally

    bool operator==(const Run& other) const { return out == other.out && status == other.status && error == other.error; }
};

// A directory for the run: the native prefix, the Wine prefix and their homes.
struct Place {
    std::string dir;
    std::string native_prefix() const { return dir + "/native"; }
    std::string wine_prefix() const { return dir + "/wine"; }
    std::string home() const { return dir + "/home"; }
};

std::vector<std::string> base_env(const Place& place, const std::string& prefix)
{
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + place.home(), "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
            "LANG=C"};
}

Run run(const Place& place, const std::vector<std::string>& argv, const std::string& prefix)
{
    cases::Launch l;
    l.argv = argv;
    l.env = base_env(place, prefix);
    l.cwd = place.home();
    l.stdout_kind = cases::Stdout::file;
    l.stdout_path = place.dir + "/stdout";
    l.stderr_path = place.dir + "/stderr";
    l.timeout_seconds = timeout_seconds;
    cases::Outcome outcome = cases::launch(l);
    Run result{outcome.out, outcome.status, outcome.error};
    if (result.error.empty() && (outcome.timed_out || outcome.signal != 0))
        result.error = cases::describe_end(outcome);
    return result;
}

cases::WinePrefix wine_prefix(const Place& place, const Options& options)
{
    return {options.wineboot, options.wineserver, place.wine_prefix(), place.home(), place.dir};
}

void stop_server(const Place& place, const Options& options)
{
    wine_prefix(place, options).stop_server(timeout_seconds);
}

Run run_native(const Place& place, const Options& options, const std::string& hive)
{
    if (!cases::write_file(place.native_prefix() + "/user.reg", hive))
        return Run{"", -1, "cannot write the native prefix's user.reg"};
    return run(place, {options.native}, place.native_prefix());
}

Run run_wine(const Place& place, const Options& options, const std::string& hive)
{
    stop_server(place, options);
    if (!cases::write_file(place.wine_prefix() + "/user.reg", hive))
        return Run{"", -1, "cannot write the Wine prefix's user.reg"};
    return run(place, {options.wine, options.exe}, place.wine_prefix());
}

// Whether the native reader finds TEMP in a hive of one [Environment] section with `lines`.
bool defines_temp(const std::string& lines)
{
    const std::string file = "WINE REGISTRY Version 2\n[Environment]\n" + lines + "\n";
    const hive::MemorySource source(file.data(), file.size());
    static std::uint8_t storage[4096];
    const hive::Buffer buffer{storage, sizeof storage};
    static const char16_t key_units[] = u"Environment";
    static const char16_t name_units[] = u"TEMP";
    const hive::Text key{key_units, 11};
    hive::Section section;
    hive::Value value;
    return hive::find_key(source, buffer, key, hive::Arch::unknown, &section) == hive::Status::ok &&
           hive::find_value(source, buffer, section, key, {name_units, 4}, nullptr, 0, &value) == hive::Status::ok;
}

// The value line's name, up to its closing quote, or "" where it has none.
std::string quoted_name(const std::string& line)
{
    std::size_t start = line.find_first_not_of(" \t\v\f\r");
    if (start == std::string::npos || line[start] != '"')
        return "";
    for (std::size_t i = start + 1; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            return line.substr(0, i + 1);
    }
    return "";
}

// Whether a line of a hex list goes on to the next line: items, commas and blanks, then a
// backslash.
bool continues_hex(const std::string& items)
{
    std::size_t i = 0;
    while (i < items.size() && (std::isxdigit(static_cast<unsigned char>(items[i])) || items[i] == ',' ||
                                items[i] == ' ' || items[i] == '\t'))
        ++i;
    return i < items.size() && items[i] == '\\';
}

// The items of a hex value line ("=hex:" or "=hex(N):" after its name), or "" for another form.
std::string hex_items(const std::string& line, std::size_t name_length)
{
    std::size_t at = line.find_first_not_of(" \t", name_length);
    if (at == std::string::npos || line[at] != '=')
        return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 3, "hex") != 0)
        return "";
    std::size_t colon = line.find(':', at);
    return colon == std::string::npos ? "" : line.substr(colon + 1);
}

// The hive as Wine's loader leaves it for a value line of TEMP whose data cannot be parsed: an
// empty value of type 0 in its place (the lines that its hex list went on to stay consumed).
std::string with_wine_leftovers(const std::string& hive)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < hive.size();) {
        std::size_t end = std::min(hive.find('\n', start), hive.size());
        lines.push_back(hive.substr(start, end - start));
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name = quoted_name(lines[i]);
        std::size_t last = i;
        if (!name.empty() && continues_hex(hex_items(lines[i], name.size()))) {
            while (++last + 1 < lines.size() && continues_hex(lines[last]))
                ;
            last = std::min(last, lines.size() - 1);
        }
        std::string value = lines[i];
        for (std::size_t j = i + 1; j <= last; ++j)
            value += "\n" + lines[j];
        if (!name.empty() && defines_temp(name + "=\"\"") && !defines_temp(value)) {
            out += name + "=hex(0):\n";
            i = last;
        } else {
            out += lines[i] + "\n";
        }
    }
    return out;
}

std::string describe(const Run& run)
{
    if (!run.error.empty())
        return run.error;
    std::string text = "status " + std::to_string(run.status) + ", " + std::to_string(run.out.size()) + " bytes: ";
    for (unsigned char c : run.out) {
        char cell[8];
        if (c >= 0x20 && c < 0x7f && c != '\\')
            text += static_cast<char>(c);
        else {
            std::snprintf(cell, sizeof cell, "\\x%02x", c);
            text += cell;
        }
    }
    return text;
}

bool make_place(Place& place, const Options& options)
{
    place.dir = cases::make_temp_dir("hive-twins");
    if (place.dir.empty() || mkdir(place.home().c_str(), 0755) != 0 || mkdir(place.native_prefix().c_str(), 0755) != 0)
        return false;
    if (!cases::write_file(place.native_prefix() + "/system.reg", cases::system_reg(cases::Arch::win32)))
        return false;
    auto start = std::chrono::steady_clock::now();
    cases::Outcome boot = wine_prefix(place, options).boot(timeout_seconds);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!boot.error.empty() || boot.timed_out || boot.signal != 0 || boot.status != 0) {
        std::fprintf(stderr, "hive_twins: wineboot -i: %s %s\n", boot.error.c_str(),
                     cases::describe_end(boot).c_str());
        return false;
    }
    std::printf("Wine prefix made by wineboot in %.1f s\n", took.count());
    return true;
}

constexpr int lane_differs = 1;
constexpr int lane_error = 2;

// The hives first + lane, first + lane + lanes, ... through one native prefix and one Wine
// prefix of the lane's own: lane_differs when one differed otherwise than declared.
int run_lane(const Options& options, const std::string& example, int lane)
{
    Place place;
    if (!make_place(place, options))
        return lane_error;
    std::string keep = options.keep.empty() ? place.dir : options.keep;
    mkdir(keep.c_str(), 0755);
    std::uint64_t same = 0, declared = 0, differing = 0;
    for (std::uint64_t index = options.first + static_cast<std::uint64_t>(lane); index < options.first + options.count;
         index += static_cast<std::uint64_t>(options.lanes)) {
        std::string hive = twins::generate_hive(options.seed, index, example);
        Run native = run_native(place, options, hive);
        Run wine = run_wine(place, options, hive);
        if (native == wine) {
            ++same;
            continue;
        }
        if (wine.error.empty() && run_native(place, options, with_wine_leftovers(hive)) == wine) {
            ++declared;
            continue;
        }
        ++differing;
        std::string saved = keep + "/hive-" + std::to_string(options.seed) + "-" + std::to_string(index) + ".reg";
        cases::write_file(saved, hive);
        std::printf("DIFFERENT: hive %llu of seed %llu (%s; again: --seed=%llu --first=%llu --count=1)\n"
                    "  native: %s\n  wine:   %s\n",
                    static_cast<unsigned long long>(index), static_cast<unsigned long long>(options.seed),
                    saved.c_str(), static_cast<unsigned long long>(options.seed),
                    static_cast<unsigned long long>(index), describe(native).c_str(), describe(wine).c_str());
        std::fflush(stdout);
    }
    stop_server(place, options);
    std::printf("lane %d: %llu the same, %llu differing as declared (Wine's type-0 leftover), %llu differing "
                "otherwise\n",
                lane, static_cast<unsigned long long>(same), static_cast<unsigned long long>(declared),
                static_cast<unsigned long long>(differing));
    std::fflush(stdout);
    if (differing == 0 || !options.keep.empty())
        cases::remove_tree(place.dir);
    return differing == 0 ? 0 : lane_differs;
}

bool read_options(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], number;
        bool known = take_option(arg, "native", options.native) || take_option(arg, "exe", options.exe) ||
                     take_option(arg, "wine", options.wine) || take_option(arg, "wineboot", options.wineboot) ||
                     take_option(arg, "wineserver", options.wineserver) || take_option(arg, "example", options.example) ||
                     take_option(arg, "keep", options.keep) || take_option(arg, "skip", options.skip);
        if (take_option(arg, "seed", number))
            options.seed = std::strtoull(number.c_str(), nullptr, 10);
        else if (take_option(arg, "count", number))
            options.count = std::strtoull(number.c_str(), nullptr, 10);
        else if (take_option(arg, "first", number))
            options.first = std::strtoull(number.c_str(), nullptr, 10);
        else if (take_option(arg, "lanes", number))
            options.lanes = std::max(1, std::atoi(number.c_str()));
        else if (!known)
            return false;
    }
    // The tools run in a directory of their own.
    for (std::string* path : {&options.native, &options.exe}) {
        if (char* absolute = realpath(path->c_str(), nullptr)) {
            *path = absolute;
            std::free(absolute);
        }
    }
    return !options.skip.empty() || (!options.native.empty() && !options.exe.empty() && !options.wine.empty() &&
                                      !options.wineboot.empty() && !options.wineserver.empty() &&
                                      !options.example.empty());
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!read_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: hive_twins --native=PATH --exe=PATH --wine=PATH --wineboot=PATH "
                             "--wineserver=PATH --example=USER.REG [--seed=N] [--count=N] [--first=N] "
                             "[--lanes=N] [--keep=DIR] | --skip=REASON\n");
        return 2;
    }
    if (!options.skip.empty()) {
        std::printf("hive differential skipped: %s\n", options.skip.c_str());
        return skip_status;
    }
    std::string example;
    if (!cases::read_file(options.example, example)) {
        std::fprintf(stderr, "hive_twins: cannot read %s\n", options.example.c_str());
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    // Each lane is a process of its own: it prints what it finds and how many hives were the
    // same, and ends with its verdict.
    std::vector<pid_t> lanes;
    for (int lane = 0; lane < options.lanes; ++lane) {
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0)
            std::_Exit(run_lane(options, example, lane));
        if (pid > 0)
            lanes.push_back(pid);
    }
    int verdict = lanes.size() == static_cast<std::size_t>(options.lanes) ? 0 : lane_error;
    for (pid_t pid : lanes) {
        int status = 0;
        waitpid(pid, &status, 0);
        verdict = std::max(verdict, WIFEXITED(status) ? WEXITSTATUS(status) : lane_error);
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%llu hives of seed %llu in %.0f s, %d lanes: %s\n", static_cast<unsigned long long>(options.count),
                static_cast<unsigned long long>(options.seed), took.count(), options.lanes,
                verdict == 0 ? "no difference beyond the declared ones"
                             : verdict == lane_differs ? "DIFFERENCES" : "a lane could not run");
    return verdict;
}
