// The locale names that Wine knows, generated from its locale database into locale_table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nls {

struct LocaleEntry {
    std::uint16_t name;           // where its name starts in locale_names
    std::uint16_t code_page;      // its ANSI code page, 0 where it has none
    std::uint16_t oem_code_page;  // its OEM code page, UTF-8 where it has no other
    bool custom;  // no default LCID of its own: Wine never takes it as the system locale
};

// As Wine matches locale names: letter case aside, and "_" the same as "-" (ja-JP_radstr is
// ja-jp-radstr). The table holds its names folded so, and a name looked up is folded so.
inline char folded_name_char(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c == '_' ? '-' : c;
}

extern const char locale_names[];
extern const LocaleEntry locale_entries[];
extern const std::size_t locale_count;

}  // namespace nls
