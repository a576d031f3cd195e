// The shared output rules over the fake platform: what reaches standard output, byte for byte.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <string>

#include "output/text_output.h"
#include "output/wide_stdio.h"
#include "tests/output/fake_platform.h"

namespace {

using fake_platform::state;
using platform::CodePage;

// Stands for "no locale set up": the runtime's initial "C" locale.
constexpr CodePage c_locale = 0;

class OutputRules : public ::testing::Test {
protected:
    void SetUp() override { restart(); }

    // A new run of the tool: the "C" locale, nothing written, nothing asked yet.
    void restart()
    {
        state = {};
        output = wide::TextOutput{};
    }

    // Sets up the user's default locale with this ANSI code page; c_locale sets up none.
    void use_locale(CodePage code_page)
    {
        if (code_page == c_locale)
            return;
        state.ansi_code_page = code_page;
        output.set_locale(LC_ALL, u"");
    }

    std::string print(const char16_t* format, ...)
    {
        std::va_list arguments;
        va_start(arguments, format);
        int returned = output.print(format, arguments);
        va_end(arguments);
        EXPECT_EQ(returned, static_cast<int>(state.written.size())) << "bytes written";
        return take_written();
    }

    std::string put_line(const char16_t* text)
    {
        EXPECT_EQ(output.put_line(text), 0);
        return take_written();
    }

    std::string take_written()
    {
        std::string written = state.written;
        state.written.clear();
        return written;
    }

    wide::TextOutput output;
};

struct DataCase {
    CodePage code_page;
    const char16_t* data;
    std::string expected;  // the fourth field, between its quotes
};

TEST_F(OutputRules, DataIsConvertedUnitByUnitWithOneMarkPerUnconvertibleUnit)
{
    const DataCase cases[] = {
        // The "C" locale: the low 256 units are their own byte, nothing else converts.
        {c_locale, u"A\u00E9\u00FF", "A\xE9\xFF"},
        {c_locale, u"\u0100\u20AC\u30A2", "???"},
        {1252, u"\u00E9\u20AC", "\xE9\x80"},
        {1252, u"x\u30A2y", "x?y"},
        {932, u"\u30A2\uFF71", "\x83\x41\xB1"},
        {932, u"caf\u00E9", "caf?"},
        // Each half of a surrogate pair is a unit of its own.
        {c_locale, u"\U0001F600", "??"},
        {932, u"a\U0001F600b", "a??b"},
        {1252, u"", ""},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.code_page << ", expected " << c.expected);
        restart();
        use_locale(c.code_page);
        EXPECT_EQ(print(u"\"%s\",\"%s\",REG_SZ,\"%s\"\n", u"Environment", u"TEMP", c.data),
                  "\"Environment\",\"TEMP\",REG_SZ,\"" + c.expected + "\"\r\n");
    }
}

TEST_F(OutputRules, EveryLineFeedGoesOutAfterACarriageReturn)
{
    for (CodePage code_page : {c_locale, CodePage{1252}}) {
        SCOPED_TRACE(testing::Message() << "code page " << code_page);
        restart();
        use_locale(code_page);
        EXPECT_EQ(print(u"%s\n", u"a\nb"), "a\r\nb\r\n");
        // A carriage return already before it is not looked at.
        EXPECT_EQ(print(u"%s", u"a\r\nb"), "a\r\r\nb");
        EXPECT_EQ(print(u"%s", u"\n\n"), "\r\n\r\n");
        EXPECT_EQ(put_line(u"a\nb"), "a\r\nb\r\n");
    }
}

struct LineCase {
    CodePage code_page;
    const char16_t* text;
    std::string expected;
};

TEST_F(OutputRules, MessageStopsAtItsFirstUnconvertibleUnitLosingItsLineEnd)
{
    const LineCase cases[] = {
        {1252, u"abc", "abc\r\n"},
        {1252, u"", "\r\n"},
        {1252, u"ab\u30A2cd", "ab"},
        {932, u"\u30A2\uFF71", "\x83\x41\xB1\r\n"},
        {932, u"\u30A2\u00E9\u30A2", "\x83\x41"},
        // A code page without katakana writes nothing at all of a Japanese message.
        {1252, u"\u30A2\uFF71", ""},
        {c_locale, u"\u30A2\uFF71", ""},
        {c_locale, u"\u00E9!", "\xE9!\r\n"},
        {1252, u"a\U0001F600b", "a"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.code_page << ", expected " << c.expected);
        restart();
        use_locale(c.code_page);
        EXPECT_EQ(put_line(c.text), c.expected);
    }
}

