// The harness's own rules, seen from outside as CTest sees them: how a test program ends when its
// tests pass, skip or fail, how the runner ends a child that outlives its time, and the verdict
// of jobs run in processes side by side.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/harness/launch.h"
#include "tests/harness/options.h"
#include "tests/harness/skip.h"

namespace {

harness::Outcome run(std::vector<std::string> argv, std::vector<std::string> env = {},
                     int timeout_seconds = 60)
{
    harness::Launch l;
    l.argv = std::move(argv);
    l.env = std::move(env);
    l.stdout_kind = harness::Stdout::pipe;
    l.timeout_seconds = timeout_seconds;
    return harness::launch(l);
}

struct Ending {
    const char* tests;  // the probe's tests that run
    int status;
};

// A skip can never stand for a failure: a process with one ends as failed.
TEST(GoogleTestProgram, EndsAsASkipOnlyWhenNothingFailed)
{
    const Ending endings[] = {
        {"Probe.Passes", 0},
        {"Probe.Skips", harness::skip_status},
        {"Probe.Passes:Probe.Skips", harness::skip_status},
        {"Probe.FailsThenSkips", 1},
        {"Probe.Skips:Probe.FailsThenSkips", 1},
        {"Probe.NoSuchTest", 0},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.tests);
        harness::Outcome outcome = run({HARNESS_PROBE, std::string("--gtest_filter=") + e.tests});
        ASSERT_TRUE(outcome.error.empty() && !outcome.timed_out) << harness::describe_end(outcome);
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.status, e.status) << outcome.out;
    }
}

// Under LeakSanitizer, a program of the build takes the build's suppressions without being told
// (cmake/sanitize-leaks.cpp).
TEST(GoogleTestProgram, MaySetLocpath)
{
    harness::Outcome outcome =
        run({HARNESS_PROBE, "--gtest_filter=Probe.LooksUpALocaleUnderLocpath"}, {"LSAN_OPTIONS="});
    EXPECT_TRUE(harness::ended_well(outcome)) << harness::describe_end(outcome) << "\n"
                                              << outcome.out;
}

TEST(SkippedTest, SaysWhyAndEndsAsASkip)
{
    harness::Outcome outcome = run({HARNESS_SKIP, "no such tool here"});
    EXPECT_EQ(outcome.status, harness::skip_status) << harness::describe_end(outcome);
    EXPECT_EQ(outcome.out, "skipped: no such tool here\n");
}

// The verdict of jobs run side by side: a lane that found a difference, or died, must show.
TEST(RunForked, EndsWithTheHighestStatusAndFailedForACopyThatDied)
{
    EXPECT_EQ(harness::run_forked(
                  3, [](std::size_t i) { return i == 1 ? 5 : static_cast<int>(i); }, 9),
              5);
    EXPECT_EQ(harness::run_forked(
                  2, [](std::size_t i) { return i == 0 ? 1 : std::raise(SIGKILL); }, 9),
              9);
    EXPECT_EQ(harness::run_forked(
                  0, [](std::size_t) { return 1; }, 9),
              0);
}

// The one option reader: each argument is taken by the option it names and no other.
TEST(Options, TakeEachArgumentByItsOwnName)
{
    struct Reading {
        std::vector<const char*> args;
        bool read;
        std::string text;
        std::uint64_t number;
        bool first, second;
    };
    const Reading readings[] = {
        {{"--text=a", "--second"}, true, "a", 7, false, true},
        {{"--text=a", "--first", "--number=12"}, true, "a", 12, true, false},
        {{"--text=a", "--text=b"}, true, "b", 7, false, false},
        {{"--number=12"}, false, "", 12, false, false},              // a required one missing
        {{"--text="}, false, "", 7, false, false},                   // or empty
        {{"--text=a", "--number=1x"}, false, "a", 1, false, false},  // not a number
        {{"--text=a", "--number=-1"}, false, "a", 7, false, false},
        {{"--text=a", "--third"}, false, "a", 7, false, false},    // unknown
        {{"--text=a", "--first=1"}, false, "a", 7, false, false},  // a flag takes no value
    };
    for (const Reading& r : readings) {
        std::string text;
        std::uint64_t number = 7;
        bool first = false, second = false;
        harness::Options known("probe");
        known.text("text", text)
            .number("number", number)
            .flag("first", first)
            .flag("second", second);
        std::vector<char*> argv = {const_cast<char*>("probe")};
        for (const char* arg : r.args)
            argv.push_back(const_cast<char*>(arg));
        SCOPED_TRACE(std::string(r.args[0]) +
                     (r.args.size() > 1 ? std::string(" ") + r.args[1] : ""));
        EXPECT_EQ(known.read(static_cast<int>(argv.size()), argv.data()), r.read);
        if (!r.read)
            continue;
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(number, r.number);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(second, r.second);
    }
}

TEST(Launch, KillsAChildThatOutlivesItsTime)
{
    harness::Outcome outcome = run({"sleep", "30"}, {"PATH=/usr/bin:/bin"}, 1);
    EXPECT_TRUE(outcome.timed_out) << harness::describe_end(outcome);
    EXPECT_LT(outcome.seconds, 10) << "waited for the child to end by itself";
}

}  // namespace
