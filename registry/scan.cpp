// The scans in plain code, the reference that the wide paths must equal, and the choice of path.
#include "registry/scan.h"

#include "registry/scan_blocks.h"
#include "registry/scan_wide.h"

namespace hive {

namespace {

// Eight bytes at a time in a 64-bit word, byte i of the block as byte i % 8 of word i / 8 whatever
// the processor's byte order; a byte's class is its top bit.
struct Plain {
    static constexpr std::size_t words = blocks::block / 8;
    struct V {
        std::uint64_t w[words];
    };

    static constexpr std::uint64_t low_bits = 0x0101010101010101;
    static constexpr std::uint64_t top_bits = 0x8080808080808080;

    template <class Op>
    static V each(V v, V u, Op op)
    {
        for (std::size_t k = 0; k < words; ++k)
            v.w[k] = op(v.w[k], u.w[k]);
        return v;
    }

    static V load(const std::uint8_t* p)
    {
        V v;
        for (std::size_t k = 0; k < words; ++k) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < 8; ++i)
                word |= std::uint64_t{p[8 * k + i]} << 8 * i;
            v.w[k] = word;
        }
        return v;
    }

    // The top bit of each byte that is zero.
    static std::uint64_t zero_bytes(std::uint64_t x) { return ~(((x & ~top_bits) + ~top_bits) | x | ~top_bits); }

    // The top bit of each byte from `low` to `high`, for bounds below 0x80.
    static std::uint64_t bytes_within(std::uint64_t x, std::uint8_t low, std::uint8_t high)
    {
        std::uint64_t seven = x & ~top_bits;
        std::uint64_t at_least_low = seven + (0x80 - low) * low_bits;
        std::uint64_t above_high = seven + (0x7F - high) * low_bits;
        return at_least_low & ~above_high & ~x & top_bits;
    }

    static V equal(V v, V u)
    {
        return each(v, u, [](std::uint64_t a, std::uint64_t b) { return zero_bytes(a ^ b); });
    }

    static V equal(V v, std::uint8_t c)
    {
        for (std::uint64_t& word : v.w)
            word = zero_bytes(word ^ c * low_bits);
        return v;
    }

    static V hex(V v)
    {
        for (std::uint64_t& word : v.w)
            word = bytes_within(word, '0', '9') | bytes_within(word | 0x20 * low_bits, 'a', 'f');
        return v;
    }

    static V either(V v, V u)
    {
        return each(v, u, [](std::uint64_t a, std::uint64_t b) { return a | b; });
    }

    static V both(V v, V u)
    {
        return each(v, u, [](std::uint64_t a, std::uint64_t b) { return a & b; });
    }

    // Gathers the top bits: the multiplication moves byte i's to bit 56 + i, without carries.
    static std::uint64_t mask(V v)
    {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < words; ++k)
            bits |= ((v.w[k] & top_bits) >> 7) * 0x0102040810204080 >> 56 << 8 * k;
        return bits;
    }
};

constexpr ScanFunctions plain_functions = blocks::functions<Plain>();

const ScanFunctions* functions_of(ScanPath path)
{
    return path == ScanPath::plain ? &plain_functions : wide_scan_functions(path);
}

}  // namespace

ScanPath best_scan_path()
{
    if (functions_of(ScanPath::avx2))
        return ScanPath::avx2;
    return functions_of(ScanPath::sse2) ? ScanPath::sse2 : ScanPath::plain;
}

const ScanFunctions* chosen_scan = nullptr;

bool use_scan_path(ScanPath path)
{
    const ScanFunctions* functions = functions_of(path);
    if (functions)
        chosen_scan = functions;
    return functions != nullptr;
}

}  // namespace hive
