// The hive differential: generated hives (see hive_generator.h), each read by the native build
// over a prefix of its own and by envpeek.exe under Wine with the hive installed as the user.reg
// of a prefix that wineboot made, in a win32 prefix and in a win64 one, each under LANG=C and
// under LANG=ja_JP.UTF-8 (code page 932, where both messages print; under C neither does). The
// server is stopped and the hive installed again before each Wine run, so that every run loads
// the file as given. Standard output and exit status must be the same, byte for byte, under both
// locales, but for two side effects of Wine's start-up, each declared only where the native
// build, given the hive as the start-up leaves it, prints what Wine printed under both:
// - every process creates HKEY_CURRENT_USER\Environment, through the links the registry holds,
//   where the loaded hive lacks it: the native build gets the hive with "[Environment]" where
//   Wine's loader ended;
// - Wine starts from an empty registry where the file's first line is not the header: the
//   native build gets the header alone, and then that Environment.
//
//   hive_twins --native=PATH --exe=PATH --wine=PATH --wineboot=PATH --wineserver=PATH
//              --example=USER.REG [--seed=N] [--count=N] [--first=N] [--lanes=N] [--keep=DIR]
//
// Each architecture has --lanes lanes (4), each a process with a native prefix and a Wine
// prefix of its own, which take turns with the hives.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/launch.h"
#include "tests/harness/tool_text.h"
#include "tests/harness/wine_prefix.h"
#include "tests/twins/hive_generator.h"

namespace {

using harness::Arch;
using harness::take_option;

constexpr int timeout_seconds = 120;
const char* const locales[] = {"C", "ja_JP.UTF-8"};
const Arch arches[] = {Arch::win32, Arch::win64};

struct Options {
    std::string native, exe, wine, wineboot, wineserver, example, keep;
    std::uint64_t seed = 1;
    std::uint64_t count = 300;
    std::uint64_t first = 0;
    int lanes = 4;
};

struct Run {
    std::string out;
    int status = -1;
    std::string error;  // why the tool could not be run, or how it ended abnormally

    bool operator==(const Run& other) const { return out == other.out && status == other.status && error == other.error; }
};

// A build's runs on one hive, one per locale.
using Runs = std::vector<Run>;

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

// ---------------------------------------------------------------------------------------------
// The declared side effects of Wine's start-up

// Whether Wine's loader takes the file: its first line as fgets and strlen leave it (up to a
// line feed, without the CR before it, or up to a NUL byte or the end) is the header.
bool header_taken(const std::string& hive)
{
    std::size_t end = std::min(hive.find('\n'), hive.find('\0'));
    std::string first = hive.substr(0, end);
    if (end < hive.size() && hive[end] == '\n' && !first.empty() && first.back() == '\r')
        first.pop_back();
    return first == harness::hive_header;
}

// Whether a line (with its line feed, where it has one) is a global "#arch=" that stops Wine's
// load, were it read outside a section: one that does not name the prefix's architecture
// exactly. A CR before the line feed is dropped; one at the file's end is not.
bool may_stop_load(std::string line, Arch arch)
{
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    std::size_t start = line.find_first_not_of(" \t\v\f\r");
    return start != std::string::npos && line.compare(start, 6, "#arch=") == 0 &&
           line.compare(start + 6, std::string::npos, harness::arch_name(arch)) != 0;
}

// The hive with the key that Wine's start-up creates, at each place where its loader may have
// ended. At the file's end (after a CR LF where its last line has no line feed, which keeps
// that line as Wine reads it) the section comes twice: where a hex list went on past the end,
// the first is read as more of the list and fails it as the end did. Before an "#arch=" line
// that would stop the load, the section is followed by one that Wine refuses ("["), which
// leaves the "#arch=" line outside any section as before. A 32-bit program in a win64 prefix
// creates the key below HKEY_CURRENT_USER\Wow6432Node where that exists, which only a hive that
// names it can make.
std::vector<std::string> with_created_environment(const std::string& hive, Arch arch)
{
    std::vector<std::string> sections = {"[Environment]\n"};
    std::string lower = hive;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (arch == Arch::win64 && lower.find("wow6432node") != std::string::npos)
        sections.push_back("[Wow6432Node\\\\Environment]\n");
    std::vector<std::string> hives;
    for (const std::string& section : sections) {
        std::string end = hive.empty() || hive.back() == '\n' ? "" : "\r\n";
        hives.push_back(hive + end + section + section);
        for (std::size_t start = 0; start < hive.size();) {
            std::size_t line_feed = hive.find('\n', start);
            std::size_t next = line_feed == std::string::npos ? hive.size() : line_feed + 1;
            if (may_stop_load(hive.substr(start, next - start), arch))
                hives.push_back(hive.substr(0, start) + section + "[\n" + hive.substr(start));
            start = next;
        }
    }
    return hives;
}

enum class Declared { none, environment_created, file_refused };

// ---------------------------------------------------------------------------------------------
// A lane: a directory with a native prefix, a Wine prefix of one architecture, and their home

class Lane {
public:
    Lane(const Options& options, Arch arch, int index)
        : options_(options), arch_(arch), index_(index), dir_(std::string("hive-twins-") + harness::arch_name(arch))
    {
    }

