// Case folding of key and value names, as Wine's registry compares them.
#pragma once

namespace hive {

char16_t fold_beyond_ascii(char16_t unit);

// One representative of the unit's case pair; ASCII, the common case, without the table.
inline char16_t fold(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    return fold_beyond_ascii(unit);
}

}  // namespace hive