struct RefusedSetUp {
    CodePage in_force;  // set up before, successfully
    CodePage ansi_code_page;  // what the platform then reports as the user's
    int category;
    const char16_t* name;
};

TEST_F(OutputRules, RefusedSetUpLeavesTheLocaleInForce)
{
    const RefusedSetUp cases[] = {
        // The user's ANSI code page is none, UTF-7 or UTF-8.
        {c_locale, 0, LC_ALL, u""},
        {c_locale, 65000, LC_ALL, u""},
        {c_locale, 65001, LC_ALL, u""},
        {932, 65001, LC_ALL, u""},
        // Only LC_ALL with the user's default locale (the empty name) is offered.
        {c_locale, 1252, LC_CTYPE, u""},
        {c_locale, 1252, LC_ALL, u".1252"},
        {c_locale, 1252, LC_ALL, u"C"},
        {c_locale, 1252, LC_ALL, nullptr},
        {932, 1252, LC_CTYPE, u""},
    };
    for (const RefusedSetUp& c : cases) {
        SCOPED_TRACE(testing::Message() << "in force " << c.in_force << ", user's " << c.ansi_code_page
                                        << ", category " << c.category);
        restart();
        use_locale(c.in_force);
        // A unit outside ASCII puts the locale asked for in force.
        print(u"\u00E9");
        state.ansi_code_page = c.ansi_code_page;
        output.set_locale(c.category, c.name);
        EXPECT_EQ(print(u"%s", u"\u30A2\u00E9"), c.in_force == c_locale ? "?\xE9" : "\x83\x41?");
    }
}

struct ConsoleCase {
    CodePage code_page;
    CodePage console_code_page;
    const char16_t* data;
    std::string expected;
};

TEST_F(OutputRules, ConsoleGetsTextReencodedIntoItsInputCodePage)
{
    const ConsoleCase cases[] = {
        {932, 65001, u"\u30A2\uFF71", "\xE3\x82\xA2\xEF\xBD\xB1"},
        {1252, 65001, u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        // The mark of an unconvertible unit and the line end are characters like the others.
        {932, 65001, u"\u00E9\n", "?\r\n"},
        // A character the console's code page lacks becomes its default character.
        {932, 20127, u"a\u30A2", "a?"},
        // The "C" locale's bytes go out as they are.
        {c_locale, 65001, u"\u00E9", "\xE9"},
    };
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.code_page << " on console "
                                        << c.console_code_page);
        restart();
        state.console = true;
        state.console_code_page = c.console_code_page;
        use_locale(c.code_page);
        EXPECT_EQ(print(u"%s", c.data), c.expected);
    }
}

TEST_F(OutputRules, MessageReachesTheConsoleReencoded)
{
    state.console = true;
    use_locale(932);
    EXPECT_EQ(put_line(u"\u30A2"), "\xE3\x82\xA2\r\n");
}

// Whether standard output is a console, and its code page, are taken at the first write that
// needs them and hold for the rest of the run: the platform's answers change here to show it.
TEST_F(OutputRules, ConsoleAnswerOfTheFirstWriteHoldsForTheRun)
{
    state.console = true;
    use_locale(932);
    EXPECT_EQ(print(u"%s", u"\u30A2"), "\xE3\x82\xA2");
    state.console = false;
    state.console_code_page = 20127;
    EXPECT_EQ(print(u"%s", u"\u30A2"), "\xE3\x82\xA2");
    EXPECT_EQ(put_line(u"\uFF71"), "\xEF\xBD\xB1\r\n");

    restart();
    use_locale(932);
    EXPECT_EQ(print(u"%s", u"\u30A2"), "\x83\x41");
    state.console = true;
    EXPECT_EQ(put_line(u"\u30A2"), "\x83\x41\r\n");
}

// The "C" locale writes its bytes as they are, so its writes take no answer: the first write in
// the user's locale does.
TEST_F(OutputRules, WritesInTheCLocaleLeaveTheConsoleUnasked)
{
    EXPECT_EQ(print(u"%s", u"\u00E9"), "\xE9");
    state.console = true;
    EXPECT_EQ(print(u"%s", u"\u00E9"), "\xE9");
    use_locale(932);
    EXPECT_EQ(print(u"%s", u"\u30A2"), "\xE3\x82\xA2");
}

TEST_F(OutputRules, FileGetsTheCodePagesBytesWhateverTheConsoleCodePage)
{
    state.console_code_page = 20127;
    use_locale(932);
    EXPECT_EQ(print(u"%s", u"\u30A2"), "\x83\x41");
}

