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
    if (at_end_ || kept == capacity_)
        return kept > 0;
    std::uint64_t next = base_ + length_;
    std::size_t room = capacity_ - kept < read_size_ ? capacity_ - kept : read_size_;
    read_size_ = capacity_;
    // Where nothing is kept, the window stays as it is until bytes come to replace it: at the end
    // of the file, the buffer goes on holding its last bytes (Window), which a reading after this
    // one may still want.
    if (kept > 0) {
        std::memmove(bytes_, bytes_ + index_, kept);
        base_ += index_;
        index_ = 0;
        length_ = kept;
    }
    long count = source_.read(next, bytes_ + kept, room);
    if (count == 0) {
        at_end_ = true;
        return kept > 0;
    }
    if (kept == 0) {
        base_ = next;
        index_ = length_ = 0;
    }
    // A source that answers more than it was asked for is as broken as one that fails.
    if (count < 0 || static_cast<unsigned long>(count) > room) {
        failed_ = true;
        at_end_ = true;
        return kept > 0;
    }
    length_ += static_cast<std::size_t>(count);
    return true;
}

}  // namespace hive
