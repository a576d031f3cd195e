// The POSIX primitives under the shared output rules: the user's default locale read from the
// environment as Wine reads it, strict per-unit conversion with iconv held to Windows' own
// tables, the terminal's character set standing in for the console's input code page, and the C
// runtime's stdout.
#include "platform/platform.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace platform {
namespace {

// ---- Code pages and their iconv converters

// Units that glibc converts into bytes which Windows' table for the code page never gives for
// them (checked unit by unit against WideCharToMultiByte): they are unconvertible here rather
// than printed as a different character than the Windows build prints.
constexpr char16_t refused_932[] = {
    u'\u2014',  // glibc: 815C, the byte of U+2015
    u'\u2016',  // glibc: 8161, the byte of U+2225
    u'\u203E',  // glibc: 7E, the tilde
    u'\u2212',  // glibc: 817C, the byte of U+FF0D
    u'\u301C',  // glibc: 8160, the byte of U+FF5E
};
constexpr char16_t refused_950[] = {
    // Windows writes these box-drawing characters as F9F9, F9E9, F9EB, F9EA; glibc as A2A4..A2A7.
    u'\u2550', u'\u255E', u'\u2561', u'\u256A',
};
constexpr char16_t refused_1258[] = {
    // glibc writes the tone marks' canonical equivalents U+0300 and U+0301; Windows has neither.
    u'\u0340', u'\u0341',
};

struct CodePageInfo {
    CodePage number;
    const char* iconv_name;
    // The longest character of the code page that one BMP unit may become. Longer output is a
    // decomposition (glibc's 1255 and 1258 split precomposed letters), which Windows never does.
    std::size_t max_bytes;
    const char16_t* refused = nullptr;
    std::size_t refused_count = 0;
};

template <std::size_t count>
constexpr CodePageInfo with_refusals(CodePage number, const char* iconv_name, std::size_t max_bytes,
                                     const char16_t (&refused)[count])
{
    return {number, iconv_name, max_bytes, refused, count};
}

constexpr CodePageInfo code_pages[] = {
    // The ANSI code pages of the user locales, with the glibc converter closest to Windows'.
    {874, "CP874", 1},
    with_refusals(932, "CP932", 2, refused_932),
    {936, "GBK", 2},
    {949, "UHC", 2},
    with_refusals(950, "BIG5", 2, refused_950),
    {1250, "CP1250", 1},
    {1251, "CP1251", 1},
    {1252, "CP1252", 1},
    {1253, "CP1253", 1},
    {1254, "CP1254", 1},
    {1255, "CP1255", 1},
    {1256, "CP1256", 1},
    {1257, "CP1257", 1},
    with_refusals(1258, "CP1258", 1, refused_1258),
    // Further character sets a terminal may use.
    {866, "CP866", 1},
    {20127, "ANSI_X3.4-1968", 1},
    {20866, "KOI8-R", 1},
    {20932, "EUC-JP", 3},
    {21866, "KOI8-U", 1},
    {28591, "ISO-8859-1", 1},
    {28592, "ISO-8859-2", 1},
    {28593, "ISO-8859-3", 1},
    {28594, "ISO-8859-4", 1},
    {28595, "ISO-8859-5", 1},
    {28596, "ISO-8859-6", 1},
    {28597, "ISO-8859-7", 1},
    {28598, "ISO-8859-8", 1},
    {28599, "ISO-8859-9", 1},
    {28603, "ISO-8859-13", 1},
    {28605, "ISO-8859-15", 1},
    {51949, "EUC-KR", 2},
    {54936, "GB18030", 4},
    {65001, "UTF-8", 3},
};
constexpr std::size_t code_page_count = std::size(code_pages);
constexpr std::size_t unknown_code_page = code_page_count;

std::size_t index_of(CodePage number)
{
    std::size_t i = 0;
    while (i < code_page_count && code_pages[i].number != number)
        ++i;
    return i;
}

bool is_refused(const CodePageInfo& code_page, char16_t unit)
{
    const char16_t* end = code_page.refused + code_page.refused_count;
    return std::find(code_page.refused, end, unit) != end;
}

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// iconv_open reads and sets up tables, far slower than a conversion: each converter is opened
// the first time it is needed and kept for the rest of the run.
struct Converter {
    iconv_t descriptor = nullptr;  // meaningful once opened
    bool opened = false;
};
Converter encoders[code_page_count];  // UTF-16 into the code page
Converter decoders[code_page_count];  // the code page into UTF-16

iconv_t open_once(Converter& converter, const char* to, const char* from)
{
    if (!converter.opened) {
        converter.opened = true;
        converter.descriptor = iconv_open(to, from);
    }
    return converter.descriptor;
}

iconv_t encoder(std::size_t index)
{
    return index == unknown_code_page
               ? no_converter
               : open_once(encoders[index], code_pages[index].iconv_name, "UTF-16LE");
}

iconv_t decoder(std::size_t index)
{
    return index == unknown_code_page
               ? no_converter
               : open_once(decoders[index], "UTF-16LE", code_pages[index].iconv_name);
}

// Converts `length` bytes as one whole piece from a clean state, so that nothing of an earlier
// piece leaks in, and with anything the converter holds back for a combining character that
// might follow (1255 and 1258 do so for base letters) written out. Returns the bytes written, or
// 0 when the piece is not wholly convertible or does not fit.
std::size_t convert_piece(iconv_t converter, const char* in, std::size_t length, char* out,
                          std::size_t capacity)
{
    if (converter == no_converter)
        return 0;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // iconv reads the input only; its prototype merely lacks the const.
    char* in_next = const_cast<char*>(in);
    std::size_t in_left = length;
    char* out_next = out;
    std::size_t out_left = capacity;
    if (iconv(converter, &in_next, &in_left, &out_next, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0)
        return 0;
    if (iconv(converter, nullptr, nullptr, &out_next, &out_left) == static_cast<std::size_t>(-1))
        return 0;
    return capacity - out_left;
}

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

struct CodesetName {
    std::string_view normalised;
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
    {"gb18030", 54936},
    {"euckr", 51949},
    {"uhc", 949}, {"cp949", 949},
    {"big5", 950}, {"big5hkscs", 950}, {"cp950", 950},
    {"koi8r", 20866}, {"koi8u", 21866},
    {"cp866", 866}, {"ibm866", 866},
    {"cp874", 874},
    {"cp1250", 1250}, {"cp1251", 1251}, {"cp1252", 1252}, {"cp1253", 1253}, {"cp1254", 1254},
    {"cp1255", 1255}, {"cp1256", 1256}, {"cp1257", 1257}, {"cp1258", 1258},
};

// No codeset, or one not known here: ASCII, so that the terminal is never sent bytes it would
// show as other characters; anything beyond ASCII then reads "?".
constexpr CodePage fallback_console_code_page = 20127;

CodePage code_page_of_codeset(std::string_view codeset)
{
    for (const CodesetName& name : codeset_names) {
        if (same_codeset(codeset, name.normalised))
            return name.code_page;
    }
    return fallback_console_code_page;
}

}  // namespace

CodePage user_ansi_code_page()
{
    static constexpr const char* variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    CodePage code_page = ansi_code_page_of(parse_locale_name(first_set_variable(variables)));
    return encoder(index_of(code_page)) != no_converter ? code_page : 0;
}

std::size_t convert_unit(CodePage code_page, char16_t unit, char (&out)[max_char_bytes])
{
    std::size_t index = index_of(code_page);
    if (index == unknown_code_page || is_refused(code_pages[index], unit))
        return 0;
    const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    // Room for a decomposition, so that it is seen and refused rather than cut.
    char bytes[2 * max_char_bytes];
    std::size_t length = convert_piece(encoder(index), in, sizeof in, bytes, sizeof bytes);
    if (length == 0 || length > code_pages[index].max_bytes)
        return 0;
    std::memcpy(out, bytes, length);
    return length;
}

bool stdout_is_console()
{
    return isatty(STDOUT_FILENO) == 1;
}

CodePage console_input_code_page()
{
    // The locale as setlocale(LC_CTYPE, "") would pick it, without touching the process's own.
    if (locale_t terminal = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        CodePage code_page = code_page_of_codeset(nl_langinfo_l(CODESET, terminal));
        freelocale(terminal);
        return code_page;
    }
    static constexpr const char* variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    return code_page_of_codeset(parse_locale_name(first_set_variable(variables)).codeset);
}

namespace {

char16_t unit_at(const char* little_endian)
{
    return static_cast<char16_t>(static_cast<unsigned char>(little_endian[0]) |
                                 static_cast<unsigned char>(little_endian[1]) << 8);
}

// Returns the bytes written, or 0 when `to` lacks the character or `in` is no character of `from`.
std::size_t reencode(CodePage from, CodePage to, const char* in, std::size_t length,
                     char (&out)[max_char_bytes])
{
    char units[2 * max_char_bytes];
    std::size_t units_length = convert_piece(decoder(index_of(from)), in, length, units, sizeof units);
    std::size_t written = 0;
    for (std::size_t i = 0; i + 1 < units_length; i += 2) {
        char bytes[max_char_bytes];
        std::size_t bytes_length = convert_unit(to, unit_at(units + i), bytes);
        if (bytes_length == 0 || written + bytes_length > max_char_bytes)
            return 0;
        std::memcpy(out + written, bytes, bytes_length);
        written += bytes_length;
    }
    return written;
}

}  // namespace

std::size_t reencode_char(CodePage from, CodePage to, const char* in, std::size_t length,
                          char (&out)[max_char_bytes])
{
    std::size_t written = reencode(from, to, in, length, out);
    if (written != 0)
        return written;
    out[0] = '?';  // the default character of every code page offered here
    return 1;
}

void write_stdout(const char* bytes, std::size_t length)
{
    std::fwrite(bytes, 1, length, stdout);
}

}  // namespace platform