struct LookUpCase {
    CodePage ansi_code_page;  // what the platform reports as the user's
    std::string non_ascii;  // u"\u30A2\u20AC" written
    std::string message;  // u"\u30A2" written as a message
};

// ASCII is the same bytes in the "C" locale and in every code page that the user's locale may
// have, so writing it leaves the locale unasked; the first unit outside it asks, once, whether
// the locale can be set up, and from then on it is in force or refused as if set up at the start.
TEST_F(OutputRules, UserLocaleIsAskedForAtTheFirstUnitOutsideAscii)
{
    const LookUpCase cases[] = {
        {932, "\x83\x41?", "\x83\x41\r\n"},
        {1252, "?\x80", ""},
        // Refused: the "C" locale stays in force.
        {65001, "??", ""},
    };
    for (const LookUpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.ansi_code_page);
        for (bool message_first : {false, true}) {
            restart();
            use_locale(c.ansi_code_page);
            EXPECT_EQ(print(u"\"%s\",\"%s\",REG_SZ,\"%s\"\n", u"Environment", u"TEMP", u"C:\\Temp"),
                      "\"Environment\",\"TEMP\",REG_SZ,\"C:\\Temp\"\r\n");
            EXPECT_EQ(put_line(u"?\x7F"), "?\x7F\r\n");
            EXPECT_EQ(state.ansi_code_page_asks, 0);
            if (message_first) {
                EXPECT_EQ(put_line(u"\u30A2"), c.message);
            }
            EXPECT_EQ(print(u"%s", u"\u30A2\u20AC"), c.non_ascii);
            EXPECT_EQ(put_line(u"\u30A2"), c.message);
            EXPECT_EQ(state.ansi_code_page_asks, 1);
        }
    }
}

// A console shows even ASCII in its own code page once the user's locale is in force, and that
// code page need not keep it: there the locale is asked for at the first write.
TEST_F(OutputRules, ConsoleAsksForTheUserLocaleAtTheFirstWrite)
{
    for (CodePage code_page : {CodePage{1252}, CodePage{65001}}) {
        SCOPED_TRACE(testing::Message() << "code page " << code_page);
        restart();
        state.console = true;
        state.console_code_page = 65000;
        use_locale(code_page);
        EXPECT_EQ(print(u"%s\n", u"1+1"), code_page == 1252 ? "1+-1\r\n" : "1+1\r\n");
        EXPECT_EQ(state.ansi_code_page_asks, 1);
    }
}

struct FormatCase {
    const char16_t* format;
    const char16_t* first;
    std::string expected;
};

TEST_F(OutputRules, FormatTakesOnlyStringDirectives)
{
    const FormatCase cases[] = {
        {u"%s,%s,%s", u"A", "A,B,C"},
        {u"\"%s\",\"%s\",REG_EXPAND_SZ,\"%s\"\n", u"", "\"\",\"B\",REG_EXPAND_SZ,\"C\"\r\n"},
        // Any other directive is written as it stands and takes no argument.
        {u"%d %s", u"A", "%d A"},
        {u"%ls|%5s|%s", u"A", "%ls|%5s|A"},
        {u"%%s %s", u"A", "%%s A"},
        {u"50%", u"A", "50%"},
        {u"%s", nullptr, "(null)"},
        {u"", u"A", ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "expected " << c.expected);
        EXPECT_EQ(print(c.format, c.first, u"B", u"C"), c.expected);
    }
}

TEST_F(OutputRules, LongDataGoesOutWhole)
{
    // The longest data a value holds, in two-byte characters and with line feeds among them.
    std::u16string data;
    std::string expected;
    for (int i = 0; i < 511; ++i) {
        bool line_feed = i % 100 == 99;
        data += line_feed ? u'\n' : u'\u30A2';
        expected += line_feed ? "\r\n" : "\x83\x41";
    }
    use_locale(932);
    EXPECT_EQ(print(u"%s", data.c_str()), expected);
}

TEST(WideStdio, GlobalFunctionsShareOneRunOfTheRules)
{
    state = {};
    state.ansi_code_page = 932;
    wide::_wsetlocale(LC_ALL, u"");
    EXPECT_EQ(wide::wprintf(u"%s\n", u"\u30A2"), 4);
    EXPECT_EQ(wide::_putws(u"\uFF71"), 0);
    EXPECT_EQ(state.written, "\x83\x41\r\n\xB1\r\n");
}

}  // namespace
