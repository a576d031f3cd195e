// The locales of an environment as Wine 8 or Wine 10 picks them, from that Wine's own locale data.
#include "platform/locale-posix.h"

#include "nls/locales.h"

namespace platform {
namespace {

// ---- Locale names: language[_TERRITORY][.codeset][@modifier]

struct LocaleName {
    std::string_view language;
    std::string_view territory;
    std::string_view codeset;
    std::string_view modifier;
};

// Splits `name` at its first `separator`: returns what follows, keeps what stands before. Without
// the separator the part is a null view; with nothing after it, an empty one that is not null.
std::string_view take_suffix(std::string_view& name, char separator)
{
    std::size_t at = name.find(separator);
    if (at == std::string_view::npos)
        return {};
    // Not substr: its bounds check would tie the binary to libstdc++ for the exception it throws.
    std::string_view suffix(name.data() + at + 1, name.size() - at - 1);
    name.remove_suffix(name.size() - at);
    return suffix;
}

LocaleName parse_locale_name(std::string_view name)
{
    LocaleName parts;
    parts.modifier = take_suffix(name, '@');
    parts.codeset = take_suffix(name, '.');
    parts.territory = take_suffix(name, '_');
    parts.language = name;
    return parts;
}

// The value that the C library takes for a locale category: the first set of LC_ALL, the
// category's own variable, LANG; empty when none is.
std::string_view category_value(const LocaleVariables& variables, std::string_view own)
{
    if (!variables.lc_all.empty())
        return variables.lc_all;
    return !own.empty() ? own : variables.lang;
}

// ---- The user's default locale

// Wine takes no longer Unix locale name (LOCALE_NAME_MAX_LENGTH).
constexpr std::size_t max_unix_name_length = 84;
// Room for the longest Windows name made from such a name.
constexpr std::size_t max_windows_name_length = 128;

// en-US: Wine's locale where it finds none, and for "C" and "POSIX".
constexpr std::string_view en_us_name = "en-US";

// The name that setlocale(category, NULL) reports once the environment's locale is set: "C" for
// none and "POSIX".
std::string_view category_name(std::string_view value)
{
    return value.empty() || value == "POSIX" ? "C" : value;
}

// The script subtag that Wine puts after the language for a modifier; the rest it ignores
// (letter case counts).
struct ScriptModifier {
    std::string_view modifier;
    std::string_view script;
};

constexpr ScriptModifier script_modifiers[] = {
    {"arabic", "-Arab"},   {"chakma", "-Cakm"},     {"cherokee", "-Cher"}, {"cyrillic", "-Cyrl"},
    {"devanagari", "-Deva"}, {"gurmukhi", "-Guru"}, {"javanese", "-Java"}, {"latin", "-Latn"},
    {"mongolian", "-Mong"}, {"syriac", "-Syrc"},    {"tifinagh", "-Tfng"}, {"tibetan", "-Tibt"},
    {"vai", "-Vaii"},      {"yi", "-Yiii"},
};

std::string_view script_of(std::string_view modifier)
{
    for (const ScriptModifier& m : script_modifiers) {
        if (m.modifier == modifier)
            return m.script;
    }
    return {};
}

class WindowsName {
public:
    // What does not fit is left out: no name that Wine takes comes near it.
    void append(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size() && length_ < sizeof text_; ++i)
            text_[length_++] = text[i];
    }
    std::string_view view() const { return {text_, length_}; }

private:
    char text_[max_windows_name_length];
    std::size_t length_ = 0;
};

// A part of a locale name that its separator introduces, even when nothing follows it.
bool is_present(std::string_view part)
{
    return part.data() != nullptr;
}

// Turns language[_TERRITORY][.codeset][@modifier] into the name of a Windows locale as Wine
// does: the codeset goes, a script modifier becomes a subtag, "@saaho" is the language ssy and
// "@valencia" a variant. A name without any separator stands as it is, "C" and "POSIX" for
// en-US.
void make_windows_name(std::string_view unix_name, WindowsName& name)
{
    if (unix_name == "C" || unix_name == "POSIX") {
        name.append(en_us_name);
        return;
    }
    LocaleName parts = parse_locale_name(unix_name);
    name.append(parts.modifier == "saaho" ? "ssy" : parts.language);
    name.append(script_of(parts.modifier));
    if (is_present(parts.territory)) {
        name.append("-");
        name.append(parts.territory);
    }
    if (parts.modifier == "valencia")
        name.append("-valencia");
}

enum class Found { locale, no_such_locale, no_name };

const nls::LocaleTable& locale_table_of(WineRules rules)
{
    return rules == WineRules::wine8 ? nls::wine8_locales : nls::wine10_locales;
}

nls::WindowsLocale en_us_locale(WineRules rules)
{
    nls::WindowsLocale locale{};
    nls::find_locale(locale_table_of(rules), en_us_name, locale);  // always in Wine's data
    return locale;
}

// Wine 10 cuts a name that its data lacks at the last '-' until it knows one (sr-RS is sr,
// be-Latn-BY be-Latn, then be); Wine 8 tries the name once.
bool find_in_wine_data(WineRules rules, std::string_view name, nls::WindowsLocale& locale)
{
    const nls::LocaleTable& table = locale_table_of(rules);
    for (;;) {
        if (nls::find_locale(table, name, locale))
            return true;
        std::size_t cut = name.rfind('-');
        if (rules == WineRules::wine8 || cut == std::string_view::npos)
            return false;
        name.remove_suffix(name.size() - cut);
    }
}

// Finds the Windows locale that Wine makes of a category's name. Where that is "C", Wine
// takes LC_ALL's value instead, even one that the C library could not set.
Found find_windows_locale(const LocaleVariables& variables, std::string_view unix_name,
                          WineRules rules, nls::WindowsLocale& locale)
{
    if (unix_name == "C") {
        unix_name = variables.lc_all;
        if (unix_name.empty())
            return Found::no_name;
    }
    if (unix_name.size() > max_unix_name_length)
        return Found::no_name;
    WindowsName name;
    make_windows_name(unix_name, name);
    return find_in_wine_data(rules, name.view(), locale) ? Found::locale : Found::no_such_locale;
}

}  // namespace

