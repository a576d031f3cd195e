// The harness's own rules, seen from outside as CTest sees them: how a test program ends when its
// tests pass, skip or fail, how the runner ends a child that outlives its time, and the verdict
// of jobs run in processes side by side.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/harness/launch.h"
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

// Under LeakSanitizer, the test process takes the harness's suppressions without being told.
TEST(GoogleTestProgram, MaySetLocpath)
{
    harness::Outcome outcome =
        run({HARNESS_PROBE, "--gtest_filter=Probe.LooksUpALocaleUnderLocpath"}, {"LSAN_OPTIONS="});
    EXPECT_TRUE(harness::ended_well(outcome)) << harness::describe_end(outcome) << "\n" << outcome.out;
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
    EXPECT_EQ(harness::run_forked(3, [](std::size_t i) { return i == 1 ? 5 : static_cast<int>(i); }, 9), 5);
    EXPECT_EQ(harness::run_forked(2, [](std::size_t i) { return i == 0 ? 1 : std::raise(SIGKILL); }, 9), 9);
    EXPECT_EQ(harness::run_forked(0, [](std::size_t) { return 1; }, 9), 0);
}

TEST(Launch, KillsAChildThatOutlivesItsTime)
{
    harness::Outcome outcome = run({"sleep", "30"}, {"PATH=/usr/bin:/bin"}, 1);
    EXPECT_TRUE(outcome.timed_out) << harness::describe_end(outcome);
    EXPECT_LT(outcome.seconds, 10) << "waited for the child to end by itself";
}

}  // namespace
