// The scans of scan.h, written once over 64-byte blocks of a byte class each, for any way of
// computing those classes (`Wide`: plain code, SSE2 or AVX2, one source file each). A block
// yields a bit mask, bit i for the block's byte i. Where fewer bytes are left than a block needs,
// they are copied into a block padded with NUL bytes, which every scan stops at as it stops at
// the end of the bytes given, so that each path reads no byte beyond them and gives the same
// answers.
//
// `Wide` provides a type V that holds 64 bytes (Lanes below makes one of a processor's vector
// registers), and:
//   load(p)              the 64 bytes at p
//   equal(v, c)          bytes equal to c (a V whose bytes have their top bit set or clear);
//                        equal(v, w) bytewise
//   hex(v)               hex digits
//   either(v, w), both(v, w)
//   mask(v)              the top bit of each byte, as bit i for byte i
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "registry/scan.h"

namespace hive {
namespace blocks {

constexpr std::size_t block = 64;

[[gnu::always_inline]] inline unsigned lowest(std::uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }
[[gnu::always_inline]] inline unsigned highest(std::uint64_t bits) { return 63 - static_cast<unsigned>(__builtin_clzll(bits)); }

// The bytes left, from `at` to `size` (at most two blocks), padded with NUL bytes to three: a scan
// may read a little past the last block it looks at.
struct Padded {
    Padded(const std::uint8_t* bytes, std::size_t at, std::size_t size)
    {
        std::memcpy(bytes_, bytes + at, size - at);
    }
    const std::uint8_t* bytes() const { return bytes_; }

private:
    std::uint8_t bytes_[3 * block] = {};
};

// A block as vector registers of `Lane::width` bytes, given their operations: loadu, splat,
// equal, either, both, minus (bytewise), least (unsigned minimum) and mask (the top bits).
template <class Lane>
struct Lanes {
    static constexpr std::size_t count = block / Lane::width;
    using R = typename Lane::R;
    struct V {
        R r[count];
    };

    template <class Op>
    [[gnu::always_inline]] static V each(V v, V w, Op op)
    {
        for (std::size_t k = 0; k < count; ++k)
            v.r[k] = op(v.r[k], w.r[k]);
        return v;
    }

    [[gnu::always_inline]] static V load(const std::uint8_t* p)
    {
        V v;
        for (std::size_t k = 0; k < count; ++k)
            v.r[k] = Lane::loadu(p + Lane::width * k);
        return v;
    }

    [[gnu::always_inline]] static V splat(std::uint8_t c)
    {
        V v;
        for (R& r : v.r)
            r = Lane::splat(c);
        return v;
    }

    [[gnu::always_inline]] static V equal(V v, V w) { return each(v, w, Lane::equal); }
    [[gnu::always_inline]] static V equal(V v, std::uint8_t c) { return equal(v, splat(c)); }
    [[gnu::always_inline]] static V either(V v, V w) { return each(v, w, Lane::either); }
    [[gnu::always_inline]] static V both(V v, V w) { return each(v, w, Lane::both); }

    [[gnu::always_inline]] static V within(V v, std::uint8_t low, std::uint8_t high)
    {
        V offset = each(v, splat(low), Lane::minus);
        return equal(each(offset, splat(static_cast<std::uint8_t>(high - low)), Lane::least), offset);
    }

    [[gnu::always_inline]] static V hex(V v) { return either(within(v, '0', '9'), within(either(v, splat(0x20)), 'a', 'f')); }