    bool set_up()
    {
        wine_ = harness::WinePrefix{options_.wineboot, options_.wineserver, dir_.path("wine"), home(), dir_.path(), arch_};
        if (dir_.path().empty() || mkdir(home().c_str(), 0755) != 0 || mkdir(native_prefix().c_str(), 0755) != 0 ||
            !harness::write_file(native_prefix() + "/system.reg", harness::system_reg(harness::arch_name(arch_))))
            return false;
        harness::Outcome boot = wine_.boot(timeout_seconds);
        if (!harness::ended_well(boot)) {
            std::printf("%s: wineboot -i: %s\n", name().c_str(), harness::describe_end(boot).c_str());
            return false;
        }
        for (std::size_t i = 0; i < std::size(other_hives); ++i) {
            if (!harness::read_file(wine_.prefix + "/" + other_hives[i], booted_hives_[i])) {
                std::printf("%s: cannot read the new prefix's %s\n", name().c_str(), other_hives[i]);
                return false;
            }
        }
        std::printf("%s: Wine prefix made by wineboot in %.1f s\n", name().c_str(), boot.seconds);
        std::fflush(stdout);
        return true;
    }

    // Ends the lane's server; the directory goes with the lane, unless it is kept for a
    // difference.
    void tear_down(bool keep_dir)
    {
        if (dir_.path().empty())
            return;
        wine_.stop_server(timeout_seconds);
        if (keep_dir)
            dir_.keep();
    }

    Runs native(const std::string& hive) const
    {
        if (!harness::write_file(native_prefix() + "/user.reg", hive))
            return Runs(std::size(locales), Run{"", -1, "cannot write the native prefix's user.reg"});
        harness::Variables env{{"PATH", harness::plain_path}, {"HOME", home()}, {"WINEPREFIX", native_prefix()}};
        Runs runs;
        for (const char* locale : locales)
            runs.push_back(run({options_.native}, env, locale));
        return runs;
    }

    // Each run loads the hives as they were given. The server saves all three when it stops, in
    // its own words, which need not read the same (a value name with a NUL unit is saved without
    // it), and it may stop between two runs; and a hive's links reach the other two (a section
    // through a link into \Registry\Machine or \Registry\User\.Default loads there; the
    // start-up creates a missing target there): each run finds them as wineboot left them.
    Runs wine(const std::string& hive) const
    {
        Runs runs;
        for (const char* locale : locales) {
            if (!install(hive))
                return Runs(std::size(locales), Run{"", -1, "cannot install the hives in the Wine prefix"});
            runs.push_back(run({options_.wine, options_.exe}, wine_.env(), locale));
        }
        return runs;
    }

    // The side effect of Wine's start-up that explains how Wine's runs on `hive` differ from
    // the native ones, if any. Either makes the key open where it did not, which changes the
    // message, never the status.
    Declared explain(const std::string& hive, const Runs& native_runs, const Runs& wine) const
    {
        for (std::size_t i = 0; i < wine.size(); ++i)
            if (native_runs[i].status != wine[i].status)
                return Declared::none;
        if (!header_taken(hive))
            return native(std::string(harness::hive_header) + "\n[Environment]\n") == wine ? Declared::file_refused : Declared::none;
        for (const std::string& created : with_created_environment(hive, arch_))
            if (native(created) == wine)
                return Declared::environment_created;
        return Declared::none;
    }

    std::string name() const { return std::string(harness::arch_name(arch_)) + " lane " + std::to_string(index_); }
    const std::string& dir() const { return dir_.path(); }

private:
    std::string home() const { return dir_.path("home"); }
    std::string native_prefix() const { return dir_.path("native"); }

    bool install(const std::string& hive) const
    {
        bool installed = wine_.install_user_hive(hive, timeout_seconds);
        for (std::size_t i = 0; i < std::size(other_hives); ++i)
            installed = installed && harness::write_file(wine_.prefix + "/" + other_hives[i], booted_hives_[i]);
        return installed;
    }

    Run run(const std::vector<std::string>& argv, harness::Variables env, const char* locale) const
    {
        harness::set_variable(env, "LANG", locale);
        harness::Launch l;
        l.argv = argv;
        l.env = harness::entries(env);
        l.cwd = home();
        l.stdout_kind = harness::Stdout::file;
        l.stdout_path = dir_.path("stdout");
        l.stderr_path = dir_.path("stderr");
        l.timeout_seconds = timeout_seconds;
        harness::Outcome outcome = harness::launch(l);
        Run run{outcome.out, outcome.status, outcome.error};
        if (run.error.empty() && (outcome.timed_out || outcome.signal != 0))
            run.error = harness::describe_end(outcome);
        return run;
    }

