// A hive read from a file, where the reader asks, never from a shared file offset.
#pragma once

#include <unistd.h>

#include <cerrno>

#include "registry/source.h"

namespace registry {

class FileSource final : public hive::Source {
public:
    explicit FileSource(int fd) : fd_(fd) {}

    long read(std::uint64_t offset, void* into, std::size_t size) const override
    {
        for (;;) {
            ssize_t count = pread(fd_, into, size, static_cast<off_t>(offset));
            if (count >= 0 || errno != EINTR)
                return count;
        }
    }

private:
    int fd_;
};

}  // namespace registry
