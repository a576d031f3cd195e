/*
 * Finds a locale by binary search, folding only the caller's name, character by character, so the
 * table must already hold folded names in byte order.
 */
#include "nls/locales.h"

#include "nls/locale_table.h"

namespace nls {
namespace {

// Orders `name` against a table name as the table is sorted: byte by byte, after folding
// `name`.
int compare(std::string_view name, const char* table_name)
{
    std::size_t i = 0;
    for (; i < name.size() && table_name[i] != '\0'; ++i) {
        unsigned char a = static_cast<unsigned char>(folded_name_char(name[i]));
        unsigned char b = static_cast<unsigned char>(table_name[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // All bytes so far are equal and at least one name has ended: the shorter sorts first, "en"
    // before "en-us".
    if (i < name.size())
        return 1;
    return table_name[i] == '\0' ? 0 : -1;
}

}  // namespace

bool find_locale(const LocaleTable& table, std::string_view name, WindowsLocale& found)
{
    // A match can only lie in [low, high), which shrinks each round; an empty table gives false at
    // once.
    std::size_t low = 0;
    std::size_t high = table.count;
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        const LocaleEntry& entry = table.entries[middle];
        int order = compare(name, table.names + entry.name);
        if (order == 0) {
            found = {entry.code_page, entry.oem_code_page, entry.custom};
            return true;
        }
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return false;
}

}  // namespace nls
