// How a Wine prefix hive is read, form by form, as Wine 8's own loader reads it (checked by
// installing such files in a prefix and reading them back): where Wine has a rule, it is
// followed, with one exception: a value line whose data cannot be parsed defines nothing here,
// where Wine leaves an empty value of type 0 behind.
//
// The file is read through one fixed buffer. Lines outside the wanted key are not parsed: the
// scan jumps from one '[' to the next, and parses only section lines and the lines of the
// wanted key's sections.
#include "registry/hive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace hive {

Source Source::file(int fd)
{
    Source source;
    source.fd_ = fd;
    return source;
}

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
            if (count >= 0 || errno != EINTR)
                return count;
        }
    }
    if (offset >= size_)
        return 0;
    std::size_t count = std::min<std::uint64_t>(size, size_ - offset);
    std::memcpy(into, bytes_ + offset, count);
    return static_cast<long>(count);
}

namespace {

constexpr int end_of_input = -1;

// A position in the hive, with the bytes around it in the buffer.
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
    void seek(std::uint64_t offset)
    {
        if (offset >= base_ && offset - base_ <= length_) {
            index_ = static_cast<std::size_t>(offset - base_);
            return;
        }
        base_ = offset;
        index_ = length_ = 0;
        at_end_ = false;
    }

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

private:
    // Keeps the bytes not yet passed and reads more after them: true when some are left.
    bool refill()
    {
        std::size_t kept = length_ - index_;
        std::memmove(bytes_, bytes_ + index_, kept);
        base_ += index_;
        index_ = 0;
        length_ = kept;
        if (!at_end_) {
            long count = source_.read(base_ + kept, bytes_ + kept, capacity_ - kept);
            if (count < 0)
                failed_ = true;
            if (count <= 0)
                at_end_ = true;
            else
                length_ += static_cast<std::size_t>(count);
        }
        return index_ < length_;
    }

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
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Wine reads a line with fgets and then as a C string: whatever follows a NUL byte on a line
// is ignored.
bool ends_line(int c) { return c == end_of_input || c == '\n' || c == '\0'; }

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_octal_digit(int c) { return c >= '0' && c <= '7'; }

void skip_blanks(Cursor& in)
{
    while (is_blank(in.peek()))
        in.advance();
}

// Moves to the start of the next line: false when there is none.
bool skip_line(Cursor& in)
{
    if (!in.find('\n'))
        return false;
    in.advance();
    return true;
}

// Consumes `literal` as far as the hive matches it: true when all of it matched.
bool accept(Cursor& in, const char* literal)
{
    for (; *literal; ++literal) {
        if (in.peek() != static_cast<unsigned char>(*literal))
            return false;
        in.advance();
    }
    return true;
}

// Key and value names compare as Wine's registry compares them: unit by unit, each unit folded
// to one representative of its case pair. The pairs were read off Wine 8 by storing a value
// under every UTF-16 unit and seeing which names met: 1163 pairs, all of two units, none
// joining a non-ASCII unit to an ASCII one (so K, the Kelvin sign, does not meet k, nor does
// dotless ı meet I) and none of a surrogate. Each range maps first..last (every `step`th unit)
// onto folded..; ASCII is handled before the table.
struct FoldRange {
    char16_t first;
    char16_t last;
    char16_t folded;
    std::uint8_t step;
};

constexpr FoldRange fold_ranges[] = {
    {0x00e0, 0x00f6, 0x00c0, 1}, {0x00f8, 0x00fe, 0x00d8, 1}, {0x0101, 0x012f, 0x0100, 2},
    {0x0133, 0x0137, 0x0132, 2}, {0x013a, 0x0148, 0x0139, 2}, {0x014b, 0x0177, 0x014a, 2},
    {0x0178, 0x0178, 0x00ff, 1}, {0x017a, 0x017e, 0x0179, 2}, {0x0183, 0x0185, 0x0182, 2},
    {0x0188, 0x0188, 0x0187, 1}, {0x018c, 0x018c, 0x018b, 1}, {0x0192, 0x0192, 0x0191, 1},
    {0x0199, 0x0199, 0x0198, 1}, {0x01a1, 0x01a5, 0x01a0, 2}, {0x01a8, 0x01a8, 0x01a7, 1},
    {0x01ad, 0x01ad, 0x01ac, 1}, {0x01b0, 0x01b0, 0x01af, 1}, {0x01b4, 0x01b6, 0x01b3, 2},
    {0x01b9, 0x01b9, 0x01b8, 1}, {0x01bd, 0x01bd, 0x01bc, 1}, {0x01c6, 0x01c6, 0x01c4, 1},
    {0x01c9, 0x01c9, 0x01c7, 1}, {0x01cc, 0x01cc, 0x01ca, 1}, {0x01ce, 0x01dc, 0x01cd, 2},
    {0x01dd, 0x01dd, 0x018e, 1}, {0x01df, 0x01ef, 0x01de, 2}, {0x01f3, 0x01f3, 0x01f1, 1},
    {0x01f5, 0x01f5, 0x01f4, 1}, {0x01f6, 0x01f6, 0x0195, 1}, {0x01f7, 0x01f7, 0x01bf, 1},
    {0x01f9, 0x021f, 0x01f8, 2}, {0x0220, 0x0220, 0x019e, 1}, {0x0223, 0x0233, 0x0222, 2},
    {0x023c, 0x023c, 0x023b, 1}, {0x023d, 0x023d, 0x019a, 1}, {0x0242, 0x0242, 0x0241, 1},
    {0x0243, 0x0243, 0x0180, 1}, {0x0247, 0x024f, 0x0246, 2}, {0x0253, 0x0253, 0x0181, 1},
    {0x0254, 0x0254, 0x0186, 1}, {0x0256, 0x0257, 0x0189, 1}, {0x0259, 0x0259, 0x018f, 1},
    {0x025b, 0x025b, 0x0190, 1}, {0x0260, 0x0260, 0x0193, 1}, {0x0263, 0x0263, 0x0194, 1},
    {0x0268, 0x0268, 0x0197, 1}, {0x0269, 0x0269, 0x0196, 1}, {0x026f, 0x026f, 0x019c, 1},
    {0x0272, 0x0272, 0x019d, 1}, {0x0275, 0x0275, 0x019f, 1}, {0x0280, 0x0280, 0x01a6, 1},
    {0x0283, 0x0283, 0x01a9, 1}, {0x0288, 0x0288, 0x01ae, 1}, {0x0289, 0x0289, 0x0244, 1},
    {0x028a, 0x028b, 0x01b1, 1}, {0x028c, 0x028c, 0x0245, 1}, {0x0292, 0x0292, 0x01b7, 1},
    {0x0371, 0x0373, 0x0370, 2}, {0x0377, 0x0377, 0x0376, 1}, {0x03ac, 0x03ac, 0x0386, 1},
    {0x03ad, 0x03af, 0x0388, 1}, {0x03b1, 0x03c1, 0x0391, 1}, {0x03c3, 0x03cb, 0x03a3, 1},
    {0x03cc, 0x03cc, 0x038c, 1}, {0x03cd, 0x03ce, 0x038e, 1}, {0x03d7, 0x03d7, 0x03cf, 1},
    {0x03d9, 0x03ef, 0x03d8, 2}, {0x03f3, 0x03f3, 0x037f, 1}, {0x03f8, 0x03f8, 0x03f7, 1},
    {0x03f9, 0x03f9, 0x03f2, 1}, {0x03fb, 0x03fb, 0x03fa, 1}, {0x03fd, 0x03ff, 0x037b, 1},
    {0x0430, 0x044f, 0x0410, 1}, {0x0450, 0x045f, 0x0400, 1}, {0x0461, 0x0481, 0x0460, 2},
    {0x048b, 0x04bf, 0x048a, 2}, {0x04c2, 0x04ce, 0x04c1, 2}, {0x04cf, 0x04cf, 0x04c0, 1},
    {0x04d1, 0x052f, 0x04d0, 2}, {0x0561, 0x0586, 0x0531, 1}, {0x13f8, 0x13fd, 0x13f0, 1},
    {0x1c90, 0x1cba, 0x10d0, 1}, {0x1cbd, 0x1cbf, 0x10fd, 1}, {0x1e01, 0x1e95, 0x1e00, 2},
    {0x1ea1, 0x1eff, 0x1ea0, 2}, {0x1f08, 0x1f0f, 0x1f00, 1}, {0x1f18, 0x1f1d, 0x1f10, 1},
    {0x1f28, 0x1f2f, 0x1f20, 1}, {0x1f38, 0x1f3f, 0x1f30, 1}, {0x1f48, 0x1f4d, 0x1f40, 1},
    {0x1f59, 0x1f5f, 0x1f51, 2}, {0x1f68, 0x1f6f, 0x1f60, 1}, {0x1f88, 0x1f8f, 0x1f80, 1},
    {0x1f98, 0x1f9f, 0x1f90, 1}, {0x1fa8, 0x1faf, 0x1fa0, 1}, {0x1fb8, 0x1fb9, 0x1fb0, 1},
    {0x1fba, 0x1fbb, 0x1f70, 1}, {0x1fbc, 0x1fbc, 0x1fb3, 1}, {0x1fc8, 0x1fcb, 0x1f72, 1},
    {0x1fcc, 0x1fcc, 0x1fc3, 1}, {0x1fd8, 0x1fd9, 0x1fd0, 1}, {0x1fda, 0x1fdb, 0x1f76, 1},
    {0x1fe8, 0x1fe9, 0x1fe0, 1}, {0x1fea, 0x1feb, 0x1f7a, 1}, {0x1fec, 0x1fec, 0x1fe5, 1},
    {0x1ff8, 0x1ff9, 0x1f78, 1}, {0x1ffa, 0x1ffb, 0x1f7c, 1}, {0x1ffc, 0x1ffc, 0x1ff3, 1},
    {0x214e, 0x214e, 0x2132, 1}, {0x2170, 0x217f, 0x2160, 1}, {0x2184, 0x2184, 0x2183, 1},
    {0x24d0, 0x24e9, 0x24b6, 1}, {0x2c30, 0x2c5f, 0x2c00, 1}, {0x2c61, 0x2c61, 0x2c60, 1},
    {0x2c62, 0x2c62, 0x026b, 1}, {0x2c63, 0x2c63, 0x1d7d, 1}, {0x2c64, 0x2c64, 0x027d, 1},
    {0x2c65, 0x2c65, 0x023a, 1}, {0x2c66, 0x2c66, 0x023e, 1}, {0x2c68, 0x2c6c, 0x2c67, 2},
    {0x2c6d, 0x2c6d, 0x0251, 1}, {0x2c6e, 0x2c6e, 0x0271, 1}, {0x2c6f, 0x2c6f, 0x0250, 1},
    {0x2c70, 0x2c70, 0x0252, 1}, {0x2c73, 0x2c73, 0x2c72, 1}, {0x2c76, 0x2c76, 0x2c75, 1},
    {0x2c7e, 0x2c7f, 0x023f, 1}, {0x2c81, 0x2ce3, 0x2c80, 2}, {0x2cec, 0x2cee, 0x2ceb, 2},
    {0x2cf3, 0x2cf3, 0x2cf2, 1}, {0x2d00, 0x2d25, 0x10a0, 1}, {0x2d27, 0x2d27, 0x10c7, 1},
    {0x2d2d, 0x2d2d, 0x10cd, 1}, {0xa641, 0xa66d, 0xa640, 2}, {0xa681, 0xa69b, 0xa680, 2},
    {0xa723, 0xa72f, 0xa722, 2}, {0xa733, 0xa76f, 0xa732, 2}, {0xa77a, 0xa77c, 0xa779, 2},
    {0xa77d, 0xa77d, 0x1d79, 1}, {0xa77f, 0xa787, 0xa77e, 2}, {0xa78c, 0xa78c, 0xa78b, 1},
    {0xa78d, 0xa78d, 0x0265, 1}, {0xa791, 0xa793, 0xa790, 2}, {0xa797, 0xa7a9, 0xa796, 2},
    {0xa7aa, 0xa7aa, 0x0266, 1}, {0xa7ab, 0xa7ab, 0x025c, 1}, {0xa7ac, 0xa7ac, 0x0261, 1},
    {0xa7ad, 0xa7ad, 0x026c, 1}, {0xa7ae, 0xa7ae, 0x026a, 1}, {0xa7b0, 0xa7b0, 0x029e, 1},
    {0xa7b1, 0xa7b1, 0x0287, 1}, {0xa7b2, 0xa7b2, 0x029d, 1}, {0xa7b5, 0xa7c3, 0xa7b4, 2},
    {0xa7c4, 0xa7c4, 0xa794, 1}, {0xa7c5, 0xa7c5, 0x0282, 1}, {0xa7c6, 0xa7c6, 0x1d8e, 1},
    {0xa7c8, 0xa7ca, 0xa7c7, 2}, {0xa7d1, 0xa7d1, 0xa7d0, 1}, {0xa7d7, 0xa7d9, 0xa7d6, 2},
    {0xa7f6, 0xa7f6, 0xa7f5, 1}, {0xab53, 0xab53, 0xa7b3, 1}, {0xab70, 0xabbf, 0x13a0, 1},
    {0xff41, 0xff5a, 0xff21, 1}
};

char16_t fold(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    const FoldRange* range =
        std::upper_bound(std::begin(fold_ranges), std::end(fold_ranges), unit,
                         [](char16_t u, const FoldRange& r) { return u < r.first; });
    if (range == std::begin(fold_ranges))
        return unit;
    --range;
    if (unit > range->last || (unit - range->first) % range->step != 0)
        return unit;
    return static_cast<char16_t>(range->folded + (unit - range->first));
}

// How a quoted string ended: at its terminator, at the end of its line (it is broken), or
// where the receiver of its units wanted no more of them.
enum class Ending { closed, broken, stopped };

// A receiver of units returns false when it wants no more.
template <class Receiver>
bool emit_code_point(std::uint32_t code_point, Receiver& receive)
{
    if (code_point < 0x10000)
        return receive(static_cast<char16_t>(code_point));
    code_point -= 0x10000;
    return receive(static_cast<char16_t>(0xD800 + (code_point >> 10))) &&
           receive(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

// Raw UTF-8 inside quotes, as Wine decodes it: the bytes of a sequence that is not well formed
// (a stray continuation byte, an overlong form, a lead byte not followed by enough continuation
// bytes, anything past U+10FFFF) are dropped without a trace, and the byte that broke the
// sequence is read again on its own; a surrogate encoded in three bytes is kept as that unit.
template <class Receiver>
bool decode_utf8(Cursor& in, int lead, Receiver& receive)
{
    int count;
    std::uint32_t code_point;
    int low = 0x80;
    int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        int c = in.peek();
        if (c < low || c > high)
            return true;
        in.advance();
        code_point = code_point << 6 | (c & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return emit_code_point(code_point, receive);
}

template <class Receiver>
bool decode_character(Cursor& in, int c, Receiver& receive)
{
    return c < 0x80 ? receive(static_cast<char16_t>(c)) : decode_utf8(in, c, receive);
}

// The character after a backslash. Wine: \x takes one to four hex digits and stands for
// itself ('x') with none; octal takes one to three digits; a backslash before any other
// character is dropped.
template <class Receiver>
bool decode_escape(Cursor& in, Receiver& receive)
{
    int c = in.peek();
    in.advance();
    switch (c) {
    case 'a': return receive(u'\a');
    case 'b': return receive(u'\b');
    case 'e': return receive(u'\x1B');
    case 'f': return receive(u'\f');
    case 'n': return receive(u'\n');
    case 'r': return receive(u'\r');
    case 't': return receive(u'\t');
    case 'v': return receive(u'\v');
    case 'x': {
        unsigned value = 0;
        int digits = 0;
        for (int d; digits < 4 && (d = hex_digit_value(in.peek())) >= 0; ++digits) {
            value = value * 16 + static_cast<unsigned>(d);
            in.advance();
        }
        return receive(digits ? static_cast<char16_t>(value) : u'x');
    }
    default:
        if (!is_octal_digit(c))
            return decode_character(in, c, receive);
        unsigned value = static_cast<unsigned>(c - '0');
        for (int digits = 1; digits < 3 && is_octal_digit(in.peek()); ++digits) {
            value = value * 8 + static_cast<unsigned>(in.peek() - '0');
            in.advance();
        }
        return receive(static_cast<char16_t>(value));
    }
}

// Decodes a string from just after its opening quote (or bracket) up to `terminator`, which a
// backslash escapes.
template <class Receiver>
Ending decode_string(Cursor& in, int terminator, Receiver& receive)
{
    for (;;) {
        int c = in.peek();
        if (ends_line(c))
            return Ending::broken;
        in.advance();
        if (c == terminator)
            return Ending::closed;
        if (c == '\\') {
            if (ends_line(in.peek()))
                return Ending::broken;
            if (!decode_escape(in, receive))
                return Ending::stopped;
        } else if (!decode_character(in, c, receive)) {
            return Ending::stopped;
        }
    }
}

// Finds the end of a string whose units are no longer wanted.
Ending skip_string(Cursor& in, int terminator)
{
    auto discard = [](char16_t) { return true; };
    return decode_string(in, terminator, discard);
}

// Compares a name, unit by unit as it is decoded, with a wanted one.
class NameMatcher {
public:
    explicit NameMatcher(Text wanted) : wanted_(wanted) {}

    bool operator()(char16_t unit)
    {
        if (next_ == wanted_.length || fold(unit) != fold(wanted_.units[next_])) {
            differs_ = true;
            return false;
        }
        ++next_;
        return true;
    }

    bool matched() const { return !differs_ && next_ == wanted_.length; }

private:
    Text wanted_;
    std::size_t next_ = 0;
    bool differs_ = false;
};

enum class Relation { other, exact, below };

// Compares a section's path with a wanted key's, component by component. Wine ignores empty
// components in a section's path ("[\\Environment\\]" is Environment), and splits it at
// every backslash it holds once decoded (an escaped one too: \x005c).
class PathMatcher {
public:
    explicit PathMatcher(Text key) : key_(key) {}

    bool operator()(char16_t unit)
    {
        if (unit == u'\\')
            end_component();
        else if (in_component_)
            compare(unit);
        else
            start_component(unit);
        return !differs_ && !below_;
    }

    bool below() const { return below_; }

    Relation relation()
    {
        end_component();
        if (differs_)
            return Relation::other;
        if (below_)
            return Relation::below;
        return next_ == key_.length ? Relation::exact : Relation::other;
    }

private:
    void start_component(char16_t unit)
    {
        in_component_ = true;
        if (next_ == key_.length)
            below_ = true;
        else
            compare(unit);
    }

    void compare(char16_t unit)
    {
        if (next_ < key_.length && key_.units[next_] != u'\\' &&
            fold(unit) == fold(key_.units[next_]))
            ++next_;
        else
            differs_ = true;
    }

    void end_component()
    {
        if (!in_component_)
            return;
        in_component_ = false;
        if (next_ == key_.length)
            return;
        if (key_.units[next_] == u'\\')
            ++next_;
        else
            differs_ = true;
    }

    Text key_;
    std::size_t next_ = 0;
    bool in_component_ = false;
    bool below_ = false;
    bool differs_ = false;
};

// How a section line relates to `key`, from its '['. Wine ignores whatever follows the ']'
// (a timestamp or anything else); a header without its ']' opens no key, so the values
// after it belong to none.
Relation match_section(Cursor& in, Text key)
{
    in.advance();
    PathMatcher matcher(key);
    Ending ending = decode_string(in, ']', matcher);
    if (ending == Ending::stopped && matcher.below())
        ending = skip_string(in, ']');
    return ending == Ending::closed ? matcher.relation() : Relation::other;
}

// Where the bytes of a value go: counted always, stored while they fit.
class Sink {
public:
    Sink(std::uint8_t* bytes, std::uint64_t capacity) : bytes_(bytes), capacity_(capacity) {}

    void put(std::uint8_t byte)
    {
        if (size_ < capacity_)
            bytes_[size_] = byte;
        ++size_;
    }

    void put_unit(char16_t unit)
    {
        put(static_cast<std::uint8_t>(unit & 0xFF));
        put(static_cast<std::uint8_t>(unit >> 8));
    }

    bool operator()(char16_t unit)
    {
        put_unit(unit);
        return true;
    }

    std::uint64_t size() const { return size_; }

private:
    std::uint8_t* bytes_;
    std::uint64_t capacity_;
    std::uint64_t size_ = 0;
};

// A number as Wine reads one, with strtoul in base 16 where long has 32 bits (its server is a
// 32-bit program): blanks, a sign, "0x", digits; out of range, 0xffffffff; a minus sign
// negates modulo 2^32. False when there is no digit; then the caller must not rely on what
// was consumed (strtoul would consume nothing).
bool parse_number(Cursor& in, std::uint32_t* value)
{
    skip_blanks(in);
    bool negative = in.peek() == '-';
    if (negative || in.peek() == '+')
        in.advance();
    bool digits = false;
    if (in.peek() == '0') {
        in.advance();
        digits = true;
        int x = in.peek();
        if ((x == 'x' || x == 'X') && hex_digit_value(in.peek_second()) >= 0)
            in.advance();
    }
    constexpr std::uint64_t too_large = 0x100000000;
    std::uint64_t number = 0;
    for (int d; (d = hex_digit_value(in.peek())) >= 0; in.advance()) {
        digits = true;
        number = std::min(number * 16 + static_cast<unsigned>(d), too_large);
    }
    if (number == too_large)
        *value = 0xFFFFFFFF;
    else
        *value = negative ? 0 - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
    return digits;
}

// "text", from just after the quote: the units and a terminating NUL unit. Whatever follows
// the closing quote is ignored, as in Wine.
bool parse_text(Cursor& in, Sink& sink)
{
    if (decode_string(in, '"', sink) != Ending::closed)
        return false;
    sink.put_unit(u'\0');
    return true;
}

// dword:N, with Wine's reading of the number; what follows it is ignored.
bool parse_dword(Cursor& in, Sink& sink)
{
    std::uint32_t number;
    if (!parse_number(in, &number))
        return false;
    for (int shift = 0; shift < 32; shift += 8)
        sink.put(static_cast<std::uint8_t>(number >> shift));
    return true;
}

// The N of hex(N), up to the colon. Wine reads "hex():" as type 0.
bool parse_hex_type(Cursor& in, std::uint32_t* type)
{
    *type = 0;
    if (in.peek() != ')' && !parse_number(in, type))
        return false;
    return accept(in, "):");
}

// A hex list as Wine reads one: each item is a number of at most 0xff that starts with a
// digit (so "4", "041" and "0x41" are all 0x41), a comma between items is optional, blanks go
// anywhere but before the first item of the value. A backslash where the next item could
// start continues the list on the next line, whatever follows it on its own line; a broken
// continuation line breaks the value.
bool parse_hex_bytes(Cursor& in, Sink& sink)
{
    for (;;) {
        while (hex_digit_value(in.peek()) >= 0) {
            std::uint32_t byte;
            parse_number(in, &byte);
            if (byte > 0xFF)
                return false;
            sink.put(static_cast<std::uint8_t>(byte));
            skip_blanks(in);
            if (in.peek() == ',')
                in.advance();
            skip_blanks(in);
        }
        skip_blanks(in);
        if (in.peek() != '\\')
            return ends_line(in.peek());
        if (!skip_line(in) || in.peek() == end_of_input)
            return false;
        skip_blanks(in);
    }
}

constexpr std::uint32_t reg_sz = 1;
constexpr std::uint32_t reg_binary = 3;
constexpr std::uint32_t reg_dword = 4;

// The data of a value line, from its first byte after '=' and the blanks. The keywords are
// case-sensitive, and str(N) exists for N = 2 and 7 only.
bool parse_data(Cursor& in, Sink& sink, std::uint32_t* type)
{
    switch (in.peek()) {
    case '"':
        in.advance();
        *type = reg_sz;
        return parse_text(in, sink);
    case 's': {
        if (!accept(in, "str("))
            return false;
        int n = in.peek();
        if (n != '2' && n != '7')
            return false;
        in.advance();
        *type = static_cast<std::uint32_t>(n - '0');
        return accept(in, "):\"") && parse_text(in, sink);
    }
    case 'd':
        *type = reg_dword;
        return accept(in, "dword:") && parse_dword(in, sink);
    case 'h':
        if (!accept(in, "hex"))
            return false;
        *type = reg_binary;
        if (in.peek() == ':')
            in.advance();
        else if (!accept(in, "(") || !parse_hex_type(in, type))
            return false;
        return parse_hex_bytes(in, sink);
    default:
        return false;
    }
}

// The last good definition of the wanted value met so far.
struct Definition {
    bool found = false;
    std::uint64_t data_offset = 0;
    std::uint32_t type = 0;
    std::uint64_t size = 0;
};

enum class Name { broken, wanted, other };

// The name of a value line, from its '@' (the default value, as is "") or opening quote.
Name read_name(Cursor& in, Text wanted)
{
    if (in.peek() == '@') {
        in.advance();
        return wanted.length == 0 ? Name::wanted : Name::other;
    }
    in.advance();
    NameMatcher matcher(wanted);
    Ending ending = decode_string(in, '"', matcher);
    if (ending == Ending::stopped)
        ending = skip_string(in, '"');
    if (ending != Ending::closed)
        return Name::broken;
    return matcher.matched() ? Name::wanted : Name::other;
}

// A value line, with the lines its hex list continues on, from its first byte. Every value's
// data is parsed, not only the wanted one's: a hex list may carry on over the lines after it.
void read_definition(Cursor& in, Text wanted, Definition* last)
{
    Name name = read_name(in, wanted);
    if (name == Name::broken)
        return;
    skip_blanks(in);
    if (in.peek() != '=')
        return;
    in.advance();
    skip_blanks(in);
    std::uint64_t data_offset = in.offset();
    Sink measure(nullptr, 0);
    std::uint32_t type;
    if (parse_data(in, measure, &type) && name == Name::wanted)
        *last = Definition{true, data_offset, type, measure.size()};
}

// Reads the lines after a section line of the key, up to the next section line (true, with
// the cursor on its '[') or the end of the hive (false). Lines that are neither values nor
// sections (comments, #time= and the like, and lines Wine does not understand) are skipped.
bool read_section(Cursor& in, Text wanted, Definition* last)
{
    for (;;) {
        skip_blanks(in);
        int c = in.peek();
        if (c == end_of_input)
            return false;
        if (c == '[')
            return true;
        if (c == '"' || c == '@')
            read_definition(in, wanted, last);
        if (!skip_line(in))
            return false;
    }
}

// Whether the '[' at the cursor starts a section line, as far as the buffer tells.
enum class Behind { section, inside_line, unknown };

// A '[' starts a section line when only blanks stand before it on its line and the line before
// cannot carry a hex list on into it, which needs a backslash: the common case, a blank line
// before the section, is settled at once.
Behind look_behind(const Cursor& in)
{
    const std::uint8_t* window = in.window();
    std::size_t start = in.index();
    while (start > 0 && is_blank(window[start - 1]))
        --start;
    if (start == 0)
        return Behind::unknown;
    if (window[start - 1] != '\n')
        return Behind::inside_line;
    for (std::size_t i = start - 1; i > 0; --i) {
        if (window[i - 1] == '\n')
            return Behind::section;
        if (window[i - 1] == '\\')
            return Behind::unknown;
    }
    return Behind::unknown;
}

// Reads the lines from `known` (a line start where no hex list is being continued) on, up to
// the one that holds the '[' at `candidate`: true when that '[' starts a section line (the
// cursor is left on it), false when it lay inside a line or a continued value (the cursor is
// left on the next line, where no hex list is being continued either).
bool replay(Cursor& in, std::uint64_t known, std::uint64_t candidate)
{
    in.seek(known);
    for (;;) {
        skip_blanks(in);
        int c = in.peek();
        if (c == '[' && in.offset() == candidate)
            return true;
        if (c == '"' || c == '@') {
            Definition ignored;
            read_definition(in, Text{nullptr, 0}, &ignored);
        }
        if (!skip_line(in) || in.offset() > candidate)
            return false;
    }
}

// Moves to the '[' of the next section line: false at the end of the hive. `known` is a line
// start at or before the cursor where no hex list is being continued; it moves along.
bool next_section(Cursor& in, std::uint64_t* known)
{
    while (in.find('[')) {
        switch (look_behind(in)) {
        case Behind::inside_line:
            in.advance();
            continue;
        case Behind::unknown:
            if (!replay(in, *known, in.offset())) {
                *known = in.offset();
                continue;
            }
            break;
        case Behind::section:
            break;
        }
        *known = in.offset();
        return true;
    }
    return false;
}

// Wine loads a file only when its first line is exactly the header, with a LF or CR LF
// ending, or a NUL byte after it (but not a CR and then a NUL).
bool check_header(Cursor& in)
{
    if (!accept(in, "WINE REGISTRY Version 2"))
        return false;
    int c = in.peek();
    if (c == '\r') {
        in.advance();
        c = in.peek();
        if (c != '\n' && c != end_of_input)
            return false;
    } else if (!ends_line(c)) {
        return false;
    }
    skip_line(in);
    return true;
}

// Copies the data of the definition found, reading it again: it must read the same.
bool copy_data(Cursor& in, const Definition& definition, std::uint8_t* data)
{
    in.seek(definition.data_offset);
    Sink sink(data, definition.size);
    std::uint32_t type;
    return parse_data(in, sink, &type) && type == definition.type && sink.size() == definition.size;
}

}  // namespace

Status find_key(const Source& source, const Buffer& buffer, Text key, std::uint64_t* section)
{
    Cursor in(source, buffer);
    if (!check_header(in))
        return in.failed() ? Status::read_failed : Status::not_a_hive;
    // The root exists in every hive; a search of its values starts after the header.
    *section = in.offset();
    if (key.length == 0)
        return Status::ok;
    std::uint64_t known = in.offset();
    while (next_section(in, &known)) {
        std::uint64_t at = in.offset();
        if (match_section(in, key) != Relation::other) {
            *section = at;
            return Status::ok;
        }
    }
    return in.failed() ? Status::read_failed : Status::not_found;
}

Status find_value(const Source& source, const Buffer& buffer, std::uint64_t section, Text key, Text name,
                  std::uint8_t* data, std::uint64_t capacity, Value* value)
{
    Cursor in(source, buffer);
    in.seek(section);
    std::uint64_t known = section;
    Definition last;
    bool more = next_section(in, &known);
    while (more) {
        if (match_section(in, key) == Relation::exact && skip_line(in)) {
            more = read_section(in, name, &last);
            known = in.offset();
        } else {
            more = next_section(in, &known);
        }
    }
    if (in.failed())
        return Status::read_failed;
    if (!last.found)
        return Status::not_found;
    *value = Value{last.type, last.size};
    if (!data || last.size > capacity)
        return Status::ok;
    return copy_data(in, last, data) && !in.failed() ? Status::ok : Status::read_failed;
}

}  // namespace hive