    static constexpr const char* other_hives[] = {"system.reg", "userdef.reg"};

    const Options& options_;
    Arch arch_;
    int index_;
    harness::TempDir dir_;
    harness::WinePrefix wine_;
    std::string booted_hives_[std::size(other_hives)];
};

constexpr int lane_differs = 1;
constexpr int lane_error = 2;

void report_difference(const Lane& lane, const Options& options, std::uint64_t index, const std::string& hive,
                       const Runs& native, const Runs& wine)
{
    std::string keep = options.keep.empty() ? lane.dir() : options.keep;
    mkdir(keep.c_str(), 0755);
    std::string saved = keep + "/hive-" + std::to_string(options.seed) + "-" + std::to_string(index) + ".reg";
    harness::write_file(saved, hive);
    std::string text = "DIFFERENT in " + lane.name() + ": hive " + std::to_string(index) + " of seed " +
                       std::to_string(options.seed) + " (" + saved + "; again: --seed=" + std::to_string(options.seed) +
                       " --first=" + std::to_string(index) + " --count=1)\n";
    for (std::size_t i = 0; i < std::size(locales); ++i)
        text += std::string("  LANG=") + locales[i] + "\n    native: " + describe(native[i]) +
                "\n    wine:   " + describe(wine[i]) + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The hives first + index, first + index + lanes, ... in a lane of `arch`: lane_differs when one
// differed otherwise than declared.
int run_lane(const Options& options, const std::string& example, Arch arch, int index)
{
    Lane lane(options, arch, index);
    if (!lane.set_up()) {
        lane.tear_down(true);
        return lane_error;
    }
    std::uint64_t same = 0, created = 0, refused = 0, differing = 0;
    for (std::uint64_t i = options.first + static_cast<std::uint64_t>(index); i < options.first + options.count;
         i += static_cast<std::uint64_t>(options.lanes)) {
        std::string hive = twins::generate_hive(options.seed, i, example);
        Runs native = lane.native(hive);
        Runs wine = lane.wine(hive);
        if (native == wine) {
            ++same;
            continue;
        }
        switch (lane.explain(hive, native, wine)) {
        case Declared::environment_created:
            ++created;
            break;
        case Declared::file_refused:
            ++refused;
            break;
        case Declared::none:
            ++differing;
            report_difference(lane, options, i, hive, native, wine);
            break;
        }
    }
    std::printf("%s: %llu the same, %llu differing as declared (%llu: Environment created, %llu: file refused), "
                "%llu differing otherwise\n",
                lane.name().c_str(), static_cast<unsigned long long>(same),
                static_cast<unsigned long long>(created + refused), static_cast<unsigned long long>(created),
                static_cast<unsigned long long>(refused), static_cast<unsigned long long>(differing));
    std::fflush(stdout);
    lane.tear_down(differing != 0 && options.keep.empty());
    return differing == 0 ? 0 : lane_differs;
}

bool read_options(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], number;
        bool known = take_option(arg, "native", options.native) || take_option(arg, "exe", options.exe) ||
                     take_option(arg, "wine", options.wine) || take_option(arg, "wineboot", options.wineboot) ||
                     take_option(arg, "wineserver", options.wineserver) || take_option(arg, "example", options.example) ||
                     take_option(arg, "keep", options.keep);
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
    return !options.native.empty() && !options.exe.empty() && !options.wine.empty() && !options.wineboot.empty() &&
           !options.wineserver.empty() && !options.example.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!read_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: hive_twins --native=PATH --exe=PATH --wine=PATH --wineboot=PATH "
                             "--wineserver=PATH --example=USER.REG [--seed=N] [--count=N] [--first=N] "
                             "[--lanes=N] [--keep=DIR]\n");
        return 2;
    }
    std::string example;
    if (!harness::read_file(options.example, example)) {
        std::fprintf(stderr, "hive_twins: cannot read %s\n", options.example.c_str());
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    // Each lane prints what it finds and how many hives were the same, and ends with its verdict.
    const auto lanes = static_cast<std::size_t>(options.lanes);
    auto lane = [&](std::size_t i) { return run_lane(options, example, arches[i / lanes], static_cast<int>(i % lanes)); };
    int verdict = harness::run_forked(std::size(arches) * lanes, lane, lane_error);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%llu hives of seed %llu in win32 and win64 prefixes in %.0f s, %d lanes each: %s\n",
                static_cast<unsigned long long>(options.count), static_cast<unsigned long long>(options.seed),
                took.count(), options.lanes,
                verdict == 0 ? "no difference beyond the declared ones"
                             : verdict == lane_differs ? "DIFFERENCES" : "a lane could not run");
    return verdict;
}
