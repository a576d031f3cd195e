// envpeek's speed and memory, measured from outside as a user sees them, against the plainest
// tools that read the same file. Commands run interleaved (envpeek, cat, envpeek, cat, ...) so
// that noise on the machine falls on all of them alike; each figure is the median of the
// rounds, the minimum beside it. The goals are reported, never enforced: this is a benchmark.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/large_hive.h"
#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/launch.h"

namespace {

using harness::Launch;
using harness::Outcome;
using harness::Start;

constexpr int typical_rounds = 501;
constexpr int memory_runs = 5;

constexpr double typical_goal_vs_cat = 1.2;

// The locales that a typical run is measured under, each by LANG alone (no LC_ALL, no other
// LC_ variable), and its goal against the floor: a named locale may cost its set-up, the C
// locale next to nothing.
struct TypicalLocale {
    const char* lang;
    double goal_vs_floor;
};

constexpr TypicalLocale typical_locales[] = {
    {"C", 1.05},
    {"en_US.UTF-8", 1.10},
    {"ja_JP.UTF-8", 1.10},
};
constexpr double large_goal_vs_wc = 1.5;
constexpr double large_goal_vs_grep = 1.0;

// The large hives, each with its rounds (fewer where a round takes longer) and its goal against
// the floor of reading it.
struct LargeHive {
    const char* name;
    std::uint64_t bytes;
    int rounds;
    double goal_vs_floor;
};

constexpr LargeHive large_hives[] = {
    {"5 MB", 5000000, 101, 1.25},
    {"20 MB", 20000000, 51, 1.25},
    {"64 MiB", 64ull << 20, 31, 1.40},
};
constexpr long peak_rss_goal_kib = 4096;

struct Options {
    std::string envpeek;
    std::string floor_start;
    std::string floor_read;
    std::string build_type;
    std::string typical_hive;
    std::string windows_exe;
};

// The temporary Wine prefix that envpeek reads (a directory of ours, as Wine requires) and a
// file for the one run whose output is checked. Removed again on the way out.
struct Scratch {
    harness::TempDir dir{"bench"};
    std::string prefix = dir.path("prefix");
    std::string hive = prefix + "/user.reg";
    std::string system_hive = prefix + "/system.reg";
    std::string output = dir.path("output");
};

struct Contender {
    std::string label;
    // What the ratio lines call it.
    std::string name;
    // Its argv and environment; the bench sets how it starts and where its output goes.
    Launch command;
    std::vector<double> seconds;
    long peak_rss_kib = 0;
};

bool parse_options(int argc, char** argv, Options* options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--envpeek")
            options->envpeek = argv[i + 1];
        else if (name == "--floor-start")
            options->floor_start = argv[i + 1];
        else if (name == "--floor-read")
            options->floor_read = argv[i + 1];
        else if (name == "--build-type")
            options->build_type = argv[i + 1];
        else if (name == "--typical-hive")
            options->typical_hive = argv[i + 1];
        else if (name == "--windows-exe")
            options->windows_exe = argv[i + 1];
        else
            return false;
    }
    return argc % 2 == 1 && !options->envpeek.empty() && !options->floor_start.empty() &&
           !options->floor_read.empty();
}

bool create_scratch(const Scratch& scratch, std::string* error)
{
    if (scratch.dir.path().empty()) {
        *error = "cannot create a temporary directory";
        return false;
    }
    if (mkdir(scratch.prefix.c_str(), 0700) != 0) {
        *error = "cannot create " + scratch.prefix;
        return false;
    }
    return true;
}

// The bench's own environment with WINEPREFIX pointing at the scratch prefix, passed to every
// command alike, so that they all run under the caller's locale.
harness::Variables child_variables(const std::string& prefix)
{
    harness::Variables environment = harness::this_environment();
    harness::set_variable(environment, "WINEPREFIX", prefix);
    return environment;
}

// `variables` with the locale that LANG names and nothing that overrides it.
std::vector<std::string> locale_environment(harness::Variables variables, const std::string& lang)
{
    for (auto variable = variables.begin(); variable != variables.end();)
        variable = variable->first.compare(0, 3, "LC_") == 0 ? variables.erase(variable)
                                                               : variable + 1;
    harness::set_variable(variables, "LANG", lang);
    return harness::entries(variables);
}

bool copy_file(const std::string& from, const std::string& to, std::string* error)
{
    std::string bytes;
    if (harness::read_file(from, bytes) && harness::write_file(to, bytes))
        return true;
    *error = "cannot copy " + from + " to " + to;
    return false;
}