    [[gnu::always_inline]] static std::uint64_t mask(V v)
    {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < count; ++k)
            bits |= std::uint64_t{Lane::mask(v.r[k])} << Lane::width * k;
        return bits;
    }
};

template <class Wide>
[[gnu::always_inline]] inline std::uint64_t line_ends(const std::uint8_t* p)
{
    typename Wide::V v = Wide::load(p);
    return Wide::mask(Wide::either(Wide::equal(v, '\n'), Wide::equal(v, '\0')));
}

template <class Wide>
std::size_t find_line_end(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    for (; i + block <= size; i += block) {
        if (std::uint64_t ends = line_ends<Wide>(bytes + i))
            return i + lowest(ends);
    }
    Padded rest(bytes, i, size);
    std::size_t end = i + lowest(line_ends<Wide>(rest.bytes()));
    return end < size ? end : size;
}

// A block's bytes that end a quoted string, end its line, or escape the byte after them.
struct StringClasses {
    std::uint64_t terminators;
    std::uint64_t line_ends;
    std::uint64_t backslashes;
};

template <class Wide>
[[gnu::always_inline]] inline StringClasses string_classes(const std::uint8_t* p, std::uint8_t terminator)
{
    typename Wide::V v = Wide::load(p);
    return StringClasses{Wide::mask(Wide::equal(v, terminator)),
                         Wide::mask(Wide::either(Wide::equal(v, '\n'), Wide::equal(v, '\0'))),
                         Wide::mask(Wide::equal(v, '\\'))};
}

// The bytes of a block that a backslash escapes: those after a run of backslashes of odd length,
// runs being counted on from the block before (`carry`, 1 where its last byte escapes this
// block's first; it becomes this block's). Runs that start on an even bit, once added to the
// backslashes, carry past their end and turn over which bits after them are escaped.
[[gnu::always_inline]] inline std::uint64_t escaped_bytes(std::uint64_t backslashes, std::uint64_t* carry)
{
    constexpr std::uint64_t even_bits = 0x5555555555555555;
    backslashes &= ~*carry;
    std::uint64_t follows_backslash = backslashes << 1 | *carry;
    std::uint64_t odd_starts = backslashes & ~even_bits & ~follows_backslash;
    std::uint64_t even_runs;
    *carry = __builtin_add_overflow(odd_starts, backslashes, &even_runs) ? 1 : 0;
    return (even_bits ^ even_runs << 1) & follows_backslash;
}

// Within one block (byte `base` of the bytes given), the string's end: true with its index in
// `end` (`size` where the string breaks at a line feed or NUL, escaped or not), false where the
// block holds neither.
[[gnu::always_inline]] inline bool string_end_in_block(StringClasses c, std::uint64_t* carry, std::size_t base,
                                                       std::size_t size, std::size_t* end)
{
    std::uint64_t ends = c.terminators & ~escaped_bytes(c.backslashes, carry);
    std::uint64_t stops = ends | c.line_ends;
    if (!stops)
        return false;
    *end = (ends & (stops & -stops)) ? base + lowest(stops) : size;
    return true;
}

template <class Wide>
std::size_t find_string_end(const std::uint8_t* bytes, std::size_t size, std::uint8_t terminator)
{
    std::uint64_t carry = 0;
    std::size_t end = size;
    std::size_t at = 0;
    for (; at + block <= size; at += block) {
        if (string_end_in_block(string_classes<Wide>(bytes + at, terminator), &carry, at, size, &end))
            return end;
    }
    if (at == size)
        return size;
    // The padding's first NUL breaks the string where it has not ended.
    Padded rest(bytes, at, size);
    string_end_in_block(string_classes<Wide>(rest.bytes(), terminator), &carry, at, size, &end);
    return end;
}

// Bit 3k for each of the 21 items that a block can hold.
constexpr std::uint64_t item_starts = 0x1249249249249249;

// Of the 21 items at the start of a block, the number that come before the first not of Wine's
// form.
template <class Wide>
[[gnu::always_inline]] inline unsigned wine_items_in_block(const std::uint8_t* p)
{
    typename Wide::V v = Wide::load(p);
    std::uint64_t hexes = Wide::mask(Wide::hex(v));
    std::uint64_t commas = Wide::mask(Wide::equal(v, ','));
    std::uint64_t items = hexes & hexes >> 1 & commas >> 2 & item_starts;
    return items == item_starts ? 21 : lowest(~items & item_starts) / 3;
}

template <class Wide>
std::size_t count_wine_hex_items(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    for (; i + block <= size; i += 63) {
        unsigned items = wine_items_in_block<Wide>(bytes + i);
        if (items < 21)
            return i + 3 * items;
    }
    Padded rest(bytes, i, size);
    return i + 3 * wine_items_in_block<Wide>(rest.bytes());
}

// A continuation line as Wine writes it; 'h' stands for any hex digit.
constexpr char wine_hex_line[] = "  hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,hh,\\\n";
static_assert(sizeof wine_hex_line - 1 == wine_hex_line_length);

// The line is read as two blocks, at its start and at its last block's worth.
constexpr std::size_t second_block = wine_hex_line_length - block;

// Bit i where byte `from` + i of the line is a hex digit (`digits`), or else a fixed byte.
constexpr std::uint64_t template_bits(std::size_t from, bool digits)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < block; ++i) {
        if ((wine_hex_line[from + i] == 'h') == digits)
            bits |= std::uint64_t{1} << i;
    }
    return bits;
}

