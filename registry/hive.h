// A streaming reader of a Wine prefix's user.reg: it finds a key and the last good definition
// of one of its values while holding nothing but one fixed buffer, whatever the file's size.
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

// All the memory a search uses, whatever the hive's size; one serves any number of searches,
// one at a time. Any size of at least 2 bytes reads the same; the tool's is large enough that
// reading costs about what copying the file does.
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

enum class Status {
    ok,
    not_found,
    not_a_hive,   // the first line is not the format's header
    read_failed,  // an I/O error, or the value read differently the second time
};

// Finds the first section that names `key` or a key below it. The key's components are
// separated by one backslash each, with none empty; an empty key is the root.
Status find_key(const Source& source, const Buffer& buffer, Text key, std::uint64_t* section);

struct Value {
    std::uint32_t type;
    std::uint64_t size;  // in bytes
};

// Finds the last good definition of value `name` (empty: the default value) in the sections of
// `key` from `section` on (as found by find_key), and copies its data into `data` when `data`
// is not null and the data fits in `capacity` bytes. A definition that cannot be parsed
// defines nothing: an earlier one stands.
Status find_value(const Source& source, const Buffer& buffer, std::uint64_t section, Text key, Text name,
                  std::uint8_t* data, std::uint64_t capacity, Value* value);

}  // namespace hive
