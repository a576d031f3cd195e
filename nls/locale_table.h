// The locale names that Wine knows, generated from its locale database, locale.nls, into one
// locale_table_wine<N>.cpp for each Wine version N whose data the tool follows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nls {

struct LocaleEntry {
    std::uint16_t name;           // where its name starts in its table's names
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

struct LocaleTable {
    const char* names;           // every name, each ended by a NUL, in byte order
    const LocaleEntry* entries;  // in the same order
    std::size_t count;
};

// One table for each Wine whose locale.nls the tool follows (locale_table_wine<N>.cpp).
extern const LocaleTable wine8_locales;
extern const LocaleTable wine10_locales;
inline const LocaleTable* const locale_tables[] = {&wine8_locales, &wine10_locales};

}  // namespace nls
