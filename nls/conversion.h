// Windows' conversion between UTF-16 and the code pages that the tool can meet, from the tables
// that Windows itself uses (generated from Wine's copies into code_page_data.cpp), one
// character at a time as WideCharToMultiByte and MultiByteToWideChar convert it with flags 0.
#pragma once

#include <cstddef>

#include "nls/code_page_number.h"

namespace nls {

struct CodePageTable;

// The table of a code page, or null when there is none (UTF-8, which is computed, among them).
const CodePageTable* find_table(CodePage code_page);

// The most bytes that encode writes.
inline constexpr std::size_t max_encoded_bytes = 3;

struct Encoded {
    std::size_t length;
    // The code page lacks the unit (a best fit does not count): the bytes are its default
    // character, as WideCharToMultiByte reports through lpUsedDefaultChar.
    bool used_default;
};

// WideCharToMultiByte(code page, 0, &unit, 1, ...), into at least max_encoded_bytes at `out`, for
// a code page with a table or UTF-8 (where a surrogate half on its own becomes U+FFFD, which Wine
// reports as the default character). False for any other code page: nothing is written.
bool encode(CodePage code_page, char16_t unit, char* out, Encoded* encoded);

// The code page's default character, as encode writes it for a unit the code page lacks.
std::size_t default_char(const CodePageTable& table, char* out);

// Whether the table decodes: only the ANSI and OEM code pages of locales, which text is read
// from, carry decoding blocks.
bool decodes(const CodePageTable& table);

// MultiByteToWideChar(code page, 0, ...) of the first character of the `length` bytes at `in`
// (length > 0), for a table that decodes: a lead byte with no trail byte, or with a zero one, is
// the Unicode default character on its own. Returns the number of bytes the character takes.
std::size_t decode_char(const CodePageTable& table, const char* in, std::size_t length,
                        char16_t* unit);

// The units that MultiByteToWideChar(code page, 0, ...) makes of the first character of the
// `length` bytes at `in` (length > 0): a pair of surrogates for a UTF-8 character beyond U+FFFF.
struct Decoded {
    std::size_t bytes;  // that the character takes; 0 for a code page that is neither below
    std::size_t units;
    char16_t unit[2];
};

// For a table that decodes (as decode_char) or UTF-8, where a byte that starts no character, or
// the start of one that is broken off, is U+FFFD as Wine reads it.
Decoded decode(CodePage code_page, const char* in, std::size_t length);

}  // namespace nls
