// The hive's lines, as Wine's loader reads them: with fgets, into a buffer that starts at 4
// bytes and grows by half whenever a line fills it (read_next_line in Wine's server). What the
// loader sees of a line ends at its line feed, or at a NUL byte: fgets reads on past a NUL, but
// the loader reads the buffer as a C string. A line that holds a NUL therefore loses the rest
// of the buffer's worth that was read with it, and when the line goes on beyond that, the rest
// comes back as a line of its own. A line read whole loses one carriage return before its line
// feed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "registry/cursor.h"
#include "registry/scan.h"

namespace hive {

// Where a line starts, with the size of Wine's line buffer there: all it takes to read the
// hive again from that line as Wine reads it.
struct LineStart {
    std::uint64_t offset;
    std::uint64_t buffer_size;
};

class Lines {
public:
    explicit Lines(Cursor& in) : in_(in) {}

    Cursor& cursor() { return in_; }
    LineStart start() const { return {start_, buffer_size_}; }

    // To the start of a line met before.
    void restart(LineStart line);

    // Moves past the rest of the line the cursor is in, wherever the grammar left it there, to
    // the start of the next line: false when there is none.
    bool next();

    // next(), where the cursor is on the line feed that ends the line.
    bool next_at_line_feed();

    // Past `count` bytes of whole lines from the current one's start, each ended by a line feed,
    // none longer than `longest` bytes before it, as next() would take them one at a time: false
    // when no line follows.
    bool pass_lines(std::size_t count, std::size_t longest);

    // Passes over lines, from the start of the current one, as next() would one at a time, while
    // they bear none of the marks of a line that may matter (scan.h): the way through most of a
    // large hive. The current line is then one that bears a mark, or one that the buffer does
    // not hold whole.
    void pass_unmarked();

    // Whether what the loader sees of the line, from the cursor on, ends here: a carriage return
    // before the line feed counts only where the line is read whole.
    bool at_content_end();

private:
    bool next_after_nul();

    // Grows Wine's buffer by half while it cannot hold `length` bytes of the line, the byte
    // after them and fgets' terminating NUL.
    void grow_to_hold(std::uint64_t length)
    {
        while (length + 2 > buffer_size_)
            buffer_size_ += buffer_size_ / 2;
    }

    Cursor& in_;
    std::uint64_t start_ = 0;
    std::uint64_t buffer_size_ = 4;
};

}  // namespace hive
