// A hive held in memory, for the tests and the fuzzer.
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

}  // namespace hive
