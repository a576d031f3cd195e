// What the build gives of the wide scan paths: for x86 (scan-x86.cpp), SSE2 and AVX2 where the
// processor has them; elsewhere (scan-portable.cpp) none.
#pragma once

#include "registry/scan.h"

namespace hive {

// The functions of `path`, or null where this build or this processor lacks it; never asked
// for ScanPath::plain.
const ScanFunctions* wide_scan_functions(ScanPath path);

// Each compiled for its own instructions, and called only where the processor has them.
const ScanFunctions& sse2_scan_functions();
const ScanFunctions& avx2_scan_functions();

}  // namespace hive