template <class Wide, std::size_t from>
[[gnu::always_inline]] inline bool block_fits_template(const std::uint8_t* p)
{
    typename Wide::V v = Wide::load(p);
    typename Wide::V fixed = Wide::load(reinterpret_cast<const std::uint8_t*>(wine_hex_line) + from);
    constexpr std::uint64_t digits = template_bits(from, true);
    constexpr std::uint64_t others = template_bits(from, false);
    return (Wide::mask(Wide::hex(v)) & digits) == digits && (Wide::mask(Wide::equal(v, fixed)) & others) == others;
}

// Whether the line at `p`, of which there are wine_hex_line_length bytes, is a continuation line
// of Wine's form.
template <class Wide>
[[gnu::always_inline]] inline bool fits_wine_hex_line(const std::uint8_t* p)
{
    // Its end first: a list's last line, the one most often met that does not fit, ends sooner.
    return p[wine_hex_line_length - 2] == '\\' && p[wine_hex_line_length - 1] == '\n' &&
           block_fits_template<Wide, 0>(p) && block_fits_template<Wide, second_block>(p + second_block);
}

template <class Wide>
std::size_t pass_wine_hex_lines(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i + wine_hex_line_length <= size && fits_wine_hex_line<Wide>(bytes + i))
        i += wine_hex_line_length;
    return i;
}

// The blanks that Wine skips before a line's first byte (isspace, but for the line feed).
[[gnu::always_inline]] inline bool is_leading_blank(std::uint8_t c)
{
    return c == ' ' || c == '\t' || (c >= '\v' && c <= '\r');
}

// What a line can start where no key is tracked: a section line or an option.
[[gnu::always_inline]] inline bool is_line_lead(std::uint8_t c) { return c == '[' || c == '#'; }

// Whether a line whose first three bytes are at `line` bears a mark: it starts with '[', with an
// option that may be "#link" or "#arch=", or with blanks before what may be either. A line of
// blanks and then anything else (Wine's continuation lines of hex lists, which the hex list they
// continue reads) matters to no one.
inline bool starts_marked(const std::uint8_t* line)
{
    if (line[0] == '[')
        return true;
    if (line[0] == '#')
        return line[1] == 'l' || line[1] == 'a';
    return is_leading_blank(line[0]) &&
           (is_line_lead(line[1]) || (is_leading_blank(line[1]) && (is_line_lead(line[2]) || is_leading_blank(line[2]))));
}

// The bytes a block's scan reads past its end: the first three of the line after its last line
// feed.
constexpr std::size_t read_past_block = 3;

// Where pass_unmarked_lines is, from block to block.
struct LineScan {
    static constexpr std::size_t none = SIZE_MAX;
    // The start of the line not passed yet.
    std::size_t line = 0;
    // The longest line passed, where longer than the caller's.
    std::size_t longest;
    // The start of the hex value line whose list may go on over lines up to this one (every line
    // from it on has held a backslash), or none; and the longest line before it.
    std::size_t chain = none;
    std::size_t chain_longest = 0;
    // Whether the line not passed yet holds a backslash, or a hex tag, before the block.
    bool backslash = false;
    bool tag = false;

    // Where the lines passed end: at a chain's start where the lines from there on may be read
    // as a hex list, which only the grammar can tell.
    std::size_t end(std::size_t* longest_passed) const
    {
        *longest_passed = chain == none ? longest : chain_longest;
        return chain == none ? line : chain;
    }

    void measure(std::size_t line_end)
    {
        if (line_end - line > longest)
            longest = line_end - line;
    }
};

// The bits of a block from `from` (at most 64) on.
[[gnu::always_inline]] inline std::uint64_t bits_from(unsigned from)
{
    return from < block ? ~std::uint64_t{0} << from : 0;
}

// The lines that end in a block where no hex list may go on over them, and none holds a NUL or a
// hex tag: each is passed unless the line after it starts marked. Of the line not passed yet,
// only whether it holds a backslash still matters (`backslashes`, the block's).
[[gnu::always_inline]] inline bool pass_plain_lines(const std::uint8_t* p, std::size_t base, std::uint64_t feeds,
                                                    std::uint64_t backslashes, LineScan& scan)
{
    if (feeds) {
        scan.backslash = (backslashes & bits_from(highest(feeds) + 1)) != 0;
    } else {
        scan.backslash = scan.backslash || backslashes != 0;
    }
    for (; feeds; feeds &= feeds - 1) {
        unsigned at = lowest(feeds);
        scan.measure(base + at);
        scan.line = base + at + 1;
        if (starts_marked(p + at + 1))
            return false;
    }
    return true;
}

