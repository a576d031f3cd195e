// How a test says that it cannot run here: its process ends with this status and says why.
// CTest reports that as a skip (SKIP_RETURN_CODE, which tests/harness/CMakeLists.txt sets on
// every test), and no other outcome ends with it. The status is named once, in the top
// CMakeLists.txt, which passes it on as HARNESS_SKIP_STATUS.
#pragma once

#include <cstdio>
#include <string>

namespace harness {

inline constexpr int skip_status = HARNESS_SKIP_STATUS;

// Says why on standard output and gives the status to end with.
inline int skip_because(const std::string& reason)
{
    std::printf("skipped: %s\n", reason.c_str());
    std::fflush(stdout);
    return skip_status;
}

}  // namespace harness
