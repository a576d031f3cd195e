// The layout of the generated code page tables (code_page_data.cpp), shared by the generator
// that writes them and the conversion that reads them. Each direction of a code page is one
// 65,536-entry table, split by the key's high byte into blocks of 256 entries; identical blocks
// are stored once for all code pages. Indexes rather than pointers: a static-pie binary would
// otherwise relocate every entry at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nls {

struct CodePageTable {
    std::uint16_t number;
    // What a unit that the code page lacks becomes, and what bytes that are no character become.
    std::uint16_t default_char;
    char16_t unicode_default_char;
    // The unit that default_char decodes to: a unit that the table gives default_char for is
    // converted only when it is this one.
    char16_t default_char_unit;
    // Where the code page's 256 block numbers start in `block_numbers`. Encoding is keyed by
    // the UTF-16 unit, giving a byte or a lead and trail byte as one number; decoding by a byte,
    // or by a lead byte followed by its trail byte, giving the unit. Only a code page that text
    // is read from is decoded (the ANSI code page of a user locale, which text is re-encoded
    // from, and an OEM code page, which Wine's console reads): the others have no_decoding.
    std::uint32_t encoding_index;
    std::uint32_t decoding_index;
};

namespace tables {

inline constexpr std::size_t block_size = 256;

// In a decoding index: no character starts with this byte.
inline constexpr std::uint16_t no_block = 0xFFFF;

// A code page without decoding blocks.
inline constexpr std::uint32_t no_decoding = 0xFFFFFFFF;

extern const CodePageTable code_pages[];
extern const std::size_t code_page_count;
extern const std::uint16_t block_numbers[];
extern const std::uint16_t blocks[][block_size];

}  // namespace tables
}  // namespace nls
