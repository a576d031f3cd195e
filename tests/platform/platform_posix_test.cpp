// The POSIX primitives for real: the locales that an environment gives, conversion by Windows'
// code page tables, and the terminal's character set. tests/twins holds the conversion to
// Windows' own functions for every unit of every code page; the rows here show each rule.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nls/codepage_table.h"
#include "nls/locale_table.h"
#include "platform/locale-posix.h"
#include "platform/platform.h"
#include "tests/harness/environment.h"

namespace {

using platform::CodePage;
using platform::LocaleVariables;
using platform::utf8_code_page;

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
    CodePage expected;
};

// What Wine 8 gives a Windows program under each environment (GetUserDefaultLCID and its
// LOCALE_IDEFAULTANSICODEPAGE, measured), where the C library can set what Debian's
// locales-all installs. tests/twins/locale_sweep proves it for every name, side by side.
TEST(UserLocale, AnsiCodePageIsTheOneWinePicks)
{
    const UserLocaleCase cases[] = {
        // The first set and not empty of LC_ALL, LC_MESSAGES, LANG.
        {{none, none, none, "ja_JP.UTF-8"}, installed, 932},
        {{none, none, "ko_KR.UTF-8", "ja_JP.UTF-8"}, installed, 949},
        {{"ru_RU.UTF-8", none, "ko_KR.UTF-8", "ja_JP.UTF-8"}, installed, 1251},
        {{"", none, "", "el_GR"}, installed, 1253},
        // No locale, or the C library's own, is en-US.
        {{"C", none, none, "ja_JP.UTF-8"}, installed, 1252},
        {{none, none, none, none}, installed, 1252},
        {{none, none, none, "POSIX"}, installed, 1252},
        {{none, none, none, "C.UTF-8"}, installed, 1252},
        // The codeset goes, and so does a modifier that is no script.
        {{none, none, none, "ja_JP.eucJP"}, installed, 932},
        {{none, none, none, "ja_JP.UTF-8@foo"}, installed, 932},
        {{none, none, none, "zh_CN.GB18030"}, installed, 936},
        // Only a locale that the C library can set counts...
        {{none, none, none, "ja_JP.UTF-8"}, missing, 1252},
        {{none, none, none, "ja"}, missing, 1252},
        {{none, none, none, "xx_YY"}, missing, 1252},
        {{none, "xx_XX.UTF-8", none, "ja_JP.UTF-8"}, missing, 1252},
        // ...except LC_ALL, which Wine takes as it stands when the whole locale stays "C".
        {{"ja", none, none, none}, missing, 932},
        {{"ja_JP_radstr", none, none, none}, missing, 932},
        {{"xx_YY", "ja_JP.UTF-8", none, none}, missing, 1252},
        // A name that Wine knows no locale of: LC_CTYPE's stands in, unless it is "C" or custom.
        {{none, "ja_JP.UTF-8", none, "sr_RS"}, installed, 932},
        {{none, "ja_JP.UTF-8", none, none}, installed, 1252},
        {{none, "eo", none, "sr_RS"}, installed, 1252},
        {{none, none, none, "sr_RS.UTF-8"}, installed, 1252},
        {{none, none, none, "uz_UZ"}, installed, 1252},
        {{none, none, none, "az_AZ"}, installed, 1252},
        // Modifiers that pick a script.
        {{none, none, none, "sr_RS.UTF-8@latin"}, installed, 1250},
        {{none, none, none, "uz_UZ.UTF-8@cyrillic"}, installed, 1251},
        // Territories with a code page of their own.
        {{none, none, none, "zh_TW.UTF-8"}, installed, 950},
        {{none, none, none, "zh_HK"}, installed, 950},
        {{none, none, none, "zh_SG"}, installed, 936},
        // Code pages that only Wine's data tell, and one locale of each other code page.
        {{none, none, none, "ckb_IQ"}, installed, 1256},
        {{none, none, none, "tg_TJ"}, installed, 1251},
        {{none, none, none, "tk_TM"}, installed, 1250},
        {{none, none, none, "th_TH.UTF-8"}, installed, 874},
        {{none, none, none, "pl_PL"}, installed, 1250},
        {{none, none, none, "uk_UA"}, installed, 1251},
        {{none, none, none, "tr_TR"}, installed, 1254},
        {{none, none, none, "he_IL"}, installed, 1255},
        {{none, none, none, "fa_IR"}, installed, 1256},
        {{none, none, none, "lt_LT"}, installed, 1257},
        {{none, none, none, "vi_VN"}, installed, 1258},
        // Locales written only in Unicode, and custom ones, have none.
        {{none, none, none, "hi_IN.UTF-8"}, installed, 0},
        {{none, none, none, "ka_GE"}, installed, 0},
        {{"dv_MV", none, none, "ja_JP"}, installed, 0},
        {{none, none, none, "aa_DJ.UTF-8"}, installed, 0},
        {{none, none, none, "eo"}, installed, 0},
        // Wine takes a name of 84 bytes at most.
        {{none, none, "ja_JP.UTF-8@xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "ko_KR.UTF-8"}, installed, 932},
        {{none, none, "ja_JP.UTF-8@xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "ko_KR.UTF-8"}, installed, 1252},
    };
    for (const UserLocaleCase& c : cases) {
        SCOPED_TRACE(describe(c.variables) + (c.settable ? ", installed" : ", not installed"));
        EXPECT_EQ(platform::wine_user_ansi_code_page(c.variables, c.settable), c.expected);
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
        {20949, u'\uAC00', "\xB0\xA1"},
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

// Every code page that the tool can meet.
std::vector<CodePage> code_pages()
{
    std::vector<CodePage> numbers{utf8_code_page};
    for (std::size_t i = 0; i < nls::tables::code_page_count; ++i)
        numbers.push_back(nls::tables::code_pages[i].number);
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
        {949, 20949, "\xB0\xA1", "\xB0\xA1"},
        {1252, utf8_code_page, "\xE9", "\xC3\xA9"},
        {1252, 28591, "\xE9", "\xE9"},
        {1251, 20866, "\xC6", "\xF6"},
        {1251, 866, "\xC6", "\x86"},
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

// Text is re-encoded from the user's ANSI code page, whichever Wine's locale data gives.
TEST(ReencodeChar, ReadsTheAnsiCodePageOfEveryLocale)
{
    for (std::size_t i = 0; i < nls::locale_count; ++i) {
        CodePage code_page = nls::locale_entries[i].code_page;
        if (code_page == 0)
            continue;
        SCOPED_TRACE(testing::Message() << "code page " << code_page);
        EXPECT_EQ(reencode(code_page, utf8_code_page, "A"), "A");
    }
}

struct ConsoleCase {
    LocaleVariables variables;
    // nl_langinfo(CODESET) where the C library can set the LC_CTYPE locale.
    const char* installed_codeset;
    CodePage expected;
};

TEST(TerminalCodePage, IsTheCharacterSetOfTheCtypeLocale)
{
    // "xx_YY" is a language no system has, so its name is all there is to go by.
    const char* not_installed = nullptr;
    const ConsoleCase cases[] = {
        {{none, none, none, none}, "ANSI_X3.4-1968", 20127},
        {{none, none, none, "C"}, "ANSI_X3.4-1968", 20127},
        {{none, none, none, "C.UTF-8"}, "UTF-8", utf8_code_page},
        {{none, "C.UTF-8", none, "xx_YY.EUC-JP"}, "UTF-8", utf8_code_page},
        // The installed locale's codeset, whatever its name says or leaves out.
        {{none, none, none, "en_US"}, "ISO-8859-1", 28591},
        {{none, none, none, "ja_JP"}, "EUC-JP", 20932},
        // The codeset in the name of a locale that the C library cannot set.
        {{none, "xx_YY.EUC-JP", none, "xx_YY.UTF-8"}, not_installed, 20932},
        {{"xx_YY.UTF-8", "C", none, "C"}, not_installed, utf8_code_page},
        {{"", "", none, "xx_YY.utf8"}, not_installed, utf8_code_page},
        {{none, none, none, "xx_YY.eucJP"}, not_installed, 20932},
        {{none, none, none, "xx_YY.SJIS"}, not_installed, 932},
        {{none, none, none, "xx_YY.Shift_JIS"}, not_installed, 932},
        {{none, none, none, "xx_YY.ISO-8859-1"}, not_installed, 28591},
        {{none, none, none, "xx_YY.iso88592"}, not_installed, 28592},
        {{none, none, none, "xx_YY.ISO-8859-15@euro"}, not_installed, 28605},
        {{none, none, none, "xx_YY.GBK"}, not_installed, 936},
        {{none, none, none, "xx_YY.GB2312"}, not_installed, 936},
        {{none, none, none, "xx_YY.eucKR"}, not_installed, 20949},
        {{none, none, none, "xx_YY.BIG5"}, not_installed, 950},
        {{none, none, none, "xx_YY.BIG5-HKSCS"}, not_installed, 950},
        {{none, none, none, "xx_YY.KOI8-R"}, not_installed, 20866},
        {{none, none, none, "xx_YY.CP1251"}, not_installed, 1251},
        // LC_MESSAGES has no say.
        {{none, none, "xx_YY.UTF-8", "xx_YY"}, not_installed, 20127},
        // No codeset, or one without a table here: ASCII.
        {{none, none, none, "xx_YY"}, not_installed, 20127},
        {{none, none, none, "xx_YY.FOO-99"}, not_installed, 20127},
        {{none, none, none, "xx_YY.GB18030"}, not_installed, 20127},
        {{none, none, none, "zh_CN.GB18030"}, "GB18030", 20127},
        {{none, none, none, "xx_YY.UTF-88"}, not_installed, 20127},
    };
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(describe(c.variables) + ", codeset " +
                     (c.installed_codeset ? c.installed_codeset : "(not installed)"));
        EXPECT_EQ(platform::terminal_code_page(c.variables, c.installed_codeset), c.expected);
    }
}

// The primitive reads the process's own environment: none of the locale variables but LANG.
TEST(LocaleEnvironment, ConsoleCodePageLeavesTheProcessLocaleAlone)
{
    harness::ScopedEnvironment environment;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES"})
        environment.unset(variable);
    environment.set("LANG", "C.UTF-8");
    ASSERT_EQ(platform::console_input_code_page(), utf8_code_page);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