// The locale of LC_MESSAGES; where Wine knows no locale of that name, the one of LC_CTYPE
// (Wine's system locale), unless that is custom or unknown too; otherwise en-US. Where the whole
// locale cannot be set, every category is "C" but LC_CTYPE, which Wine sets on its own: then
// only a name in LC_ALL finds no locale, and it names LC_CTYPE's too, so en-US follows.
CodePage wine_user_ansi_code_page(const LocaleVariables& variables, bool settable, WineRules rules)
{
    std::string_view messages =
        settable ? category_name(category_value(variables, variables.lc_messages)) : "C";
    nls::WindowsLocale locale;
    switch (find_windows_locale(variables, messages, rules, locale)) {
    case Found::locale:
        return locale.ansi_code_page;
    case Found::no_name:
        return en_us_locale(rules).ansi_code_page;
    case Found::no_such_locale:
        break;
    }
    if (settable &&
        find_windows_locale(variables, category_name(category_value(variables, variables.lc_ctype)),
                            rules, locale) == Found::locale &&
        !locale.custom)
        return locale.ansi_code_page;
    return en_us_locale(rules).ansi_code_page;
}

CodePage wine_console_code_page(const LocaleVariables& variables, bool ctype_settable,
                                WineRules rules)
{
    std::string_view ctype =
        ctype_settable ? category_name(category_value(variables, variables.lc_ctype)) : "C";
    nls::WindowsLocale locale;
    if (find_windows_locale(variables, ctype, rules, locale) != Found::locale || locale.custom)
        locale = en_us_locale(rules);
    return locale.oem_code_page;
}

}  // namespace platform
