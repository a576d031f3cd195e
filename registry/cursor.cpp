#include "registry/cursor.h"

#include <cstring>

namespace hive {

void Cursor::seek(std::uint64_t offset)
{
    if (offset >= base_ && offset - base_ <= length_) {
        index_ = static_cast<std::size_t>(offset - base_);
        return;
    }
    base_ = offset;
    index_ = length_ = 0;
    at_end_ = false;
}

bool Cursor::refill()
{
    std::size_t kept = length_ - index_;
    std::memmove(bytes_, bytes_ + index_, kept);
    base_ += index_;
    index_ = 0;
    length_ = kept;
    if (at_end_ || kept == capacity_)
        return index_ < length_;
    std::size_t room = capacity_ - kept < read_size_ ? capacity_ - kept : read_size_;
    read_size_ = capacity_;
    long count = source_.read(base_ + kept, bytes_ + kept, room);
    // A source that answers more than it was asked for is as broken as one that fails.
    if (count < 0 || static_cast<unsigned long>(count) > room)
        failed_ = true;
    if (count <= 0 || static_cast<unsigned long>(count) > room)
        at_end_ = true;
    else
        length_ += static_cast<std::size_t>(count);
    return index_ < length_;
}

}  // namespace hive
