// A stand-in for the tool's entry function behind the POSIX start-up: prints what it is handed,
// each string as its UTF-16 units in hexadecimal, and returns a status of its own.
#include <cstdio>
#include <cstring>

#include "platform/start.h"

namespace {

constexpr int probe_status = 7;

void print_units(const char16_t* text)
{
    std::printf("[");
    for (const char16_t* unit = text; *unit != u'\0'; ++unit)
        std::printf(unit == text ? "%04X" : " %04X", static_cast<unsigned>(*unit));
    std::printf("]\n");
}

bool starts_with(const char16_t* text, const char16_t* prefix)
{
    for (; *prefix != u'\0'; ++prefix, ++text) {
        if (*text != *prefix)
            return false;
    }
    return true;
}

// Far more than a pipe holds, so that the writer meets a reader that has gone.
void flood_stdout()
{
    static char block[64 * 1024];
    std::memset(block, 'x', sizeof block);
    for (int i = 0; i < 32; ++i) {
        std::fwrite(block, 1, sizeof block, stdout);
        std::fflush(stdout);
    }
}

}  // namespace

extern "C" int wmain(int argc, char16_t* argv[], char16_t* envp[])
{
    if (argc > 1 && starts_with(argv[1], u"--flood")) {
        flood_stdout();
        return probe_status;
    }
    std::printf("argc %d%s\n", argc, argv[argc] == nullptr ? "" : ", vector not ended");
    for (int i = 1; i < argc; ++i)
        print_units(argv[i]);
    for (char16_t** variable = envp; *variable != nullptr; ++variable) {
        if (starts_with(*variable, u"PROBE_"))
            print_units(*variable);
    }
    return probe_status;
}
