// Wine's limits on what its registry holds, in UTF-16 units, as its server applies them: the
// hive reader and the registry calls meet each where Wine does.
#pragma once

#include <cstddef>

namespace wine {

// A key name, one component of a path: a longer one is refused (MAX_NAME_LEN).
inline constexpr std::size_t key_name_limit = 256;
// A value name: a longer one is dropped (MAX_VALUE_LEN).
inline constexpr std::size_t value_name_limit = 16383;
// A sub-key path given to the registry calls, which carry it in a counted string of 16-bit size.
inline constexpr std::size_t key_path_limit = 32767;
// How deep name lookups nest, one level for each symbolic link followed within another's
// target: beyond it the lookup fails with an invalid parameter (lookup_named_object).
inline constexpr int lookup_nesting_limit = 32;

// How wide the server's unsigned long is: its strtoul reads the numbers of "dword:", "hex(N)" and
// hex list items, and stops at 2^32 - 1 in a 32-bit server where a 64-bit one goes on to
// 2^64 - 1. A 64-bit Wine runs a 64-bit server; a Wine with only its 32-bit half, or on a 32-bit
// machine, a 32-bit one.
enum class ServerWidth : unsigned char { bits32, bits64 };

// The server that loads a hive, as far as a reading needs it: its width, given, or found the first
// time it is asked. Only a number past 32 bits, and a prefix whose system.reg names no
// architecture, tell the two widths apart, so a run that meets neither never looks for the server.
class Server {
public:
    // Set before a reading: without initializers, one in static storage costs no start-up code.
    Server() = default;
    constexpr Server(ServerWidth width) : width_(width), find_width_(nullptr) {}
    explicit constexpr Server(ServerWidth (*find_width)()) : width_(ServerWidth::bits64), find_width_(find_width) {}

    ServerWidth width() const
    {
        if (find_width_) {
            width_ = find_width_();
            find_width_ = nullptr;
        }
        return width_;
    }

private:
    mutable ServerWidth width_;
    mutable ServerWidth (*find_width_)();
};

}  // namespace wine
