// What the hive reader reads from and with: a source of bytes, the one buffer that all its
// reading goes through, and UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hive {

// The hive's bytes, read at an offset: the tool's from a file (registry-posix.cpp), the tests'
// and the fuzzer's from memory (memory_source.h), or from a file that fails or changes.
class Source {
public:
    // Reads up to `size` bytes at `offset` into `into`: the count read, 0 at the end, -1 on an
    // error.
    virtual long read(std::uint64_t offset, void* into, std::size_t size) const = 0;

protected:
    ~Source() = default;
};

// All the memory the reading itself uses, whatever the hive's size. Any size of at least 2
// bytes reads the same; the tool's is large enough that reading costs about what copying the
// file does.
struct Buffer {
    std::uint8_t* bytes;
    std::size_t size;
};

constexpr std::size_t tool_buffer_size = 64 * 1024;

// UTF-16 text that need not end in a NUL unit.
struct Text {
    const char16_t* units;
    std::size_t length;
};

// A string that ends in a NUL unit, as Text (none for a null pointer).
constexpr Text text_of(const char16_t* units)
{
    std::size_t length = 0;
    while (units && units[length])
        ++length;
    return Text{units, length};
}

}  // namespace hive
