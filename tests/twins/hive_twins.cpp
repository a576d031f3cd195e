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
//              --example=USER.REG [--arch=win32|win64] [--seed=N] [--count=N] [--first=N]
//              [--lanes=N] [--keep=DIR]
//
// Each architecture (both, or the one that --arch names) has --lanes lanes (4), each a process
// with a native prefix and a Wine prefix of its own, which take turns with the hives. A hive
// that differs is kept in --keep (emptied first) with what each build printed: the prefixes go.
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
#include "tests/harness/options.h"
#include "tests/harness/wine_leg.h"
#include "tests/twins/hive_generator.h"

namespace {

using harness::WineArch;

const char* const locales[] = {"C", "ja_JP.UTF-8"};

struct RunOptions {
    std::string native, exe, example, keep, arch;
    harness::WineTools wine;
    std::uint64_t seed = 1;
    std::uint64_t count = 300;
    std::uint64_t first = 0;
    std::uint64_t lanes = 4;
    std::vector<WineArch> arches;
};

struct Run {
    std::string out;
    int status = -1;
    std::string error;  // why the tool could not be run, or how it ended abnormally

    bool operator==(const Run& other) const
    {
        return out == other.out && status == other.status && error == other.error;
    }
};

// A build's runs on one hive, one per locale.
using Runs = std::vector<Run>;

std::string describe(const Run& run)
{
    if (!run.error.empty())
        return run.error;
    std::string text =
        "status " + std::to_string(run.status) + ", " + std::to_string(run.out.size()) + " bytes: ";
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
bool may_stop_load(std::string line, WineArch arch)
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
std::vector<std::string> with_created_environment(const std::string& hive, WineArch arch)
{
    std::vector<std::string> sections = {"[Environment]\n"};
    std::string lower = hive;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (arch == WineArch::win64 && lower.find("wow6432node") != std::string::npos)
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
    Lane(const RunOptions& options, WineArch arch, std::uint64_t index)
        : options_(options), index_(index), wine_(options.wine, arch, "hive-twins")
    {
    }

    bool set_up()
    {
        std::string error = wine_.boot();
        if (error.empty() && !wine_.make_native_prefix())
            error = "cannot make the native prefix";
        for (std::size_t i = 0; error.empty() && i < std::size(other_hives); ++i)
            if (!harness::read_file(wine_.prefix() + "/" + other_hives[i], booted_hives_[i]))
                error = std::string("cannot read the new prefix's ") + other_hives[i];
        std::printf("%s: %s\n", name().c_str(), error.empty() ? "Wine prefix made" : error.c_str());
        std::fflush(stdout);
        return error.empty();
    }

    Runs native(const std::string& hive) const
    {
        if (!harness::write_file(wine_.native_prefix() + "/user.reg", hive))
            return Runs(std::size(locales),
                        Run{"", -1, "cannot write the native prefix's user.reg"});
        Runs runs;
        for (const char* locale : locales)
            runs.push_back(run(wine_.beside({options_.native}, wine_.native_env()), locale));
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
                return Runs(std::size(locales),
                            Run{"", -1, "cannot install the hives in the Wine prefix"});
            runs.push_back(run(wine_.program({options_.exe}), locale));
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
            return native(std::string(harness::hive_header) + "\n[Environment]\n") == wine
                       ? Declared::file_refused
                       : Declared::none;
        for (const std::string& created : with_created_environment(hive, wine_.arch()))
            if (native(created) == wine)
                return Declared::environment_created;
        return Declared::none;
    }

    std::string name() const
    {
        return std::string(harness::arch_name(wine_.arch())) + " lane " + std::to_string(index_);
    }

private:
    bool install(const std::string& hive) const
    {
        bool installed = wine_.install_user_hive(hive);
        for (std::size_t i = 0; i < std::size(other_hives); ++i)
            installed = installed && harness::write_file(wine_.prefix() + "/" + other_hives[i],
                                                         booted_hives_[i]);
        return installed;
    }

    Run run(harness::Launch l, const char* locale) const
    {
        std::string lang = "LANG=" + std::string(locale);
        l.env.push_back(lang);
        harness::Outcome outcome = harness::launch(l);
        Run run{outcome.out, outcome.status, outcome.error};
        if (run.error.empty() && (outcome.timed_out || outcome.signal != 0))
            run.error = harness::describe_end(outcome);
        return run;
    }

    static constexpr const char* other_hives[] = {"system.reg", "userdef.reg"};

    const RunOptions& options_;
    std::uint64_t index_;
    harness::WinePrefix wine_;
    std::string booted_hives_[std::size(other_hives)];
};

constexpr int lane_differs = 1;
constexpr int lane_error = 2;

std::string describe(const Runs& runs, const char* build)
{
    std::string text;
    for (std::size_t i = 0; i < std::size(locales); ++i)
        text += std::string("LANG=") + locales[i] + " " + build + ": " + describe(runs[i]) + "\n";
    return text;
}

// Keeps the hive and both builds' outputs, and says where.
void report_difference(const Lane& lane, const RunOptions& options, std::uint64_t index,
                       const std::string& hive, const Runs& native, const Runs& wine)
{
    std::string saved =
        options.keep + "/hive-" + std::to_string(options.seed) + "-" + std::to_string(index);
    std::string outputs = describe(native, "native") + describe(wine, "wine");
    bool kept = !options.keep.empty() && harness::write_file(saved + ".reg", hive) &&
                harness::write_file(saved + ".txt", outputs);
    std::string text = "DIFFERENT in " + lane.name() + ": hive " + std::to_string(index) +
                       " of seed " + std::to_string(options.seed) + " (" +
                       (kept ? saved + ".reg" : "not kept") +
                       "; again: --seed=" + std::to_string(options.seed) +
                       " --first=" + std::to_string(index) + " --count=1)\n" + outputs;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The hives first + index, first + index + lanes, ... in a lane of `arch`: lane_differs when one
// differed otherwise than declared.
int run_lane(const RunOptions& options, const std::string& example, WineArch arch,
             std::uint64_t index)
{
    Lane lane(options, arch, index);
    if (!lane.set_up())
        return lane_error;
    std::uint64_t same = 0, created = 0, refused = 0, differing = 0;
    for (std::uint64_t i = options.first + index; i < options.first + options.count;
         i += options.lanes) {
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
    std::printf("%s: %llu the same, %llu differing as declared (%llu: Environment created, %llu: "
                "file refused), "
                "%llu differing otherwise\n",
                lane.name().c_str(), static_cast<unsigned long long>(same),
                static_cast<unsigned long long>(created + refused),
                static_cast<unsigned long long>(created), static_cast<unsigned long long>(refused),
                static_cast<unsigned long long>(differing));
    std::fflush(stdout);
    return differing == 0 ? 0 : lane_differs;
}

bool read_options(int argc, char** argv, RunOptions& options)
{
    harness::Options known("hive_twins");
    known.path("native", options.native).path("exe", options.exe).path("example", options.example);
    harness::wine_options(known, options.wine);
    known.text("arch", options.arch, false).path("keep", options.keep, false);
    known.number("seed", options.seed)
        .number("count", options.count)
        .number("first", options.first);
    known.number("lanes", options.lanes);
    if (!known.read(argc, argv) || options.lanes == 0)
        return false;
    for (WineArch arch : {WineArch::win32, WineArch::win64})
        if (options.arch.empty() || options.arch == harness::arch_name(arch))
            options.arches.push_back(arch);
    return !options.arches.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    RunOptions options;
    if (!read_options(argc, argv, options))
        return 2;
    std::string example;
    if (!harness::read_file(options.example, example)) {
        std::fprintf(stderr, "hive_twins: cannot read %s\n", options.example.c_str());
        return 2;
    }
    // What an earlier run kept goes: what is there at the end is this run's.
    if (!options.keep.empty()) {
        harness::remove_tree(options.keep);
        if (mkdir(options.keep.c_str(), 0755) != 0) {
            std::fprintf(stderr, "hive_twins: cannot make %s\n", options.keep.c_str());
            return 2;
        }
    }
    auto start = std::chrono::steady_clock::now();
    // Each lane prints what it finds and how many hives were the same, and ends with its verdict.
    auto lane = [&](std::size_t i) {
        return run_lane(options, example, options.arches[i / options.lanes], i % options.lanes);
    };
    int verdict = harness::run_forked(options.arches.size() * options.lanes, lane, lane_error);
    if (verdict == 0 && !options.keep.empty())
        harness::remove_tree(options.keep);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%llu hives of seed %llu in %s prefixes in %.0f s, %llu lanes each: %s\n",
                static_cast<unsigned long long>(options.count),
                static_cast<unsigned long long>(options.seed),
                options.arch.empty() ? "win32 and win64" : options.arch.c_str(), took.count(),
                static_cast<unsigned long long>(options.lanes),
                verdict == 0              ? "no difference beyond the declared ones"
                : verdict == lane_differs ? "DIFFERENCES"
                                          : "a lane could not run");
    return verdict;
}
