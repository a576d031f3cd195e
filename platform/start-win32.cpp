// The Windows start-up, in place of the toolchain's: the system msvcrt.dll makes the wide
// argument and environment vectors, wmain runs, and exit() ends the process with its status.
// The toolchain's start-up brings what this tool never uses (static constructors, thread-local
// storage, pseudo-relocation, an exception filter) and the imports for it. Nothing here may
// need a static constructor: no start-up code runs them.
#include <cstdlib>

#include "platform/start.h"

namespace {

// What the Windows runtime's start-up ends with when it has no room for the vectors.
constexpr int no_room_status = 255;

// msvcrt.dll's own, declared by no installed header. newmode 0: a failed malloc returns null.
struct StartupInfo {
    int newmode;
};

}  // namespace

extern "C" int __cdecl __wgetmainargs(int* argc, char16_t*** argv, char16_t*** envp,
                                      int expand_wildcards, StartupInfo* info);

// The loader calls it with the stack aligned to 4 bytes; GCC's code may count on 16.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void envpeek_start()
{
    int argc = 0;
    char16_t** argv = nullptr;
    char16_t** envp = nullptr;
    StartupInfo info = {0};
    // Its result is void in some msvcrt.dll versions: the vectors left null tell a failure.
    __wgetmainargs(&argc, &argv, &envp, 0, &info);
    if (argv == nullptr || envp == nullptr)
        exit(no_room_status);
    // exit() runs the runtime's exit sequence, which writes out what stdout still holds.
    exit(wmain(argc, argv, envp));
}
