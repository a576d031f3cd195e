// Runs one Windows program under Wine in a win32 prefix of its own, and ends as the program
// ended (1 where the prefix could not be made, or the program did not end by itself).
//
//   harness_wine_run --wine=PATH --wineboot=PATH --wineserver=PATH --program=PATH
#include <cstdio>
#include <string>

#include "tests/harness/launch.h"
#include "tests/harness/options.h"
#include "tests/harness/wine_leg.h"

int main(int argc, char** argv)
{
    harness::WineTools tools;
    std::string program;
    harness::Options known("harness_wine_run");
    harness::wine_options(known, tools).path("program", program);
    if (!known.read(argc, argv))
        return 2;
    harness::WinePrefix wine(tools, harness::WineArch::win32, "wine-run");
    std::string error = wine.boot();
    if (!error.empty()) {
        std::fprintf(stderr, "harness_wine_run: %s\n", error.c_str());
        return 1;
    }
    harness::Launch l = wine.program({program});
    l.stdout_kind = harness::Stdout::pipe;
    l.stderr_path.clear();
    harness::Outcome outcome = harness::launch(l);
    std::fputs(outcome.out.c_str(), stdout);
    if (outcome.error.empty() && !outcome.timed_out && outcome.signal == 0)
        return outcome.status;
    std::fprintf(stderr, "harness_wine_run: %s: %s\n", program.c_str(),
                 harness::describe_end(outcome).c_str());
    return 1;
}
