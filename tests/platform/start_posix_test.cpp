// The POSIX start-up, run as a process around a stand-in entry function (START_PROBE).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/launch.h"

namespace {

// Runs the probe with `arguments` and `environment` and standard output on a pipe; with
// `reader_gone`, the pipe has no reader left by the time the probe writes. The probe meets it
// with SIGPIPE at its default action, whatever this process has it at.
harness::Outcome run_probe(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, bool reader_gone = false,
                           const char* probe = START_PROBE)
{
    harness::Launch l;
    l.argv = {probe};
    l.argv.insert(l.argv.end(), arguments.begin(), arguments.end());
    l.env = environment;
    l.stdout_kind = reader_gone ? harness::Stdout::broken : harness::Stdout::pipe;
    harness::Outcome outcome = harness::launch(l);
    EXPECT_TRUE(outcome.error.empty() && !outcome.timed_out) << harness::describe_end(outcome);
    return outcome;
}

TEST(StartPosix, EntryFunctionGetsUtf16CopiesOfArgumentsAndEnvironment)
{
    harness::Outcome run = run_probe({"plain", "", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80"},
                                     {"PROBE_A=caf\xC3\xA9", "OTHER=1"});
    ASSERT_EQ(run.signal, 0);
    EXPECT_EQ(run.out,
              "argc 5\n"
              "[0070 006C 0061 0069 006E]\n"
              "[]\n"
              "[65E5 672C]\n"
              "[D83D DE00]\n"
              "[0050 0052 004F 0042 0045 005F 0041 003D 0063 0061 0066 00E9]\n");
}

TEST(StartPosix, EachByteOfMalformedUtf8BecomesAReplacementCharacter)
{
    harness::Outcome run = run_probe({"\xFF", "a\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xF0\x8F\xBF\xBF",
                                      "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80z", "\xE6\x97"},
                                     {});
    ASSERT_EQ(run.signal, 0);
    EXPECT_EQ(run.out,
              "argc 10\n"
              "[FFFD]\n"            // never a UTF-8 byte
              "[0061 FFFD]\n"       // cut short at the end
              "[FFFD FFFD]\n"       // overlong
              "[FFFD FFFD FFFD]\n"
              "[FFFD FFFD FFFD FFFD]\n"
              "[FFFD FFFD FFFD]\n"  // a surrogate
              "[FFFD FFFD FFFD FFFD]\n"  // beyond U+10FFFF
              "[FFFD 007A]\n"       // a stray continuation byte
              "[FFFD FFFD]\n");
}

TEST(StartPosix, ExitStatusIsTheEntryFunctionsOwn)
{
    harness::Outcome run = run_probe({}, {});
    ASSERT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.out, "argc 1\n");
}

TEST(StartPosix, ReaderThatHasGoneDoesNotChangeTheExitStatus)
{
    harness::Outcome run = run_probe({"--flood"}, {}, true);
    ASSERT_EQ(run.signal, 0) << harness::describe_end(run);
    EXPECT_EQ(run.status, 7);
}

// The tool's start-up, which copies nothing: an entry function that read the vectors anyway
// would find them empty and ended, not the arguments that it was not handed.
TEST(StartPosix, WithoutTheCopiesTheVectorsAreEmptyAndEnded)
{
    harness::Outcome run = run_probe({"--flood", "plain"}, {"PROBE_A=1"}, false,
                                     START_PROBE_WITHOUT_VECTORS);
    ASSERT_EQ(run.signal, 0) << harness::describe_end(run);
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.out, "argc 0\n");
}

}  // namespace
