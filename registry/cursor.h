// Reading a hive: a position in it with the bytes around it in the caller's buffer, and the
// byte classes and small moves that every part of the grammar shares.
//
// The file may change while it is read (Wine rewrites user.reg while its server runs), so no
// read may put the cursor out of step: the window always holds the bytes from base_ to
// base_ + length_ as the source gave them, the cursor lies within it (index_ <= length_), and
// every move keeps it there, whatever the source answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "registry/source.h"

namespace hive {

constexpr int end_of_input = -1;

// What a buffer holds of the file: `length` bytes from `offset` on, as a reading left them.
struct Window {
    std::uint64_t offset;
    std::size_t length;
};

class Cursor {
public:
    // The first read asks for `first_read` bytes at most, later ones for as many as the buffer
    // has room for: a reading that may need only a file's first lines need not fill the buffer.
    Cursor(const Source& source, const Buffer& buffer, std::size_t first_read = SIZE_MAX)
        : source_(source), bytes_(buffer.bytes), capacity_(buffer.size), read_size_(first_read)
    {
    }

    // At the start of what `buffer` holds of the same source, as another cursor left it: bytes
    // within it are not read again.
    Cursor(const Source& source, const Buffer& buffer, Window held)
        : source_(source), bytes_(buffer.bytes), capacity_(buffer.size), read_size_(buffer.size),
          base_(held.offset), length_(held.length)
    {
    }

    std::uint64_t offset() const { return base_ + index_; }
    Window held() const { return Window{base_, length_}; }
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

    // Past the byte at the cursor; at the end of the hive, nowhere.
    void advance()
    {
        if (index_ < length_)
            ++index_;
    }

    // To any offset: within the window without reading again, elsewhere by reading there.
    void seek(std::uint64_t offset);

    // The bytes from the cursor on that the window holds: none only at the end of the hive.
    const std::uint8_t* window(std::size_t* size)
    {
        if (index_ == length_)
            refill();
        *size = length_ - index_;
        return bytes_ + index_;
    }

    // Past `count` bytes of the window, as window() gave it.
    void skip(std::size_t count) { index_ += count < length_ - index_ ? count : length_ - index_; }

private:
    // Keeps the bytes not yet passed and reads more after them: true when some are left.
    bool refill();

    const Source& source_;
    std::uint8_t* bytes_;
    std::size_t capacity_;
    std::size_t read_size_;
    std::uint64_t base_ = 0;
    std::size_t index_ = 0;
    std::size_t length_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
};

// The blanks that Wine skips (isspace); a line feed ends the line instead.
inline bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Wine reads a line with fgets and then as a C string: whatever follows a NUL byte on a line
// is not seen (lines.h says what becomes of it).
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

// Consumes `literal` as far as the hive matches it: true when all of it matched.
inline bool accept(Cursor& in, const char* literal)
{
    for (; *literal; ++literal) {
        if (in.peek() != static_cast<unsigned char>(*literal))
            return false;
        in.advance();
    }
    return true;
}

}  // namespace hive
