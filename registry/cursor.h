// Reading a hive: a position in it with the bytes around it in the caller's buffer, and the
// byte classes and small moves that every part of the grammar shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "registry/hive.h"

namespace hive {

constexpr int end_of_input = -1;

class Cursor {
public:
    Cursor(const Source& source, const Buffer& buffer)
        : source_(source), bytes_(buffer.bytes), capacity_(buffer.size)
    {
    }

    std::uint64_t offset() const { return base_ + index_; }
    bool failed() const { return failed_; }

    // The byte at the cursor, or end_of_input.
    int peek() { return index_ < length_ || refill() ? bytes_[index_] : end_of_input; }

    // The byte after that one, or end_of_input.
    int peek_second()
    {
        if (length_ - index_ < 2)
            refill();
        return length_ - index_ >= 2 ? bytes_[index_ + 1] : end_of_input;
    }

    // Only after peek() returned a byte.
    void advance() { ++index_; }

    // Within the buffer, without reading again.
    void seek(std::uint64_t offset);

    // Moves to the next `byte`: false, at the end of the hive, when there is none.
    bool find(std::uint8_t byte)
    {
        for (;;) {
            if (const void* hit = std::memchr(bytes_ + index_, byte, length_ - index_)) {
                index_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes_);
                return true;
            }
            index_ = length_;
            if (!refill())
                return false;
        }
    }

    // The buffer, which holds the bytes from window()[0] to the cursor at window()[index()].
    const std::uint8_t* window() const { return bytes_; }
    std::size_t index() const { return index_; }
    // How many bytes of the window are the hive's.
    std::size_t window_length() const { return length_; }

private:
    // Keeps the bytes not yet passed and reads more after them: true when some are left.
    bool refill();

    const Source& source_;
    std::uint8_t* bytes_;
    std::size_t capacity_;
    std::uint64_t base_ = 0;
    std::size_t index_ = 0;
    std::size_t length_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
};

// The blanks that Wine skips (isspace); a line feed ends the line instead.
inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Wine reads a line with fgets and then as a C string: whatever follows a NUL byte on a line
// is ignored.
inline bool ends_line(int c) { return c == end_of_input || c == '\n' || c == '\0'; }

inline int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool is_octal_digit(int c) { return c >= '0' && c <= '7'; }

inline void skip_blanks(Cursor& in)
{
    while (is_blank(in.peek()))
        in.advance();
}

// Moves to the start of the next line: false when there is none.
inline bool skip_line(Cursor& in)
{
    if (!in.find('\n'))
        return false;
    in.advance();
    return true;
}

// Consumes `literal` as far as the hive matches it: true when all of it matched.
bool accept(Cursor& in, const char* literal);

}  // namespace hive
