#include "registry/lines.h"

#include <cstring>

namespace hive {

void Lines::restart(LineStart line)
{
    in_.seek(line.offset);
    start_ = line.offset;
    buffer_size_ = line.buffer_size;
}

bool Lines::at_content_end()
{
    int c = in_.peek();
    return ends_line(c) || (c == '\r' && in_.peek_second() == '\n');
}

bool Lines::next()
{
    for (;;) {
        std::size_t size;
        const std::uint8_t* bytes = in_.window(&size);
        if (size == 0)
            return false;
        std::size_t end = find_line_end(bytes, size);
        in_.skip(end);
        if (end < size)
            return bytes[end] == '\n' ? next_at_line_feed() : next_after_nul();
    }
}

// The line was read whole: the buffer has grown until the line and its line feed fit.
bool Lines::next_at_line_feed()
{
    grow_to_hold(in_.offset() - start_);
    in_.advance();
    start_ = in_.offset();
    return in_.peek() != end_of_input;
}

void Lines::pass_unmarked()
{
    in_.seek(start_);
    for (;;) {
        std::size_t size;
        const std::uint8_t* bytes = in_.window(&size);
        // Only a line that Wine's buffer does not hold yet grows it.
        std::size_t longest = buffer_size_ - 2 < SIZE_MAX ? static_cast<std::size_t>(buffer_size_ - 2) : SIZE_MAX;
        std::size_t count = pass_unmarked_lines(bytes, size, &longest);
        pass_lines(count, longest);
        if (count == 0 || count < size)
            return;
    }
}

bool Lines::pass_lines(std::size_t count, std::size_t longest)
{
    grow_to_hold(longest);
    in_.skip(count);
    start_ = in_.offset();
    return in_.peek() != end_of_input;
}

// fgets read the buffer's worth that holds the NUL (up to its line feed, if that comes
// first) and the loader saw only what came before the NUL; the next line starts after it.
bool Lines::next_after_nul()
{
    grow_to_hold(in_.offset() - start_);
    std::uint64_t chunk_end = start_ + buffer_size_ - 1;
    in_.advance();
    while (in_.offset() < chunk_end) {
        std::size_t size;
        const std::uint8_t* bytes = in_.window(&size);
        if (size == 0)
            return false;
        std::uint64_t left = chunk_end - in_.offset();
        std::size_t span = left < size ? static_cast<std::size_t>(left) : size;
        if (const void* line_feed = std::memchr(bytes, '\n', span)) {
            in_.skip(static_cast<std::size_t>(static_cast<const std::uint8_t*>(line_feed) - bytes) + 1);
            start_ = in_.offset();
            return in_.peek() != end_of_input;
        }
        in_.skip(span);
    }
    start_ = in_.offset();
    return in_.peek() != end_of_input;
}

}  // namespace hive
