// The scans in plain code, the reference that the wide paths must equal, and the choice of path.
#include "registry/scan.h"

#include "registry/scan_blocks.h"
#include "registry/scan_wide.h"

namespace hive {

namespace {

struct Plain {
    struct V {
        std::uint8_t b[blocks::block];
    };

    static V load(const std::uint8_t* p)
    {
        V v;
        std::memcpy(v.b, p, sizeof v.b);
        return v;
    }

    template <class Test>
    static V each(V v, Test test)
    {
        for (std::uint8_t& b : v.b)
            b = test(b) ? 0xFF : 0;
        return v;
    }

    static V equal(V v, std::uint8_t c)
    {
        return each(v, [c](std::uint8_t b) { return b == c; });
    }

    static V equal(V v, V w)
    {
        for (std::size_t i = 0; i < blocks::block; ++i)
            v.b[i] = v.b[i] == w.b[i] ? 0xFF : 0;
        return v;
    }

    static V within(V v, std::uint8_t low, std::uint8_t high)
    {
        return each(v, [low, high](std::uint8_t b) { return b >= low && b <= high; });
    }

    static V hex(V v) { return each(v, is_hex_digit_byte); }

    static V either(V v, V w)
    {
        for (std::size_t i = 0; i < blocks::block; ++i)
            v.b[i] |= w.b[i];
        return v;
    }

    static V both(V v, V w)
    {
        for (std::size_t i = 0; i < blocks::block; ++i)
            v.b[i] &= w.b[i];
        return v;
    }

    static std::uint64_t mask(V v)
    {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < blocks::block; ++i)
            bits |= static_cast<std::uint64_t>(v.b[i] >> 7) << i;
        return bits;
    }
};

constexpr ScanFunctions plain_functions = blocks::functions<Plain>();

const ScanFunctions* chosen = nullptr;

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

bool use_scan_path(ScanPath path)
{
    const ScanFunctions* functions = functions_of(path);
    if (functions)
        chosen = functions;
    return functions != nullptr;
}

const ScanFunctions& scan_functions()
{
    if (!chosen)
        use_scan_path(best_scan_path());
    return *chosen;
}

}  // namespace hive
