// x86: SSE2 (not every 32-bit x86 processor has it) and AVX2, each where the processor has it.
#include "registry/scan_wide.h"

namespace hive {

const ScanFunctions* wide_scan_functions(ScanPath path)
{
    __builtin_cpu_init();
    switch (path) {
    case ScanPath::plain:
        break;
    case ScanPath::sse2:
        return __builtin_cpu_supports("sse2") ? &sse2_scan_functions() : nullptr;
    case ScanPath::avx2:
        return __builtin_cpu_supports("avx2") ? &avx2_scan_functions() : nullptr;
    }
    return nullptr;
}

}  // namespace hive
