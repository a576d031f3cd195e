// A hive read from a file, where the reader asks, never from a shared file offset.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "registry/source.h"

namespace registry {

// The build asks for 64-bit file offsets and inode numbers everywhere (_FILE_OFFSET_BITS): with
// 32-bit ones a build would cut a hive at 2 GiB here, and fstat would fail on a prefix whose file
// system hands out large inode numbers, where the other builds read it.
static_assert(sizeof(off_t) >= sizeof(std::uint64_t), "off_t must hold any hive offset");
static_assert(sizeof(ino_t) >= sizeof(std::uint64_t), "ino_t must hold any inode number");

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
