// A code point as UTF-16: one unit, or a surrogate pair beyond U+FFFF. Both the start-up's
// copies of the arguments and the hive's strings are written this way.
#pragma once

#include <cstdint>

namespace utf16 {

// Hands the units to `receive`, which returns false when it wants no more; returns what the
// last call returned.
template <class Receiver> bool emit_code_point(std::uint32_t code_point, Receiver& receive)
{
    if (code_point < 0x10000)
        return receive(static_cast<char16_t>(code_point));
    code_point -= 0x10000;
    return receive(static_cast<char16_t>(0xD800 + (code_point >> 10))) &&
           receive(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

}  // namespace utf16
