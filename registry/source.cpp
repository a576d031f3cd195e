// The sources of a hive's bytes.
#include "registry/hive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace hive {

Source Source::file(int fd)
{
    Source source;
    source.fd_ = fd;
    return source;
}

// The source keeps the pointer alone, so `bytes` must outlive it.
Source Source::memory(const void* bytes, std::size_t size)
{
    Source source;
    source.bytes_ = static_cast<const std::uint8_t*>(bytes);
    source.size_ = size;
    return source;
}

long Source::read(std::uint64_t offset, void* into, std::size_t size) const
{
    if (fd_ >= 0) {
        for (;;) {
            ssize_t count = pread(fd_, into, size, static_cast<off_t>(offset));
            // A read that a signal interrupted is tried again; any other error goes to the caller
            // as -1.
            if (count >= 0 || errno != EINTR)
                return count;
        }
    }
    // Keeps the subtraction below from wrapping. With size_ 10 and offset 8, a read of 4 gives 2.
    if (offset >= size_)
        return 0;
    std::size_t count = std::min<std::uint64_t>(size, size_ - offset);
    std::memcpy(into, bytes_ + offset, count);
    return static_cast<long>(count);
}

}  // namespace hive
