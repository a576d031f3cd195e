// Wine's locales by name.
#pragma once

#include <cstdint>
#include <string_view>

#include "nls/locale_table.h"

namespace nls {

struct WindowsLocale {
    std::uint16_t ansi_code_page;  // 0 where the locale has none (written only in Unicode)
    std::uint16_t oem_code_page;   // UTF-8 where the locale has no other
    bool custom;
};

// Finds the locale that the Wine of `table` knows by `name`, letter case aside and "_" the same
// as "-". Returns false when it knows none.
bool find_locale(const LocaleTable& table, std::string_view name, WindowsLocale& found);

}  // namespace nls
