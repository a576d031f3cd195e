// LeakSanitizer's options for the test processes and for the children that they run, in a build
// under the sanitizer; empty in any other. glibc's newlocale keeps a copy of LOCPATH that it
// never frees, which LeakSanitizer reports as a leak (and fails the process, losing its
// output): lsan.supp suppresses that one, so that a test may set LOCPATH.
#pragma once

namespace harness {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr char leak_options[] = "suppressions=" HARNESS_LSAN_SUPPRESSIONS ":print_suppressions=0";
#else
inline constexpr char leak_options[] = "";
#endif

}  // namespace harness
