// The POSIX primitives under the shared output rules: the user's default locale read from the
// environment as Wine reads it, conversion by Windows' own code page tables, the terminal's
// character set standing in for the console's input code page, and the C runtime's stdout.
#include "platform/platform.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "nls/codepages.h"

namespace platform {
namespace {

// ---- Locale names: language[_TERRITORY][.codeset][@modifier]

struct LocaleName {
    std::string_view language;
    std::string_view territory;
    std::string_view codeset;
    std::string_view modifier;
};

// Splits `name` at its first `separator`: returns what follows, keeps what stands before.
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

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i])
            return false;
    }
    return true;
}

// ---- The user's ANSI code page

// Read in order, the first that matches wins; an empty territory or modifier matches any.
struct LanguageRule {
    std::string_view language;
    std::string_view territory;
    std::string_view modifier;
    CodePage code_page;
};

constexpr CodePage unicode_only = 0;

constexpr LanguageRule language_rules[] = {
    {"th", "", "", 874},
    {"ja", "", "", 932},
    {"zh", "tw", "", 950}, {"zh", "hk", "", 950}, {"zh", "mo", "", 950}, {"zh", "", "", 936},
    {"ko", "", "", 949},
    {"cs", "", "", 1250}, {"hu", "", "", 1250}, {"pl", "", "", 1250}, {"ro", "", "", 1250},
    {"sk", "", "", 1250}, {"sl", "", "", 1250}, {"hr", "", "", 1250}, {"sq", "", "", 1250},
    {"bs", "", "", 1250}, {"sr", "", "latin", 1250},
    {"ru", "", "", 1251}, {"uk", "", "", 1251}, {"be", "", "", 1251}, {"bg", "", "", 1251},
    {"mk", "", "", 1251}, {"sr", "", "", 1251}, {"kk", "", "", 1251}, {"ky", "", "", 1251},
    {"tt", "", "", 1251}, {"mn", "", "", 1251}, {"uz", "", "cyrillic", 1251},
    {"az", "", "cyrillic", 1251},
    {"el", "", "", 1253},
    {"tr", "", "", 1254}, {"az", "", "", 1254}, {"uz", "", "", 1254},
    {"he", "", "", 1255}, {"iw", "", "", 1255},
    {"ar", "", "", 1256}, {"fa", "", "", 1256}, {"ur", "", "", 1256},
    {"et", "", "", 1257}, {"lv", "", "", 1257}, {"lt", "", "", 1257},
    {"vi", "", "", 1258},
    // Written only in Unicode on Windows: such a locale has no ANSI code page.
    {"hi", "", "", unicode_only}, {"bn", "", "", unicode_only}, {"pa", "", "", unicode_only},
    {"gu", "", "", unicode_only}, {"or", "", "", unicode_only}, {"ta", "", "", unicode_only},
    {"te", "", "", unicode_only}, {"kn", "", "", unicode_only}, {"ml", "", "", unicode_only},
    {"mr", "", "", unicode_only}, {"ne", "", "", unicode_only}, {"si", "", "", unicode_only},
    {"ka", "", "", unicode_only}, {"hy", "", "", unicode_only}, {"am", "", "", unicode_only},
    {"km", "", "", unicode_only}, {"lo", "", "", unicode_only}, {"bo", "", "", unicode_only},
    {"dv", "", "", unicode_only},
};

// Every other language, and "C", "POSIX" or no name at all, which Wine takes as en-US.
constexpr CodePage default_ansi_code_page = 1252;

bool matches(const LanguageRule& rule, const LocaleName& name)
{
    return equals_ignoring_case(name.language, rule.language) &&
           (rule.territory.empty() || equals_ignoring_case(name.territory, rule.territory)) &&
           (rule.modifier.empty() || equals_ignoring_case(name.modifier, rule.modifier));
}

CodePage ansi_code_page_of(const LocaleName& name)
{
    for (const LanguageRule& rule : language_rules) {
        if (matches(rule, name))
            return rule.code_page;
    }
    return default_ansi_code_page;
}

// ---- The terminal's character set

// Names compare as glibc normalises codesets: case and punctuation aside ("UTF-8" is "utf8").
bool same_codeset(std::string_view name, std::string_view normalised)
{
    std::size_t next = 0;
    for (char c : name) {
        bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric)
            continue;
        if (next == normalised.size() || ascii_lower(c) != normalised[next])
            return false;
        ++next;
    }
    return next == normalised.size();
}

