// Case folding of key and value names, as Wine's registry compares them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hive {

// Key and value names compare as Wine's registry compares them: unit by unit, each unit folded
// to one representative of its case pair. Beyond ASCII the pairs are ranges: first..last, every
// `step`th unit, fold onto folded, folded + step, ...
struct FoldRange {
    char16_t first;
    char16_t last;
    char16_t folded;
    std::uint8_t step;
};

// In order of `first`.
extern const FoldRange fold_ranges[];
extern const std::size_t fold_range_count;

char16_t fold_beyond_ascii(char16_t unit);

// One representative of the unit's case pair; ASCII, the common case, without the table.
inline char16_t fold(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    return fold_beyond_ascii(unit);
}

}  // namespace hive
