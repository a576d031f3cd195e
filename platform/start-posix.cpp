// The POSIX start-up: hands wmain its vectors (platform/start-vectors-posix.h), as the Windows C
// runtime does.
#include <csignal>

#include "platform/start-vectors-posix.h"
#include "platform/start.h"

namespace {

// What the Windows runtime's start-up ends with when it has no room for the vectors.
constexpr int no_room_status = 255;

// They live as long as the process, as the runtime's own do: held here, they stay reachable to
// the end, whichever way the process ends.
WideVectors wide_vectors;

}  // namespace

int main(int argc, char** argv, char** envp)
{
    // A reader that has gone away must not end the process by a signal: the write fails
    // unnoticed and the exit status stays the tool's own.
    std::signal(SIGPIPE, SIG_IGN);
    if (!make_wide_vectors(argc, argv, envp, &wide_vectors))
        return no_room_status;
    // Returning from main runs exit(), whose exit sequence writes out what stdout still holds.
    return wmain(wide_vectors.argc, wide_vectors.argv, wide_vectors.envp);
}
