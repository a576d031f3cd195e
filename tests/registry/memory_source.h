// A hive held in memory, and a lookup in it the way the tool makes one, for the tests and the
// fuzzer.
#pragma once

#include <algorithm>
#include <cstring>

#include "registry/hive.h"

namespace hive {

class MemorySource final : public Source {
public:
    MemorySource(const void* bytes, std::size_t size) : bytes_(static_cast<const std::uint8_t*>(bytes)), size_(size) {}

    long read(std::uint64_t offset, void* into, std::size_t size) const override
    {
        if (offset >= size_)
            return 0;
        std::size_t count = std::min<std::uint64_t>(size, size_ - offset);
        std::memcpy(into, bytes_ + offset, count);
        return static_cast<long>(count);
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

// One hive for the reader's first `switch_at` reads, another from then on: a file that a writer
// replaces or cuts while it is read.
class SwitchingSource final : public Source {
public:
    SwitchingSource(MemorySource before, MemorySource after, std::size_t switch_at)
        : before_(before), after_(after), switch_at_(switch_at)
    {
    }

    long read(std::uint64_t offset, void* into, std::size_t size) const override
    {
        return (reads_++ < switch_at_ ? before_ : after_).read(offset, into, size);
    }

    std::size_t reads() const { return reads_; }

private:
    MemorySource before_;
    MemorySource after_;
    std::size_t switch_at_;
    mutable std::size_t reads_ = 0;
};

// The open's status, and where the key opened, the query's with the value and the data copied.
struct Reading {
    Status open;
    Status query;
    Value value;
};

// Opens `key` and queries `name` into `data` (of `capacity` bytes), through `buffer`, as `server`
// loads the hive.
inline Reading read_value(const Source& source, const Buffer& buffer, Arch arch, Text key, Text name,
                          std::uint8_t* data, std::uint64_t capacity,
                          const wine::Server& server = wine::ServerWidth::bits64)
{
    static OpenKey opened;
    Reading reading{open_key(source, buffer, arch, server, key, &opened), Status::not_found, Value{0, 0}};
    if (reading.open == Status::ok)
        reading.query = query_value(source, buffer, opened, name, data, capacity, &reading.value);
    return reading;
}

}  // namespace hive
