// How a test says that it cannot run here: its process ends with this status and says why.
// CTest reports that as a skip (SKIP_RETURN_CODE, which tests/harness/CMakeLists.txt sets on
// every test), and no other outcome ends with it.
#pragma once

namespace harness {

inline constexpr int skip_status = HARNESS_SKIP_STATUS;

}  // namespace harness
