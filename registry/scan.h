// Wide scans over the bytes of the buffer, for the two places where a hive's reading touches
// every byte: finding where a line ends, and passing over the hex lists that Wine writes for
// binary data (about half of a large hive's bytes). Sixteen bytes at a time with SSE2, which
// every x86-64 processor has; a byte at a time elsewhere, with the same answers.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hive {

inline bool is_hex_digit_byte(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// The first line feed or NUL byte, or `size` where there is neither.
inline std::size_t find_line_end(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, nul)));
        if (hits)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    while (i < size && bytes[i] != '\n' && bytes[i] != '\0')
        ++i;
    return i;
}

// Where a quoted string's terminator is, passing over each byte that a backslash escapes: its
// index, or `size` where the string breaks first (at a line feed or NUL, or a backslash before
// one) or runs past the bytes given.
inline std::size_t find_string_end(const std::uint8_t* bytes, std::size_t size, std::uint8_t terminator)
{
    std::size_t i = 0;
    while (i < size) {
        std::size_t hit = i;
#if defined(__SSE2__)
        const __m128i end = _mm_set1_epi8(static_cast<char>(terminator));
        const __m128i escape = _mm_set1_epi8('\\');
        const __m128i line_feed = _mm_set1_epi8('\n');
        const __m128i nul = _mm_setzero_si128();
        for (; hit + 16 <= size; hit += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + hit));
            __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, end), _mm_cmpeq_epi8(chunk, escape)),
                                         _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, nul)));
            if (int found = _mm_movemask_epi8(stops)) {
                hit += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
                break;
            }
        }
#endif
        while (hit < size && bytes[hit] != terminator && bytes[hit] != '\\' && bytes[hit] != '\n' && bytes[hit] != '\0')
            ++hit;
        if (hit == size || bytes[hit] == terminator)
            return hit;
        if (bytes[hit] != '\\' || hit + 1 == size || bytes[hit + 1] == '\n' || bytes[hit + 1] == '\0')
            return size;
        i = hit + 2;
    }
    return size;
}

// How many bytes from the start are items of two hex digits, each directly followed by a comma
// ("41,00,": Wine's own form): a whole number of such items, each of which a hex list reads as
// one byte and the comma after it, as its general rule would.
inline std::size_t count_wine_hex_items(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Fifteen bytes of sixteen are five items: hex digits, and commas at every third byte.
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i zero = _mm_set1_epi8('0' - 128);
    const __m128i ten = _mm_set1_epi8(-128 + 10);
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8('a' - 128);
    const __m128i six = _mm_set1_epi8(-128 + 6);
    for (; i + 16 <= size; i += 15) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i digit = _mm_cmplt_epi8(_mm_sub_epi8(chunk, zero), ten);
        __m128i letter = _mm_cmplt_epi8(_mm_sub_epi8(_mm_or_si128(chunk, lower), a), six);
        unsigned commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, comma)));
        unsigned hexes = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
        // Bit 3k set where item k of the five is two hex digits and a comma.
        constexpr unsigned item_starts = 0x1249;
        unsigned items = hexes & hexes >> 1 & commas >> 2 & item_starts;
        if (items != item_starts)
            return i + 3 * (static_cast<unsigned>(__builtin_ctz(~items & item_starts)) / 3);
    }
#endif
    while (i + 3 <= size && is_hex_digit_byte(bytes[i]) && is_hex_digit_byte(bytes[i + 1]) && bytes[i + 2] == ',')
        i += 3;
    return i;
}

}  // namespace hive
