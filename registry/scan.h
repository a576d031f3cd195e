// The scans that touch every byte of a hive: where a line ends, where a quoted string ends, the
// hex items that Wine writes for binary data, Wine's own continuation lines of a hex list, and
// the lines that matter to no one (most of a large hive). Each has three paths with the same
// answers: plain code (the reference, on every processor), SSE2 and AVX2 (x86, where the
// processor has them); the widest the processor has is chosen when the first scan runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hive {

inline bool is_hex_digit_byte(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

enum class ScanPath { plain, sse2, avx2 };

struct ScanFunctions {
    std::size_t (*find_line_end)(const std::uint8_t* bytes, std::size_t size);
    std::size_t (*find_string_end)(const std::uint8_t* bytes, std::size_t size, std::uint8_t terminator);
    std::size_t (*count_wine_hex_items)(const std::uint8_t* bytes, std::size_t size);
    std::size_t (*pass_wine_hex_lines)(const std::uint8_t* bytes, std::size_t size);
    std::size_t (*pass_unmarked_lines)(const std::uint8_t* bytes, std::size_t size, std::size_t* longest);
};

// The widest path this processor has.
ScanPath best_scan_path();

// Makes every scan from here on take `path`: false, with nothing changed, where this build or
// this processor lacks it.
bool use_scan_path(ScanPath path);

// The path taken, once the first scan has chosen it.
extern const ScanFunctions* chosen_scan;

inline const ScanFunctions& scan_functions()
{
    if (!chosen_scan)
        use_scan_path(best_scan_path());
    return *chosen_scan;
}

// The first line feed or NUL byte, or `size` where there is neither.
inline std::size_t find_line_end(const std::uint8_t* bytes, std::size_t size)
{
    return scan_functions().find_line_end(bytes, size);
}

// Where a quoted string's terminator is, passing over each byte that a backslash escapes: its
// index, or `size` where the string breaks first (at a line feed or NUL, or a backslash before
// one) or runs past the bytes given.
inline std::size_t find_string_end(const std::uint8_t* bytes, std::size_t size, std::uint8_t terminator)
{
    return scan_functions().find_string_end(bytes, size, terminator);
}

// How many bytes from the start are items of two hex digits, each directly followed by a comma
// ("41,00,": Wine's own form): a whole number of such items, each of which a hex list reads as
// one byte and the comma after it, as its general rule would.
inline std::size_t count_wine_hex_items(const std::uint8_t* bytes, std::size_t size)
{
    return scan_functions().count_wine_hex_items(bytes, size);
}

// The length of a continuation line of a hex list as Wine writes one: two blanks, 25 items of
// Wine's form, a backslash and the line feed.
constexpr std::size_t wine_hex_line_length = 79;

// How many bytes from the start, a line's start, are whole continuation lines of Wine's form: a
// multiple of wine_hex_line_length. Each reads as the general rule of a hex list would: its
// items, then the list goes on over the next line.
inline std::size_t pass_wine_hex_lines(const std::uint8_t* bytes, std::size_t size)
{
    return scan_functions().pass_wine_hex_lines(bytes, size);
}

// From a line's start, how many bytes are whole lines (each ended by a line feed within `size`)
// that bear none of the marks of a line that may matter where no key is tracked: a start of '[',
// of '#' before 'l' or 'a' ("#link", "#arch="), of a blank before '[' or '#', or of two blanks
// before '[', '#' or a third blank; a NUL, or "x:" or "x(" (the end of a hex tag) anywhere. The longest of them,
// without its line feed, is stored in `longest` where it is longer than `longest` was.
inline std::size_t pass_unmarked_lines(const std::uint8_t* bytes, std::size_t size, std::size_t* longest)
{
    return scan_functions().pass_unmarked_lines(bytes, size, longest);
}

}  // namespace hive