long long file_size(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

// Runs the command with standard output into `stdout_path` and standard error the bench's.
Outcome run(const Contender& contender, Start start, const std::string& stdout_path)
{
    Launch l = contender.command;
    l.stdout_path = stdout_path;
    l.start = start;
    return harness::launch(l);
}

// A run that fails or prints the wrong thing would make the figures meaningless (a reader
// that gives up early is fast), so envpeek's result is checked once before timing.
bool check_envpeek_output(const Contender& envpeek, const Scratch& scratch,
                          const std::string& expected, bool whole_line, std::string* error)
{
    Outcome checked = run(envpeek, Start::spawn, scratch.output);
    const std::string& output = checked.out;
    bool matches =
        whole_line ? output == expected : output.compare(0, expected.size(), expected) == 0;
    if (harness::ended_well(checked) && matches)
        return true;
    *error = "envpeek ended with " + harness::describe_end(checked) + " and printed \"" + output +
             "\", expected " + (whole_line ? "\"" : "a line starting \"") + expected + "\"";
    return false;
}

// Output goes to /dev/null, as the goals assume.
bool run_measured(const Contender& contender, Start start, Outcome* measured, std::string* error)
{
    *measured = run(contender, start, "/dev/null");
    if (harness::ended_well(*measured))
        return true;
    *error = contender.label + ": " + harness::describe_end(*measured);
    return false;
}

// One round unrecorded first, so that every command starts with its pages in the cache. Each
// round starts one command further on: a command's place in the round costs it a few percent
// (the first after the bench's own work is the slowest), which falls on each alike.
bool measure_time(std::vector<Contender>* contenders, int rounds, std::string* error)
{
    Outcome measured;
    std::size_t count = contenders->size();
    for (int round = 0; round <= rounds; ++round)
        for (std::size_t place = 0; place < count; ++place) {
            Contender& contender = (*contenders)[(round + place) % count];
            if (!run_measured(contender, Start::spawn, &measured, error))
                return false;
            if (round > 0)
                contender.seconds.push_back(measured.seconds);
        }
    return true;
}

bool measure_memory(std::vector<Contender>* contenders, std::string* error)
{
    Outcome measured;
    for (int round = 0; round < memory_runs; ++round)
        for (Contender& contender : *contenders) {
            if (!run_measured(contender, Start::fork, &measured, error))
                return false;
            contender.peak_rss_kib = std::max(contender.peak_rss_kib, measured.peak_rss_kib);
        }
    return true;
}

bool measure(std::vector<Contender>* contenders, int rounds, std::string* error)
{
    return measure_time(contenders, rounds, error) && measure_memory(contenders, error);
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

void print_rows(const std::vector<Contender>& contenders)
{
    std::printf("  %-44s %10s %10s %10s\n", "command", "median", "min", "peak RSS");
    for (const Contender& c : contenders)
        std::printf("  %-44s %7.3f ms %7.3f ms %6.1f MiB\n", c.label.c_str(),
                    median(c.seconds) * 1e3, minimum(c.seconds) * 1e3, c.peak_rss_kib / 1024.0);
}

void print_ratio(const Contender& envpeek, const Contender& other, double goal, bool strictly_below)
{
    std::string label = envpeek.name + " / " + other.name;
    double ratio = median(envpeek.seconds) / median(other.seconds);
    double ratio_of_minimums = minimum(envpeek.seconds) / minimum(other.seconds);
    bool met = strictly_below ? ratio < goal : ratio <= goal;
    std::printf("  %-44s %9.2fx (of minimums %.2fx)  goal %s %.2fx: %s\n", label.c_str(), ratio,
                ratio_of_minimums, strictly_below ? "<" : "<=", goal, verdict(met));
}

Contender contender(const std::string& label, const std::string& name,
                    std::vector<std::string> argv, const std::vector<std::string>& environment)
{
    Launch command;
    command.argv = std::move(argv);
    command.env = environment;
    return Contender{label, name, command, {}, 0};
}

// envpeek under each locale, cat and the floor, interleaved in one set of rounds, so that each
// locale's ratio is to the same floor. Where the time goes shows in its system calls:
//   WINEPREFIX=$PWD/examples/prefix LANG=C strace -c -f build/native/envpeek/envpeek
// (-f follows nothing here, the tool starts no process; -tt -T times each call instead).
bool bench_typical_hive(const Options& options, const Scratch& scratch,
                        const harness::Variables& variables, std::string* error)
{
    std::printf("\nTypical hive: %s", options.typical_hive.c_str());
    long long size = file_size(options.typical_hive);
    if (size < 0) {
        std::printf("\n  not measured: no such file\n");
        *error = "typical hive " + options.typical_hive + " missing";
        return false;
    }
    std::printf(" (%.1f KiB), %d rounds\n", size / 1024.0, typical_rounds);
    std::vector<std::string> environment = harness::entries(variables);
    std::vector<Contender> contenders;
    for (const TypicalLocale& locale : typical_locales)
        contenders.push_back(contender(std::string("envpeek, LANG=") + locale.lang,
                                       std::string("envpeek ") + locale.lang, {options.envpeek},
                                       locale_environment(variables, locale.lang)));
    contenders.push_back(
        contender("cat user.reg > /dev/null", "cat", {"cat", scratch.hive}, environment));
    // The least that any command can take here: the process start.
    contenders.push_back(contender("floor: a static program doing nothing", "floor",
                                   {options.floor_start}, environment));
    const Contender& cat = contenders[std::size(typical_locales)];
    const Contender& floor = contenders.back();
    bool checked = copy_file(options.typical_hive, scratch.hive, error);
    for (std::size_t i = 0; checked && i < std::size(typical_locales); ++i)
        checked = check_envpeek_output(contenders[i], scratch, "\"Environment\",\"TEMP\",",
                                       false, error);
    if (!checked || !measure(&contenders, typical_rounds, error)) {
        std::printf("  not measured: %s\n", error->c_str());
        return false;
    }
    print_rows(contenders);
    for (std::size_t i = 0; i < std::size(typical_locales); ++i) {
        print_ratio(contenders[i], cat, typical_goal_vs_cat, false);
        print_ratio(contenders[i], floor, typical_locales[i].goal_vs_floor, false);
    }
    return true;
}

bool bench_large_hive(const Options& options, const Scratch& scratch, const std::vector<std::string>& environment,
                      const LargeHive& large, std::string* error)
{
    std::printf("\nLarge hive of %s: generated, [Environment] last, %d rounds\n", large.name, large.rounds);
    std::vector<Contender> contenders = {
        contender("envpeek", "envpeek", {options.envpeek}, environment),
        contender("wc -l user.reg", "wc -l", {"wc", "-l", scratch.hive}, environment),
        contender("grep -m1 -A3 '^\\[Environment\\]' user.reg", "grep",
                  {"grep", "-m1", "-A3", "^\\[Environment\\]", scratch.hive}, environment),
        // The least that finding a section can take: the file read once, memchr to each '['.
        contender("floor: read() it once, memchr to each '['", "floor",
                  {options.floor_read, scratch.hive}, environment),
    };
    if (!bench::write_large_hive(scratch.hive, large.bytes, error) ||
        !check_envpeek_output(contenders[0], scratch, bench::large_hive_expected_output, true,
                              error) ||
        !measure(&contenders, large.rounds, error)) {
        std::printf("  not measured: %s\n", error->c_str());
        return false;
    }
    std::printf("  size %.1f MiB\n", file_size(scratch.hive) / 1048576.0);
    print_rows(contenders);
    print_ratio(contenders[0], contenders[1], large_goal_vs_wc, false);
    print_ratio(contenders[0], contenders[2], large_goal_vs_grep, true);
    print_ratio(contenders[0], contenders[3], large.goal_vs_floor, false);
    long peak = contenders[0].peak_rss_kib;
    std::printf("  %-44s %6.1f MiB (largest of %d forked runs)  goal <= %.1f MiB: %s\n",
                "envpeek peak resident memory", peak / 1024.0, memory_runs,
                peak_rss_goal_kib / 1024.0, verdict(peak <= peak_rss_goal_kib));
    return true;
}

void report_windows_exe(const Options& options)
{
    const char* from_environment = std::getenv("ENVPEEK_WINDOWS_EXE");
    std::string path =
        from_environment && *from_environment ? from_environment : options.windows_exe;
    long long size = file_size(path);
    std::printf("\nenvpeek.exe: %s: ", path.c_str());
    if (size < 0)
        std::printf("not built\n");
    else
        std::printf("%lld bytes (%.1f KiB)\n", size, size / 1024.0);
}

void print_header(const Options& options)
{
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    std::printf(
        "envpeek bench: wall time per run, median of interleaved rounds (minimum beside it)\n");
    std::printf(
        "envpeek: %s (%s build), locale %s, every command spawned with stdout to /dev/null\n",
        options.envpeek.c_str(),
        options.build_type.empty() ? "unknown" : options.build_type.c_str(),
        locale && *locale ? locale : "unset");
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse_options(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: %s --envpeek PATH --floor-start PATH --floor-read PATH "
                     "[--build-type TYPE] [--typical-hive PATH] [--windows-exe PATH]\n",
                     argv[0]);
        return 2;
    }
    Scratch scratch;
    std::string error;
    // The prefix names its architecture as the example prefix does, in a system.reg beside the
    // hive: the typical hive's.
    std::string system_hive =
        options.typical_hive.substr(0, options.typical_hive.rfind('/') + 1) + "system.reg";
    if (!create_scratch(scratch, &error) || !copy_file(system_hive, scratch.system_hive, &error)) {
        std::fprintf(stderr, "envpeek bench: %s\n", error.c_str());
        return 1;
    }
    harness::Variables variables = child_variables(scratch.prefix);
    std::vector<std::string> environment = harness::entries(variables);

    print_header(options);
    bool typical = bench_typical_hive(options, scratch, variables, &error);
    bool large = true;
    for (const LargeHive& hive : large_hives)
        large = bench_large_hive(options, scratch, environment, hive, &error) && large;
    report_windows_exe(options);
    std::fflush(stdout);
    return typical && large ? 0 : 1;
}
