// The scans sixteen bytes at a time, compiled for SSE2 (the build gives this file -msse2).
#include <emmintrin.h>

#include "registry/scan_blocks.h"
#include "registry/scan_wide.h"

namespace hive {

namespace {

struct Sse2 {
    using R = __m128i;
    static constexpr std::size_t width = 16;
    static R loadu(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    static R splat(std::uint8_t c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static R equal(R a, R b) { return _mm_cmpeq_epi8(a, b); }
    static R either(R a, R b) { return _mm_or_si128(a, b); }
    static R both(R a, R b) { return _mm_and_si128(a, b); }
    static R minus(R a, R b) { return _mm_sub_epi8(a, b); }
    static R least(R a, R b) { return _mm_min_epu8(a, b); }
    static std::uint16_t mask(R a) { return static_cast<std::uint16_t>(_mm_movemask_epi8(a)); }
};

constexpr ScanFunctions functions = blocks::functions<blocks::Lanes<Sse2>>();

}  // namespace

const ScanFunctions& sse2_scan_functions() { return functions; }

}  // namespace hive