// The name in place rather than a pointer to it: the static-pie tool would relocate every
// pointer in the table at each start.
struct CodesetName {
    char normalised[12];
    CodePage code_page;
};

constexpr CodesetName codeset_names[] = {
    {"utf8", 65001},
    {"ansix341968", 20127}, {"ascii", 20127}, {"usascii", 20127},
    {"iso88591", 28591}, {"iso88592", 28592}, {"iso88593", 28593}, {"iso88594", 28594},
    {"iso88595", 28595}, {"iso88596", 28596}, {"iso88597", 28597}, {"iso88598", 28598},
    {"iso88599", 28599}, {"iso885913", 28603}, {"iso885915", 28605},
    {"eucjp", 20932},
    {"shiftjis", 932}, {"sjis", 932}, {"cp932", 932}, {"windows31j", 932},
    {"gbk", 936}, {"gb2312", 936}, {"cp936", 936},
    // Windows' Wansung table is EUC-KR's character set in EUC-KR's bytes; GB18030 has no table
    // in Wine and stays ASCII.
    {"euckr", 20949},
    {"uhc", 949}, {"cp949", 949},
    {"big5", 950}, {"big5hkscs", 950}, {"cp950", 950},
    {"koi8r", 20866}, {"koi8u", 21866},
    {"cp866", 866}, {"ibm866", 866},
    {"cp874", 874},
    {"cp1250", 1250}, {"cp1251", 1251}, {"cp1252", 1252}, {"cp1253", 1253}, {"cp1254", 1254},
    {"cp1255", 1255}, {"cp1256", 1256}, {"cp1257", 1257}, {"cp1258", 1258},
};

// No codeset, or one without a table here: ASCII, so that the terminal is never sent bytes it
// would show as other characters; anything beyond ASCII then reads "?".
constexpr CodePage fallback_console_code_page = 20127;

CodePage code_page_of_codeset(std::string_view codeset)
{
    for (const CodesetName& name : codeset_names) {
        if (same_codeset(codeset, name.normalised))
            return name.code_page;
    }
    return fallback_console_code_page;
}

// ---- Conversion

constexpr CodePage utf8 = 65001;

bool is_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

static_assert(nls::max_table_char_bytes <= max_char_bytes && nls::max_utf8_unit_bytes <= max_char_bytes);

}  // namespace

CodePage user_ansi_code_page()
{
    static constexpr const char* variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    CodePage code_page = ansi_code_page_of(parse_locale_name(first_set_variable(variables)));
    return nls::find_code_page(code_page) != nullptr ? code_page : 0;
}

std::size_t convert_unit(CodePage code_page, char16_t unit, char (&out)[max_char_bytes])
{
    if (const nls::CodePageTable* table = nls::find_code_page(code_page)) {
        nls::Encoded encoded = nls::encode_unit(*table, unit, out);
        return encoded.used_default ? 0 : encoded.length;
    }
    // Wine converts into UTF-8 with lpUsedDefaultChar too: a surrogate half alone becomes U+FFFD
    // there, and counts as the default character.
    if (code_page == utf8 && !is_surrogate(unit))
        return nls::encode_utf8(unit, out);
    return 0;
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

// Where `to` lacks the character, or has no table: "?", the default character of every code
// page offered here.
std::size_t default_char(const nls::CodePageTable* to, char (&out)[max_char_bytes])
{
    if (to == nullptr) {
        out[0] = '?';
        return 1;
    }
    return nls::default_char(*to, out);
}

// WideCharToMultiByte(to, 0, &unit, 1, ...) with no lpUsedDefaultChar: what `to` lacks becomes
// its default character.
std::size_t encode(CodePage to, char16_t unit, char (&out)[max_char_bytes])
{
    if (to == utf8)
        return nls::encode_utf8(unit, out);
    const nls::CodePageTable* table = nls::find_code_page(to);
    return table != nullptr ? nls::encode_unit(*table, unit, out).length : default_char(table, out);
}

}  // namespace

std::size_t reencode_char(CodePage from, CodePage to, const char* in, std::size_t length,
                          char (&out)[max_char_bytes])
{
    // One character of a code page with a table is one UTF-16 unit.
    const nls::CodePageTable* source = nls::find_code_page(from);
    char16_t unit;
    if (source == nullptr || length == 0 || nls::decode_char(*source, in, length, &unit) != length)
        return default_char(nls::find_code_page(to), out);
    return encode(to, unit, out);
}

void write_stdout(const char* bytes, std::size_t length)
{
    std::fwrite(bytes, 1, length, stdout);
}

}  // namespace platform