// The lines of the block at `p` (byte `base` of the bytes given): false where the scan stops.
// Reads read_past_block bytes past the block.
template <class Wide>
[[gnu::always_inline]] inline bool pass_block_lines(const std::uint8_t* p, std::size_t base, LineScan& scan)
{
    typename Wide::V v = Wide::load(p);
    typename Wide::V next = Wide::load(p + 1);
    typename Wide::V nul = Wide::equal(v, '\0');
    typename Wide::V tag = Wide::both(Wide::equal(v, 'x'), Wide::either(Wide::equal(next, ':'), Wide::equal(next, '(')));
    std::uint64_t feeds = Wide::mask(Wide::equal(v, '\n'));
    std::uint64_t backslashes = Wide::mask(Wide::equal(v, '\\'));
    if (scan.chain == LineScan::none && !scan.tag && Wide::mask(Wide::either(nul, tag)) == 0)
        return pass_plain_lines(p, base, feeds, backslashes, scan);
    std::uint64_t nuls = Wide::mask(nul);
    std::uint64_t tags = Wide::mask(tag);
    if (nuls)
        feeds &= (std::uint64_t{1} << lowest(nuls)) - 1;
    unsigned from = 0;
    for (; feeds; feeds &= feeds - 1) {
        unsigned at = lowest(feeds);
        // Below 64: a line feed came before this one.
        std::uint64_t within = ~std::uint64_t{0} << from & ((std::uint64_t{1} << at) - 1);
        bool line_backslash = scan.backslash || (backslashes & within) != 0;
        bool line_tag = scan.tag || (tags & within) != 0;
        // A hex value line within a list that may go on over it is left to the grammar.
        if (line_tag && scan.chain != LineScan::none)
            return false;
        scan.chain_longest = line_backslash && line_tag ? scan.longest : scan.chain_longest;
        scan.chain = !line_backslash ? LineScan::none : line_tag ? scan.line : scan.chain;
        scan.measure(base + at);
        scan.line = base + at + 1;
        scan.backslash = scan.tag = false;
        from = at + 1;
        if (starts_marked(p + at + 1))
            return false;
    }
    if (nuls)
        return false;
    scan.backslash = scan.backslash || (backslashes & bits_from(from));
    scan.tag = scan.tag || (tags & bits_from(from));
    return true;
}

template <class Wide>
std::size_t pass_unmarked_lines(const std::uint8_t* bytes, std::size_t size, std::size_t* longest)
{
    std::uint8_t first[read_past_block] = {};
    std::memcpy(first, bytes, size < read_past_block ? size : read_past_block);
    if (starts_marked(first))
        return 0;
    LineScan scan;
    scan.longest = *longest;
    std::size_t i = 0;
    while (i + wine_hex_line_length + read_past_block <= size) {
        // Within a hex list, its continuation lines of Wine's form are passed whole: each holds a
        // backslash, no NUL and no tag, and the line after it is looked at as after any other.
        if (scan.chain != LineScan::none && i == scan.line && fits_wine_hex_line<Wide>(bytes + i)) {
            i += wine_hex_line_length;
            scan.measure(i - 1);
            scan.line = i;
            if (starts_marked(bytes + i))
                return scan.end(longest);
            continue;
        }
        if (!pass_block_lines<Wide>(bytes + i, i, scan))
            return scan.end(longest);
        // Within a hex list, the next block starts at the line not passed yet, where a
        // continuation line of Wine's form may start.
        if (scan.chain != LineScan::none && scan.line > i) {
            i = scan.line;
            scan.backslash = scan.tag = false;
        } else {
            i += block;
        }
    }
    Padded rest(bytes, i, size);
    for (std::size_t at = i; at < size; at += block) {
        if (!pass_block_lines<Wide>(rest.bytes() + (at - i), at, scan))
            break;
    }
    return scan.end(longest);
}

template <class Wide>
constexpr ScanFunctions functions()
{
    return ScanFunctions{find_line_end<Wide>, find_string_end<Wide>, count_wine_hex_items<Wide>,
                         pass_wine_hex_lines<Wide>, pass_unmarked_lines<Wide>};
}

}  // namespace blocks
}  // namespace hive
