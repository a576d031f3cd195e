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

// The architecture that a prefix's hives name in their "#arch=" lines.
enum class Arch : std::uint8_t { unknown, win32, win64 };

// The architecture that the prefix's system.reg names (the first "#arch=" before its first
// section), which Wine makes the prefix's: unknown where it names none, or not one of the two.
Arch find_arch(const Source& source, const Buffer& buffer);

// Where a search of a key's values starts: its first section line (after the header, for the
// root), and the architecture as the lines before it left it.
struct Section {
    std::uint64_t offset;
    Arch arch;
};

// Finds the first section that names `key` or a key below it. The key's components are
// separated by one backslash each, with none empty; an empty key is the root. `arch` is the
// prefix's (unknown: the hive's first "#arch=" names it): Wine stops loading the hive at an
// "#arch=" outside any section that names another.
Status find_key(const Source& source, const Buffer& buffer, Text key, Arch arch, Section* section);

struct Value {
    std::uint32_t type;
    std::uint64_t size;  // in bytes
};

// Finds the last good definition of value `name` (empty: the default value) in the sections of
// `key` from `section` on (as found by find_key), and copies its data into `data` when `data`
// is not null and the data fits in `capacity` bytes. A definition that cannot be parsed
// defines nothing: an earlier one stands.
Status find_value(const Source& source, const Buffer& buffer, Section section, Text key, Text name,
                  std::uint8_t* data, std::uint64_t capacity, Value* value);

struct Link {
    bool is_link;     // a section of the key says "#link": Wine opens its target instead
    bool has_target;  // its value SymbolicLinkValue is defined, and fits in the capacity
    std::uint64_t size;  // of that value's data, in bytes
};

// Whether `key` (from `section` on, as found by find_key) is a symbolic link, and its target:
// the data of its value SymbolicLinkValue, of any type, copied into `target` where it fits in
// `capacity` bytes.
Status find_link(const Source& source, const Buffer& buffer, Section section, Text key, std::uint8_t* target,
                 std::uint64_t capacity, Link* link);

}  // namespace hive
