// Stands in for a test that this build cannot run: says why, and ends as a skip.
//
//   harness_skip REASON
#include <cstdio>

#include "tests/harness/skip.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: harness_skip REASON\n");
        return 2;
    }
    return harness::skip_because(argv[1]);
}
