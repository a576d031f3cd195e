// x86: SSE2 (not every 32-bit x86 processor has it) and AVX2, each where the processor has it
// and the system keeps its registers. The C library has asked the processor already, at its own
// start; libgcc's __builtin_cpu_supports would ask again, in a constructor that runs at every
// start of the tool and costs more than reading a typical hive.
// glibc's header is written in C, whose boolean type C++ compilers other than g++ do not know.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool

#include "registry/scan_wide.h"

namespace hive {

const ScanFunctions* wide_scan_functions(ScanPath path)
{
    switch (path) {
    case ScanPath::plain:
        break;
    case ScanPath::sse2:
        return CPU_FEATURE_ACTIVE(SSE2) ? &sse2_scan_functions() : nullptr;
    case ScanPath::avx2:
        return CPU_FEATURE_ACTIVE(AVX2) ? &avx2_scan_functions() : nullptr;
    }
    return nullptr;
}

}  // namespace hive
