// The scans thirty-two bytes at a time, compiled for AVX2 (the build gives this file -mavx2).
#include <immintrin.h>

#include "registry/scan_blocks.h"
#include "registry/scan_wide.h"

namespace hive {

namespace {

struct Avx2 {
    using R = __m256i;
    static constexpr std::size_t width = 32;
    // Unaligned, since scans load from any byte offset.
    static R loadu(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    static R splat(std::uint8_t c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static R equal(R a, R b) { return _mm256_cmpeq_epi8(a, b); }
    static R either(R a, R b) { return _mm256_or_si256(a, b); }
    static R both(R a, R b) { return _mm256_and_si256(a, b); }
    static R minus(R a, R b) { return _mm256_sub_epi8(a, b); }
    // Lets Lanes::within test a range unsigned: '/' minus '0' wraps to 255, and least(255, 9) is
    // 9, not 255, so '/' is no digit.
    static R least(R a, R b) { return _mm256_min_epu8(a, b); }
    // Unsigned, because byte 31's bit makes the int negative, and widening that would set bits 32
    // to 63.
    static std::uint32_t mask(R a) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(a)); }
};

constexpr ScanFunctions functions = blocks::functions<blocks::Lanes<Avx2>>();

}  // namespace

// Needs AVX2 active, which wide_scan_functions checks first.
const ScanFunctions& avx2_scan_functions() { return functions; }

}  // namespace hive
