// A streaming reader of a Wine prefix's user.reg: it finds a key and the last good definition
// of one of its values while holding nothing but one fixed buffer, whatever the file's size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hive {

// The hive's bytes, read at an offset: a file for the tool, memory for tests and the fuzzer.
class Source {
public:
    static Source file(int fd);
    static Source memory(const void* bytes, std::size_t size);

    // Reads up to `size` bytes at `offset`: the count read, 0 at the end, -1 on an error.
    long read(std::uint64_t offset, void* into, std::size_t size) const;

private:
    int fd_ = -1;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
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
    read_failed,  // an I/O error, or the file changed between the two reads of a value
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
