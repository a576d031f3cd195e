// Runs every case of the table against one build of the tool, one test per case named after it:
// the native binary over a prefix made for each case, or envpeek.exe under Wine in a prefix
// that wineboot made, with each case's hive installed as its user.reg.
//
// The cases whose prefix belongs to another user need root, and run apart (--as-root), so that
// where they cannot run, their skip leaves the verdict of the others alone. The Wine leg runs in
// lanes, each a process with a prefix of its own (--lane=K of --lanes=N takes the cases K, K + N,
// ... of those it runs); the cases that the table keeps from Wine are a run of their own
// (--wine-skipped), which lists them with the table's reasons and ends as a skip.
//
//   run_cases --leg=native --tool=PATH --table=PATH --root=REPOSITORY [--as-root]
//   run_cases --leg=wine --tool=envpeek.exe --wine=PATH --wineboot=PATH --wineserver=PATH
//             --table=PATH --root=REPOSITORY [--lane=K --lanes=N | --wine-skipped]
#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/cases/case_table.h"
#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/gtest.h"
#include "tests/harness/launch.h"
#include "tests/harness/options.h"
#include "tests/harness/skip.h"
#include "tests/harness/tool_text.h"
#include "tests/harness/wine_leg.h"

using namespace cases;
using namespace harness;

