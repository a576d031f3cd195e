// The POSIX primitives under the shared output rules: the user's default locale picked from the
// environment and Wine's locale data as Wine picks it, conversion by Windows' own code page
// tables, the terminal's character set standing in for the console's input code page, and the C
// runtime's stdout.
#include "platform/platform.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "nls/codepages.h"
#include "nls/codesets.h"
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

// The value of the first of `variables` that is set and not empty, as the C library picks a
// locale category's name; empty when none is.
template <std::size_t count>
std::string_view first_set_variable(const char* const (&variables)[count])
{
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

// ---- The user's default locale, as Wine 8 picks it from the environment

// Wine takes no longer Unix locale name (LOCALE_NAME_MAX_LENGTH).
constexpr std::size_t max_unix_name_length = 84;
// Room for the longest Windows name made from such a name.
constexpr std::size_t max_windows_name_length = 128;

// en-US: Wine's locale where it finds none, and for "C" and "POSIX".
constexpr CodePage en_us_code_page = 1252;

// Whether the C library can set the locale categories of `mask` from the environment, as
// setlocale(category, "") would, without touching the process's own locale.
bool environment_locale_can_be_set(int mask)
{
    locale_t l = newlocale(mask, "", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0))
        return false;
    freelocale(l);
    return true;
}

// The name that setlocale(category, NULL) reports once the environment's locale is set:
// the first non-empty of LC_ALL, the category's own variable, LANG; "C" for none and "POSIX".
template <std::size_t count>
std::string_view category_name(const char* const (&variables)[count])
{
    std::string_view name = first_set_variable(variables);
    return name.empty() || name == "POSIX" ? "C" : name;
}

// Wine sets LC_CTYPE from the environment on its own before the whole locale: where the whole
// cannot be set, LC_CTYPE still has its name and every other category stays "C".
std::string_view messages_locale_name(bool whole_locale_set)
{
    static constexpr const char* variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    return whole_locale_set ? category_name(variables) : "C";
}

std::string_view ctype_locale_name(bool whole_locale_set)
{
    static constexpr const char* variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    return whole_locale_set || environment_locale_can_be_set(LC_CTYPE_MASK) ? category_name(variables)
                                                                             : "C";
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
        name.append("en-US");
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

// Finds the Windows locale that Wine makes of a category's name. Where that is "C", Wine
// takes LC_ALL's value instead, even one that the C library could not set.
Found find_windows_locale(std::string_view unix_name, nls::WindowsLocale& locale)
{
    if (unix_name == "C") {
        static constexpr const char* variables[] = {"LC_ALL"};
        unix_name = first_set_variable(variables);
        if (unix_name.empty())
            return Found::no_name;
    }
    if (unix_name.size() > max_unix_name_length)
        return Found::no_name;
    WindowsName name;
    make_windows_name(unix_name, name);
    return nls::find_locale(name.view(), locale) ? Found::locale : Found::no_such_locale;
}

// The ANSI code page of the locale that Wine gives a Windows program as the user's default:
// the one of LC_MESSAGES; where Wine knows no locale of that name, the one of LC_CTYPE (Wine's
// system locale), unless that is custom or unknown too; otherwise en-US.
CodePage wine_user_ansi_code_page()
{
    bool whole_locale_set = environment_locale_can_be_set(LC_ALL_MASK);
    nls::WindowsLocale locale;
    switch (find_windows_locale(messages_locale_name(whole_locale_set), locale)) {
    case Found::locale:
        return locale.ansi_code_page;
    case Found::no_name:
        return en_us_code_page;
    case Found::no_such_locale:
        break;
    }
    if (find_windows_locale(ctype_locale_name(whole_locale_set), locale) == Found::locale &&
        !locale.custom)
        return locale.ansi_code_page;
    return en_us_code_page;
}

// ---- The terminal's character set

// No codeset, or one without a table here: ASCII, so that the terminal is never sent bytes it
// would show as other characters; anything beyond ASCII then reads "?".
constexpr CodePage fallback_console_code_page = 20127;

CodePage code_page_of_codeset(std::string_view codeset)
{
    CodePage code_page = nls::code_page_of_codeset(codeset);
    return code_page != 0 ? code_page : fallback_console_code_page;
}

// ---- Conversion

static_assert(nls::max_encoded_bytes <= max_char_bytes);

}  // namespace

CodePage user_ansi_code_page()
{
    CodePage code_page = wine_user_ansi_code_page();
    return nls::find_table(code_page) != nullptr ? code_page : 0;
}

std::size_t convert_unit(CodePage code_page, char16_t unit, char (&out)[max_char_bytes])
{
    nls::Encoded encoded;
    return nls::encode(code_page, unit, out, &encoded) && !encoded.used_default ? encoded.length : 0;
}

bool stdout_is_console()
{
    return isatty(STDOUT_FILENO) == 1;
}

CodePage console_input_code_page()
{
    // The locale as setlocale(LC_CTYPE, "") would pick it, without touching the process's own.
    if (locale_t terminal = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        // The thread's locale for a moment, not nl_langinfo_l: in a static glibc that gives the
        // "C" codeset for every locale.
        locale_t previous = uselocale(terminal);
        CodePage code_page = code_page_of_codeset(nl_langinfo(CODESET));
        uselocale(previous);
        freelocale(terminal);
        return code_page;
    }
    static constexpr const char* variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    return code_page_of_codeset(parse_locale_name(first_set_variable(variables)).codeset);
}

namespace {

// What bytes that are no character of their code page become in `to`: its default character,
// "?" where it has no table.
std::size_t default_char(CodePage to, char (&out)[max_char_bytes])
{
    if (const nls::CodePageTable* table = nls::find_table(to))
        return nls::default_char(*table, out);
    out[0] = '?';
    return 1;
}

}  // namespace

std::size_t reencode_char(CodePage from, CodePage to, const char* in, std::size_t length,
                          char (&out)[max_char_bytes])
{
    // One character of a code page with a table is one UTF-16 unit. Where `to` lacks it, it
    // becomes the default character, as WideCharToMultiByte writes it with no lpUsedDefaultChar.
    const nls::CodePageTable* source = nls::find_table(from);
    char16_t unit;
    nls::Encoded encoded;
    if (source == nullptr || !nls::decodes(*source) || length == 0 ||
        nls::decode_char(*source, in, length, &unit) != length || !nls::encode(to, unit, out, &encoded))
        return default_char(to, out);
    return encoded.length;
}

void write_stdout(const char* bytes, std::size_t length)
{
    std::fwrite(bytes, 1, length, stdout);
}

}  // namespace platform
