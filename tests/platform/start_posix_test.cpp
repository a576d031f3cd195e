// The POSIX start-up, run as a process around a stand-in entry function (START_PROBE).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct ProbeRun {
    int status = -1;
    std::string output;
};

// Runs the probe with `arguments` and `environment` and standard output on a pipe, with
// SIGPIPE at its default action whatever this process has it at. With `reader_gone`, the pipe
// has no reader left by the time the probe writes much.
ProbeRun run_probe(std::vector<std::string> arguments, std::vector<std::string> environment,
              bool reader_gone = false)
{
    ProbeRun run;
    arguments.insert(arguments.begin(), START_PROBE);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child;
    int spawned = posix_spawn(&child, START_PROBE, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        ADD_FAILURE() << "cannot run " << START_PROBE;
        return run;
    }
    if (reader_gone) {
        close(pipe_ends[0]);
    } else {
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, static_cast<std::size_t>(got));
        close(pipe_ends[0]);
    }
    waitpid(child, &run.status, 0);
    return run;
}

TEST(StartPosix, EntryFunctionGetsUtf16CopiesOfArgumentsAndEnvironment)
{
    ProbeRun run = run_probe({"plain", "", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80"},
                        {"PROBE_A=caf\xC3\xA9", "OTHER=1"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(run.output,
              "argc 5\n"
              "[0070 006C 0061 0069 006E]\n"
              "[]\n"
              "[65E5 672C]\n"
              "[D83D DE00]\n"
              "[0050 0052 004F 0042 0045 005F 0041 003D 0063 0061 0066 00E9]\n");
}

TEST(StartPosix, EachByteOfMalformedUtf8BecomesAReplacementCharacter)
{
    ProbeRun run = run_probe({"\xFF", "a\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xF0\x8F\xBF\xBF",
                              "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80z", "\xE6\x97"},
                             {});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(run.output,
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
    ProbeRun run = run_probe({}, {});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 7);
    EXPECT_EQ(run.output, "argc 1\n");
}

TEST(StartPosix, ReaderThatHasGoneDoesNotChangeTheExitStatus)
{
    ProbeRun run = run_probe({"--flood"}, {}, true);
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 7);
}

}  // namespace
