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
//   within(v, low, high) bytes from low to high, for bounds below 0x80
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

template <class Wide>
[[gnu::always_inline]] inline std::uint64_t string_stops(const std::uint8_t* p, std::uint8_t terminator)
{
    typename Wide::V v = Wide::load(p);
    return Wide::mask(Wide::either(Wide::either(Wide::equal(v, terminator), Wide::equal(v, '\\')),
                                   Wide::either(Wide::equal(v, '\n'), Wide::equal(v, '\0'))));
}

// Within one block of stops (bit i for byte `base` + i), the string's end: true with its index
// in `end` (`size` where it breaks, or runs past the bytes given), false where the block holds
// none and the string goes on at `from` (past the block, after an escape at its end).
[[gnu::always_inline]] inline bool string_end_in_block(const std::uint8_t* bytes, std::size_t size, std::uint8_t terminator,
                                                       std::uint64_t stops, std::size_t base, std::size_t* from,
                                                       std::size_t* end)
{
    stops &= ~std::uint64_t{0} << (*from - base);
    while (stops) {
        std::size_t hit = base + lowest(stops);
        if (hit >= size || bytes[hit] == terminator) {
            *end = hit < size ? hit : size;
            return true;
        }
        if (bytes[hit] != '\\' || hit + 1 == size || bytes[hit + 1] == '\n' || bytes[hit + 1] == '\0') {
            *end = size;
            return true;
        }
        *from = hit + 2;
        if (*from - base >= block)
            return false;
        stops &= ~std::uint64_t{0} << (*from - base);
    }
    *from = *from > base + block ? *from : base + block;
    return false;
}

template <class Wide>
std::size_t find_string_end(const std::uint8_t* bytes, std::size_t size, std::uint8_t terminator)
{
    std::size_t from = 0;
    std::size_t end = size;
    std::size_t at = 0;
    for (; at + block <= size; at = from) {
        if (string_end_in_block(bytes, size, terminator, string_stops<Wide>(bytes + at, terminator), at, &from, &end))
            return end;
    }
    if (at >= size)
        return size;
    Padded rest(bytes, at, size);
    string_end_in_block(bytes, size, terminator, string_stops<Wide>(rest.bytes(), terminator), at, &from, &end);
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

template <class Wide>
std::size_t pass_wine_hex_lines(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i + wine_hex_line_length <= size && block_fits_template<Wide, 0>(bytes + i) &&
           block_fits_template<Wide, second_block>(bytes + i + second_block))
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
    // The start of the hex value line whose list may go on over lines up to this one (every line
    // from it on has held a backslash), or none; and the longest line before it.
    std::size_t chain = none;
    std::size_t chain_longest = 0;
    // Whether the line not passed yet holds a backslash, or a hex tag, before the block.
    bool backslash = false;
    bool tag = false;

    // Where the lines passed end: at a chain's start where the lines from there on may be read
    // as a hex list, which only the grammar can tell.
    std::size_t end(std::size_t* longest) const
    {
        if (chain == none)
            return line;
        *longest = chain_longest;
        return chain;
    }
};

// The bits of a block from `from` (at most 64) on.
[[gnu::always_inline]] inline std::uint64_t bits_from(unsigned from)
{
    return from < block ? ~std::uint64_t{0} << from : 0;
}

// The lines of the block at `p` (byte `base` of the bytes given): false where the scan stops.
// Reads read_past_block bytes past the block.
template <class Wide>
[[gnu::always_inline]] inline bool pass_block_lines(const std::uint8_t* p, std::size_t base, LineScan& scan,
                                                    std::size_t* longest)
{
    typename Wide::V v = Wide::load(p);
    typename Wide::V next = Wide::load(p + 1);
    std::uint64_t nuls = Wide::mask(Wide::equal(v, '\0'));
    std::uint64_t feeds = Wide::mask(Wide::equal(v, '\n'));
    std::uint64_t backslashes = Wide::mask(Wide::equal(v, '\\'));
    std::uint64_t tags = Wide::mask(Wide::both(Wide::equal(v, 'x'), Wide::either(Wide::equal(next, ':'), Wide::equal(next, '('))));
    if (nuls)
        feeds &= (std::uint64_t{1} << lowest(nuls)) - 1;
    unsigned from = 0;
    for (; feeds; feeds &= feeds - 1) {
        unsigned at = lowest(feeds);
        std::uint64_t within = bits_from(from) & ((std::uint64_t{1} << at) - 1);
        bool backslash = scan.backslash || (backslashes & within);
        bool tag = scan.tag || (tags & within);
        // A hex value line within a list that may go on over it is left to the grammar.
        if (tag && scan.chain != LineScan::none)
            return false;
        std::size_t before = *longest;
        std::size_t end = base + at;
        if (end - scan.line > *longest)
            *longest = end - scan.line;
        if (!backslash) {
            scan.chain = LineScan::none;
        } else if (tag) {
            scan.chain = scan.line;
            scan.chain_longest = before;
        }
        scan.line = end + 1;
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
    std::size_t i = 0;
    for (; i + block + read_past_block <= size; i += block) {
        if (!pass_block_lines<Wide>(bytes + i, i, scan, longest))
            return scan.end(longest);
    }
    Padded rest(bytes, i, size);
    for (std::size_t at = i; at < size; at += block) {
        if (!pass_block_lines<Wide>(rest.bytes() + (at - i), at, scan, longest))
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