namespace {

constexpr int native_timeout_seconds = 60;
// The architecture of the Wine leg's prefix, which the native prefixes' system.reg names too.
constexpr WineArch wine_leg_arch = WineArch::win32;
// Owner of a foreign prefix: nobody.
constexpr uid_t foreign_uid = 65534;

struct RunOptions {
    std::string leg, tool, table, root;
    WineTools wine;
    bool as_root = false;
    bool wine_skipped = false;
    std::uint64_t lane = 0, lanes = 1;
};

RunOptions options;
std::vector<Case> table;

bool is_wine_leg()
{
    return options.leg == "wine";
}

Variables with_case_env(Variables vars, const Case& c)
{
    for (const auto& v : c.env)
        set_variable(vars, v.first, v.second);
    return vars;
}

void expect_outcome(const Case& c, const Expected& expected, const Outcome& outcome)
{
    ASSERT_TRUE(outcome.error.empty()) << describe_end(outcome);
    ASSERT_FALSE(outcome.timed_out) << "the tool did not end (" << describe_end(outcome) << ")";
    EXPECT_EQ(outcome.signal, 0) << describe_end(outcome);
    EXPECT_EQ(outcome.status, expected.status) << describe_end(outcome);
    if (stdout_is_captured(c.stdout_kind)) {
        EXPECT_TRUE(outcome.out == expected.out)
            << "standard output: " << describe_difference(expected.out, outcome.out);
    }
}

// ---------------------------------------------------------------------------------------------
// The hive.

bool hive_bytes(const Case& c, std::string& bytes)
{
    if (c.hive_file.empty()) {
        bytes = c.hive;
        return true;
    }
    return read_file(options.root + "/" + c.hive_file, bytes);
}

bool install_hive(const Case& c, const std::string& prefix)
{
    std::string bytes;
    return hive_bytes(c, bytes) && write_file(prefix + "/user.reg", bytes);
}

// What the Wine leg's prefix says of itself in system.reg, which the native build reads for the
// prefix's architecture.
bool install_system_hive(const std::string& prefix)
{
    return write_file(prefix + "/system.reg", system_reg(arch_name(wine_leg_arch)));
}

// A native prefix as wineboot leaves it, with the case's hive.
bool make_prefix_dir(const Case& c, const std::string& prefix)
{
    return mkdir(prefix.c_str(), 0755) == 0 && install_system_hive(prefix) &&
           install_hive(c, prefix);
}

// ---------------------------------------------------------------------------------------------
// The native leg: a directory per case, with home/ and the prefix the case asks for.

class Sandbox {
public:
    Sandbox() : dir_("case") { }
    ~Sandbox()
    {
        if (fifo_ >= 0)
            close(fifo_);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& dir() const { return dir_.path(); }
    std::string path(const char* name) const { return dir_.path(name); }

    // A FIFO that holds a good hive and never ends while the tool runs: a tool that read it,
    // or waited for its end, would show it.
    bool make_fed_fifo(const std::string& path, const std::string& bytes)
    {
        if (mkfifo(path.c_str(), 0644) != 0)
            return false;
        fifo_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fifo_ >= 0 &&
               write(fifo_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

private:
    TempDir dir_;
    int fifo_ = -1;
};

// Makes the prefix that the case asks for and points the environment at it.
bool make_native_prefix(const Case& c, Sandbox& box, Variables& vars)
{
    std::string bytes;
    std::string prefix = box.path("prefix");
    std::string home = box.path("home");
    set_variable(vars, "PATH", plain_path);
    set_variable(vars, "HOME", home);
    set_variable(vars, "WINEPREFIX", prefix);
    if (mkdir(home.c_str(), 0755) != 0)
        return false;
    switch (c.prefix) {
    case Prefix::wineprefix:
        return make_prefix_dir(c, prefix);
    case Prefix::home:
        unset_variable(vars, "WINEPREFIX");
        return make_prefix_dir(c, home + "/.wine");
    case Prefix::missing:
        set_variable(vars, "WINEPREFIX", box.path("missing"));
        return true;
    case Prefix::relative:
        // The tool runs from the sandbox, where the relative name would find a good hive.
        set_variable(vars, "WINEPREFIX", "prefix");
        return make_prefix_dir(c, prefix);
    case Prefix::foreign:
        return make_prefix_dir(c, prefix) &&
               chown((prefix + "/user.reg").c_str(), foreign_uid, foreign_uid) == 0 &&
               chown(prefix.c_str(), foreign_uid, foreign_uid) == 0;
    case Prefix::no_hive:
        return mkdir(prefix.c_str(), 0755) == 0;
    case Prefix::hive_fifo:
        return mkdir(prefix.c_str(), 0755) == 0 && hive_bytes(c, bytes) &&
               box.make_fed_fifo(prefix + "/user.reg", bytes);
    case Prefix::hive_dir:
        return mkdir(prefix.c_str(), 0755) == 0 && mkdir((prefix + "/user.reg").c_str(), 0755) == 0;
    case Prefix::hive_device:
        return mkdir(prefix.c_str(), 0755) == 0 &&
               symlink("/dev/zero", (prefix + "/user.reg").c_str()) == 0;
    }
    return false;
}

// A prefix of another user needs root, to give it to nobody.
bool needs_root(const Case& c)
{
    return c.prefix == Prefix::foreign;
}

void run_native(const Case& c)
{
    if (needs_root(c) && geteuid() != 0)
        GTEST_SKIP() << "a prefix of another user needs root, to give it to nobody";
    Sandbox box;
    ASSERT_FALSE(box.dir().empty()) << "cannot make a temporary directory";
    Variables vars;
    ASSERT_TRUE(make_native_prefix(c, box, vars)) << "cannot make the prefix in " << box.dir();

    Launch l;
    l.argv.push_back(options.tool);
    l.argv.insert(l.argv.end(), c.args.begin(), c.args.end());
    l.env = entries(with_case_env(vars, c));
    l.cwd = box.dir();
    l.stdout_kind = c.stdout_kind;
    l.stdout_path = box.path("stdout");
    l.stderr_path = box.path("stderr");
    l.timeout_seconds = native_timeout_seconds;
    Outcome outcome = launch(l);
    expect_outcome(c, c.native, outcome);

    std::string err;
    read_file(l.stderr_path, err);
    EXPECT_TRUE(err.empty()) << "the tool wrote to standard error:\n" << hex_dump(err, 0, 256);
}

// ---------------------------------------------------------------------------------------------
// The Wine leg: one prefix for the whole run.

class WineLeg : public ::testing::Environment {
public:
    void SetUp() override
    {
        prefix_.emplace(options.wine, wine_leg_arch, "cases");
        std::string error = prefix_->boot();
        ASSERT_TRUE(error.empty()) << error;
    }

    void TearDown() override { prefix_.reset(); }

    const WinePrefix& prefix() const { return *prefix_; }

private:
    std::optional<WinePrefix> prefix_;
};

WineLeg* wine_leg = nullptr;

void run_wine(const Case& c)
{
    const WinePrefix& wine = wine_leg->prefix();
    std::string user_reg = wine.prefix() + "/user.reg";
    if (c.prefix == Prefix::no_hive) {
        wine.stop_server();
        std::remove(user_reg.c_str());
    } else {
        std::string bytes;
        ASSERT_TRUE(hive_bytes(c, bytes) && wine.install_user_hive(bytes))
            << "cannot install the hive in " << user_reg;
    }

    std::vector<std::string> argv = {options.tool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Launch l = wine.program(argv);
    l.env = entries(with_case_env(wine.env(), c));
    l.stdout_kind = c.stdout_kind;
    Outcome outcome = launch(l);
    if (!c.wine_why.empty())
        std::printf("Wine's outcome differs from the native one: %s\n", c.wine_why.c_str());
    expect_outcome(c, c.wine, outcome);
}

// ---------------------------------------------------------------------------------------------

bool installed(const std::string& locale_name)
{
    locale_t l = newlocale(LC_ALL_MASK, locale_name.c_str(), nullptr);
    if (l)
        freelocale(l);
    return l != nullptr;
}

// Both builds take the user's locale only from one that the C library can set: a case whose
// locale is missing here would quietly run in en-US and fail for a reason that its diff does not
// show, and one that uses a name for being unknown shows nothing where it is installed.
void expect_locales_as_declared(const Case& c)
{
    for (const auto& v : c.env) {
        bool is_locale_var = v.first == "LANG" || v.first.compare(0, 3, "LC_") == 0;
        if (!is_locale_var || v.second.empty())
            continue;
        bool declared =
            std::find(c.uninstalled.begin(), c.uninstalled.end(), v.second) != c.uninstalled.end();
        if (declared)
            ASSERT_FALSE(installed(v.second)) << "the locale " << v.second << " is installed here";
        else
            ASSERT_TRUE(installed(v.second))
                << "the case needs the locale " << v.second << " installed (locale-gen)";
    }
}

class Table : public ::testing::TestWithParam<std::size_t> { };

TEST_P(Table, Case)
{
    const Case& c = table[GetParam()];
    RecordProperty("table_line", c.line);
    expect_locales_as_declared(c);
    if (HasFatalFailure())
        return;
    if (is_wine_leg())
        run_wine(c);
    else
        run_native(c);
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info)
{
    return table[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Table, ::testing::Range<std::size_t>(0, table.size()), case_name);

// The cases of this run: those of its lane, and on its side of --as-root.
std::vector<Case> cases_of_this_run(std::vector<Case> all)
{
    std::vector<Case> taken;
    std::uint64_t index = 0;
    for (Case& c : all) {
        if (is_wine_leg() ? c.wine_skip.empty() && index++ % options.lanes == options.lane
                          : needs_root(c) == options.as_root)
            taken.push_back(std::move(c));
    }
    return taken;
}

// The cases that the table keeps from Wine, with its reasons: a skip, where there are any.
int list_wine_skipped(const std::vector<Case>& all)
{
    std::string reasons;
    for (const Case& c : all)
        if (!c.wine_skip.empty())
            reasons += "\n  " + c.name + " (line " + std::to_string(c.line) + "): " + c.wine_skip;
    return reasons.empty() ? 0 : skip_because("the table keeps these cases from Wine:" + reasons);
}

bool read_options(int argc, char** argv)
{
    Options known("run_cases");
    known.text("leg", options.leg)
        .path("tool", options.tool)
        .path("table", options.table)
        .path("root", options.root);
    known.flag("as-root", options.as_root).flag("wine-skipped", options.wine_skipped);
    known.number("lane", options.lane).number("lanes", options.lanes);
    wine_options(known, options.wine, false);
    // GoogleTest reads its own flags.
    if (!known.read(argc, argv, true))
        return false;
    const WineTools& w = options.wine;
    bool wine_tools = !w.wine.empty() && !w.wineboot.empty() && !w.wineserver.empty();
    return (options.leg == "native" || (is_wine_leg() && wine_tools)) &&
           options.lane < options.lanes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!read_options(argc, argv))
        return 2;
    if (access(options.tool.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "run_cases: %s: no such tool\n", options.tool.c_str());
        return 2;
    }
    std::string error;
    std::vector<Case> all;
    if (!load_table(options.table, all, error)) {
        std::fprintf(stderr, "run_cases: %s\n", error.c_str());
        return 2;
    }
    if (options.wine_skipped)
        return list_wine_skipped(all);
    table = cases_of_this_run(std::move(all));
    // A case with a broken pipe must not end the runner.
    signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    if (is_wine_leg())
        wine_leg = static_cast<WineLeg*>(::testing::AddGlobalTestEnvironment(new WineLeg));
    return run_tests();
}
