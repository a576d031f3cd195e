// The POSIX primitives for real: the locales that an environment gives, conversion by Windows'
// code page tables, and the code pages of Wine's console on a terminal. tests/twins holds the conversion to
// Windows' own functions for every unit of every code page; the rows here show each rule.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nls/code_page_layout.h"
#include "nls/conversion.h"
#include "nls/codesets.h"
#include "nls/locale_table.h"
#include "platform/locale-posix.h"
#include "platform/platform.h"
#include "tests/harness/environment.h"

namespace {

using platform::CodePage;
using platform::LocaleVariables;
using platform::utf8_code_page;
using platform::WineRules;

std::string describe(const LocaleVariables& v)
{
    auto value = [](std::string_view value) {
        return value.empty() ? std::string("(unset)") : std::string(value);
    };
    return "LC_ALL=" + value(v.lc_all) + " LC_CTYPE=" + value(v.lc_ctype) +
           " LC_MESSAGES=" + value(v.lc_messages) + " LANG=" + value(v.lang);
}

// Unset and empty are the same to the C library.
constexpr std::string_view none;

// Whether the C library can set the environment's whole locale: every locale that the variables
// name is installed.
constexpr bool installed = true;
constexpr bool missing = false;

struct UserLocaleCase {
    LocaleVariables variables;
    bool settable;
    CodePage wine8, wine10;
};

// What Wine 8 and Wine 10 give a Windows program under each environment (GetUserDefaultLCID and
// its LOCALE_IDEFAULTANSICODEPAGE, measured under each), where the C library can set what Debian's
// locales-all installs. tests/twins/locale_sweep proves it for every name, side by side.
TEST(UserLocale, AnsiCodePageIsTheOneWinePicks)
{
    const UserLocaleCase cases[] = {
        // The first set and not empty of LC_ALL, LC_MESSAGES, LANG.
        {{none, none, none, "ja_JP.UTF-8"}, installed, 932, 932},
        {{none, none, "ko_KR.UTF-8", "ja_JP.UTF-8"}, installed, 949, 949},
        {{"ru_RU.UTF-8", none, "ko_KR.UTF-8", "ja_JP.UTF-8"}, installed, 1251, 1251},
        {{"", none, "", "el_GR"}, installed, 1253, 1253},
        // No locale, or the C library's own, is en-US.
        {{"C", none, none, "ja_JP.UTF-8"}, installed, 1252, 1252},
        {{none, none, none, none}, installed, 1252, 1252},
        {{none, none, none, "POSIX"}, installed, 1252, 1252},
        {{none, none, none, "C.UTF-8"}, installed, 1252, 1252},
        // The codeset goes, and so does a modifier that is no script.
        {{none, none, none, "ja_JP.eucJP"}, installed, 932, 932},
        {{none, none, none, "ja_JP.UTF-8@foo"}, installed, 932, 932},
        {{none, none, none, "zh_CN.GB18030"}, installed, 936, 936},
        // Only a locale that the C library can set counts...
        {{none, none, none, "ja_JP.UTF-8"}, missing, 1252, 1252},
        {{none, none, none, "ja"}, missing, 1252, 1252},
        {{none, none, none, "xx_YY"}, missing, 1252, 1252},
        {{none, "xx_XX.UTF-8", none, "ja_JP.UTF-8"}, missing, 1252, 1252},
        // ...except LC_ALL, which Wine takes as it stands when the whole locale stays "C".
        {{"ja", none, none, none}, missing, 932, 932},
        {{"ja_JP_radstr", none, none, none}, missing, 932, 932},
        {{"xx_YY", "ja_JP.UTF-8", none, none}, missing, 1252, 1252},
        // A name that Wine knows no locale of: LC_CTYPE's stands in, unless it is "C" or custom.
        {{none, "ja_JP.UTF-8", none, "sr_RS"}, installed, 932, 1250},
        {{none, "ja_JP.UTF-8", none, none}, installed, 1252, 1252},
        {{none, "eo", none, "sr_RS"}, installed, 1252, 1250},
        {{none, none, none, "sr_RS.UTF-8"}, installed, 1252, 1250},
        {{none, none, none, "uz_UZ"}, installed, 1252, 1254},
        {{none, none, none, "az_AZ"}, installed, 1252, 1254},
        // Wine 10 cuts at every '-' in turn: be-Latn-BY, be-Latn, then be.
        {{none, none, none, "be_BY@latin"}, installed, 1252, 1251},
        {{none, none, none, "ar_IN"}, installed, 1252, 1256},
        // ...also to a language written only in Unicode, whose locale has no code page.
        {{none, none, none, "ia_FR"}, installed, 1252, 0},
        {{none, none, none, "pa_PK"}, installed, 1252, 0},
        // kok-IN is kok-Deva-IN in Wine 10's data, and kok has none either.
        {{none, none, none, "kok_IN"}, installed, 0, 0},
        // Modifiers that pick a script.
        {{none, none, none, "sr_RS.UTF-8@latin"}, installed, 1250, 1250},
        {{none, none, none, "uz_UZ.UTF-8@cyrillic"}, installed, 1251, 1251},
        // Territories with a code page of their own.
        {{none, none, none, "zh_TW.UTF-8"}, installed, 950, 950},
        {{none, none, none, "zh_HK"}, installed, 950, 950},
        {{none, none, none, "zh_SG"}, installed, 936, 936},
        // Code pages that only Wine's data tell, and one locale of each other code page.
        {{none, none, none, "ckb_IQ"}, installed, 1256, 1256},
        {{none, none, none, "tg_TJ"}, installed, 1251, 1251},
        {{none, none, none, "tk_TM"}, installed, 1250, 1250},
        {{none, none, none, "th_TH.UTF-8"}, installed, 874, 874},
        {{none, none, none, "pl_PL"}, installed, 1250, 1250},
        {{none, none, none, "uk_UA"}, installed, 1251, 1251},
        {{none, none, none, "tr_TR"}, installed, 1254, 1254},
        {{none, none, none, "he_IL"}, installed, 1255, 1255},
        {{none, none, none, "fa_IR"}, installed, 1256, 1256},
        {{none, none, none, "lt_LT"}, installed, 1257, 1257},
        {{none, none, none, "vi_VN"}, installed, 1258, 1258},
        // Locales written only in Unicode, and custom ones, have none.
        {{none, none, none, "hi_IN.UTF-8"}, installed, 0, 0},
        {{none, none, none, "ka_GE"}, installed, 0, 0},
        {{"dv_MV", none, none, "ja_JP"}, installed, 0, 0},
        {{none, none, none, "aa_DJ.UTF-8"}, installed, 0, 0},
        {{none, none, none, "eo"}, installed, 0, 0},
        // Wine takes a name of 84 bytes at most.
        {{none, none, "ja_JP.UTF-8@xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "ko_KR.UTF-8"}, installed, 932, 932},
        {{none, none, "ja_JP.UTF-8@xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "ko_KR.UTF-8"}, installed, 1252, 1252},
    };
    for (const UserLocaleCase& c : cases) {
        SCOPED_TRACE(describe(c.variables) + (c.settable ? ", installed" : ", not installed"));
        EXPECT_EQ(platform::wine_user_ansi_code_page(c.variables, c.settable, WineRules::wine8), c.wine8);
        EXPECT_EQ(platform::wine_user_ansi_code_page(c.variables, c.settable, WineRules::wine10), c.wine10);
    }
}

std::optional<std::string> convert(CodePage code_page, char16_t unit)
{
    char out[platform::max_char_bytes];
    std::size_t length = platform::convert_unit(code_page, unit, out);
    if (length == 0)
        return std::nullopt;
    return std::string(out, length);
}

struct UnitCase {
    CodePage code_page;
    char16_t unit;
    std::optional<std::string> expected;  // the bytes WideCharToMultiByte gives, or none
};

const std::nullopt_t unconvertible = std::nullopt;

TEST(ConvertUnit, GivesWindowsBytesOrNothing)
{
    const UnitCase cases[] = {
        // Each code page's own characters, single- and double-byte.
        {874, u'\u0E01', "\xA1"},
        {932, u'\u30A2', "\x83\x41"},
        {932, u'\uFF71', "\xB1"},
        {936, u'\u4E2D', "\xD6\xD0"},
        {949, u'\uAC00', "\xB0\xA1"},
        {950, u'\u2550', "\xF9\xF9"},
        {1251, u'\u0416', "\xC6"},
        {1252, u'\u20AC', "\x80"},
        {1258, u'\u0300', "\xCC"},
        {20932, u'\uFF71', "\x8E\xB1"},
        {28605, u'\u20AC', "\xA4"},
        // The highest byte is a character of one byte like the others.
        {1251, u'\u044F', "\xFF"},
        {1252, u'\u00FF', "\xFF"},
        // A C1 control that the code page keeps for itself.
        {1252, u'\u0081', "\x81"},
        // Best fits count as converted: Windows prints a near character.
        {932, u'\u00E9', "e"},
        {932, u'\u00A5', "\x5C"},
        {1252, u'\u0100', "A"},
        {1252, u'\uFF21', "A"},
        {20127, u'\u00E9', "e"},
        // The default character is no conversion, except for "?" itself.
        {1252, u'\u30A2', unconvertible},
        {932, u'\u2014', unconvertible},
        {1258, u'\u00C3', unconvertible},
        {28591, u'\u20AC', unconvertible},
        {1252, u'?', "?"},
        {932, u'?', "?"},
        // UTF-8 is computed; Wine reports a surrogate half alone as its default character.
        {utf8_code_page, u'\u00E9', "\xC3\xA9"},
        {utf8_code_page, u'\uFFFF', "\xEF\xBF\xBF"},
        {utf8_code_page, u'\xD800', unconvertible},
        // Not a code page offered here.
        {12345, u'A', unconvertible},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.code_page << ", unit U+" << std::hex
                                        << static_cast<unsigned>(c.unit));
        EXPECT_EQ(convert(c.code_page, c.unit), c.expected);
    }
}

// Every code page that text is converted into or read from: the ANSI and OEM code pages of
// Wine's locales (the character sets that only the console writes in include EBCDIC).
std::vector<CodePage> code_pages()
{
    std::vector<CodePage> numbers{utf8_code_page};
    for (std::size_t i = 0; i < nls::tables::code_page_count; ++i) {
        if (nls::decodes(nls::tables::code_pages[i]))
            numbers.push_back(nls::tables::code_pages[i].number);
    }
    return numbers;
}

// The output rules write ASCII before they know whether the user's locale is in force: it must
// be the same bytes in every code page as in the "C" locale.
TEST(ConvertUnit, AsciiIsItselfAndSurrogateHalvesConvertNowhere)
{
    for (CodePage code_page : code_pages()) {
        SCOPED_TRACE(testing::Message() << "code page " << code_page);
        for (char16_t unit = 0; unit < 0x80; ++unit)
            EXPECT_EQ(convert(code_page, unit), std::string(1, static_cast<char>(unit)))
                << "unit " << static_cast<int>(unit);
        for (char16_t unit : {u'\xD800', u'\xD83D', u'\xDBFF', u'\xDC00', u'\xDE00', u'\xDFFF'})
            EXPECT_EQ(convert(code_page, unit), unconvertible);
    }
}

std::string reencode(CodePage from, CodePage to, std::string_view in)
{
    char out[platform::max_char_bytes];
    std::size_t length = platform::reencode_char(from, to, in.data(), in.size(), out);
    return std::string(out, length);
}

struct ReencodeCase {
    CodePage from;
    CodePage to;
    std::string_view in;
    std::string expected;
};

TEST(ReencodeChar, CarriesOneCharacterIntoTheConsoleCodePage)
{
    const ReencodeCase cases[] = {
        {932, utf8_code_page, "\x83\x41", "\xE3\x82\xA2"},
        {932, 20932, "\x83\x41", "\xA5\xA2"},
        {932, 20932, "\xB1", "\x8E\xB1"},
        {932, 932, "\x83\x41", "\x83\x41"},
        {949, 949, "\xB0\xA1", "\xB0\xA1"},
        {1252, utf8_code_page, "\xE9", "\xC3\xA9"},
        {1252, 28591, "\xE9", "\xE9"},
        {1251, 20866, "\xC6", "\xF6"},
        {1251, 866, "\xC6", "\x86"},
        // Into the OEM code page of each locale, with its best fit: 1252's ‰ is 437's %.
        {1252, 437, "\x89", "%"},
        {1252, 437, "\xE9", "\x82"},
        {1252, 437, "\x80", "?"},
        {1251, 866, "\x89", "%"},
        {1253, 737, "\x89", "?"},
        {1252, 850, "\xE9", "\x82"},
        {1252, utf8_code_page, "\r", "\r"},
        {1258, utf8_code_page, "\xCC", "\xCC\x80"},
        // A character that the console's code page lacks is its best fit, or its default.
        {1252, 20127, "\xE9", "e"},
        {932, 1252, "\x83\x41", "?"},
        {1250, 28591, "\xB9", "a"},
        // A lead byte alone is Windows' Unicode default character of the code page.
        {932, utf8_code_page, "\x83", "\xE3\x83\xBB"},
        // No character of `from`, or no code page offered here: the default character.
        {1252, utf8_code_page, "AB", "?"},
        {12345, utf8_code_page, "A", "?"},
        {1252, 12345, "A", "?"},
    };
    for (const ReencodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << ", expected " << c.expected);
        EXPECT_EQ(reencode(c.from, c.to, c.in), c.expected);
    }
}

// Text is re-encoded from the user's ANSI code page into the console's OEM one, whichever Wine's
// locale data gives.
TEST(ReencodeChar, ReadsAndWritesTheCodePagesOfEveryLocale)
{
    for (const nls::LocaleTable* table : nls::locale_tables) {
        for (std::size_t i = 0; i < table->count; ++i) {
            CodePage ansi = table->entries[i].code_page;
            CodePage oem = table->entries[i].oem_code_page;
            SCOPED_TRACE(testing::Message() << "code pages " << ansi << " and " << oem);
            if (ansi != 0) {
                EXPECT_EQ(reencode(ansi, utf8_code_page, "A"), "A");
            }
            EXPECT_EQ(reencode(1252, oem, "A"), "A");
        }
    }
}

struct ConsoleCase {
    LocaleVariables variables;
    bool ctype_settable;
    CodePage wine8, wine10;
};

// What Wine 8 and Wine 10 give a program on a terminal (GetConsoleCP, measured under each): the
// OEM code page of the system locale, LC_CTYPE's, found by each Wine's rules.
TEST(ConsoleCodePage, IsTheOemCodePageOfTheCtypeLocale)
{
    const ConsoleCase cases[] = {
        {{none, none, none, "en_US.UTF-8"}, installed, 437, 437},
        {{none, none, none, "ru_RU.UTF-8"}, installed, 866, 866},
        {{none, none, none, "el_GR.UTF-8"}, installed, 737, 737},
        {{none, none, none, "ja_JP.UTF-8"}, installed, 932, 932},
        {{none, none, none, "de_DE"}, installed, 850, 850},
        {{none, none, none, "uz_UZ.UTF-8@cyrillic"}, installed, 866, 866},
        // LC_CTYPE's locale, not LC_MESSAGES' (the user's).
        {{none, none, "ru_RU.UTF-8", "ja_JP.UTF-8"}, installed, 932, 932},
        {{none, "el_GR.UTF-8", none, "ru_RU.UTF-8"}, installed, 737, 737},
        {{"el_GR.UTF-8", "ru_RU.UTF-8", none, none}, installed, 737, 737},
        {{none, "ja_JP.UTF-8", none, "C"}, installed, 932, 932},
        // Written only in Unicode: UTF-8.
        {{none, none, none, "hi_IN.UTF-8"}, installed, utf8_code_page, utf8_code_page},
        {{none, none, none, "ks_IN.UTF-8@devanagari"}, installed, utf8_code_page, utf8_code_page},
        // None, "C", a name Wine lacks, and a custom locale: en-US's.
        {{none, none, none, none}, installed, 437, 437},
        {{none, none, none, "C.UTF-8"}, installed, 437, 437},
        {{"C", "ru_RU.UTF-8", none, none}, installed, 437, 437},
        // Wine 10 cuts a name that it lacks (sr-RS is sr, sr-Latn-RS).
        {{none, none, none, "sr_RS.UTF-8"}, installed, 437, 852},
        {{none, none, none, "ast_ES.UTF-8"}, installed, 437, 437},
        {{none, none, none, "gsw_CH.UTF-8"}, installed, 437, 437},
        // An LC_CTYPE that the C library cannot set is "C", whatever the rest can be...
        {{none, "xx_YY.UTF-8", none, "ru_RU.UTF-8"}, missing, 437, 437},
        // ...where Wine takes LC_ALL as it stands: custom by its default LCID or not.
        {{"ja_JP.UTF-8@foo", none, none, none}, missing, 932, 932},
        {{"dz", none, none, none}, missing, utf8_code_page, utf8_code_page},
        {{"ks", none, none, none}, missing, 437, 437},
        {{"gsw", none, none, none}, missing, 437, 437},
        {{"xx_YY", none, none, "ru_RU.UTF-8"}, missing, 437, 437},
    };
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(describe(c.variables) +
                     (c.ctype_settable ? ", LC_CTYPE installed" : ", LC_CTYPE not installed"));
        EXPECT_EQ(platform::wine_console_code_page(c.variables, c.ctype_settable, WineRules::wine8),
                  c.wine8);
        EXPECT_EQ(platform::wine_console_code_page(c.variables, c.ctype_settable, WineRules::wine10),
                  c.wine10);
    }
}

struct CodesetCase {
    const char* codeset;
    CodePage expected;
};

// The code page that Wine's console writes to the terminal in (measured under Wine 8).
TEST(TerminalCodePage, IsWinesForTheCodeset)
{
    const CodesetCase cases[] = {
        {"UTF-8", utf8_code_page},
        {"ANSI_X3.4-1968", 20127},
        {"ISO-8859-1", 28591},
        {"ISO-8859-15", 28605},
        {"EUC-JP", 20932},
        {"EUC-KR", 949},
        {"GB18030", 936},
        {"BIG5-HKSCS", 950},
        {"KOI8-R", 20866},
        {"CP1251", 1251},
        {"IBM866", 866},
        // Named in Wine's list, but without a table there: UTF-8, as for any it does not know.
        {"TIS-620", utf8_code_page},
        {"GEORGIAN-PS", utf8_code_page},
        {"ARMSCII-8", utf8_code_page},
        {"EUC-TW", utf8_code_page},
        {"CP866", utf8_code_page},
        // Case and punctuation aside.
        {"utf8", utf8_code_page},
        {"iso_8859-1", 28591},
        {"ISO-8859-15-", 28605},
        {"ISO-8859-150", utf8_code_page},
    };
    for (const CodesetCase& c : cases) {
        SCOPED_TRACE(c.codeset);
        EXPECT_EQ(nls::code_page_of_codeset(c.codeset), c.expected);
    }
}

// The primitive reads the process's own environment: none of the locale variables but LANG.
TEST(LocaleEnvironment, ConsoleCodePageLeavesTheProcessLocaleAlone)
{
    harness::ScopedEnvironment environment;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES"})
        environment.unset(variable);
    environment.set("LANG", "ru_RU.UTF-8");
    ASSERT_EQ(platform::console_input_code_page(), 866);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
