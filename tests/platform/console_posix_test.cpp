// Wine's console on a terminal, as the POSIX platform stands in for it: each case is what Wine's
// own console wrote to a pseudo-terminal of that size for the same WriteFile calls (measured
// under Wine 8.0 and 10.0, which write the same). The case table shows the same through the
// whole tool, on both legs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/console-posix.h"
#include "tests/harness/tool_text.h"

namespace {

using platform::CodePage;
using platform::utf8_code_page;

void append(void* context, const char* bytes, std::size_t length)
{
    static_cast<std::string*>(context)->append(bytes, length);
}

struct Screen {
    unsigned columns;
    unsigned rows;
};

constexpr Screen terminal_24x80{80, 24};
// What a terminal that reports no size gets: 80 columns, 150 rows.
constexpr Screen no_size{0, 0};
constexpr Screen small{10, 5};

struct ConsoleCase {
    const char* what;
    CodePage code_page;
    CodePage terminal_code_page;
    Screen screen;
    std::vector<std::string> writes;
    std::string expected;
};

std::string drawn(const ConsoleCase& c)
{
    std::string out;
    // The console is large: it holds the cells of a whole write.
    auto console = std::make_unique<platform::WineConsole>(c.code_page, c.terminal_code_page, c.screen.columns,
                                                           c.screen.rows, append, &out);
    for (const std::string& bytes : c.writes)
        console->write_file(bytes.data(), bytes.size());
    return out;
}

const std::string hide = "\x1b[?25l";
const std::string show = "\x1b[?25h";

std::string times(int count, const std::string& text)
{
    std::string out;
    while (count-- > 0)
        out += text;
    return out;
}

TEST(WineConsole, DrawsWhatWineDraws)
{
    const ConsoleCase cases[] = {
        // Each write hides the cursor while it draws, and leaves it where the console's is.
        {"one write", 437, utf8_code_page, terminal_24x80, {"A"}, hide + "A" + show},
        {"two writes", 437, utf8_code_page, terminal_24x80, {"A", "B"}, hide + "A" + show + hide + "B" + show},
        {"a record", 437, utf8_code_page, terminal_24x80, {"\"a%b\x82?c\"\r\n"},
         hide + "\"a%b\xC3\xA9?c\"\r\n" + show},
        // A line end alone draws nothing, so the cursor stays shown.
        {"line end", 437, utf8_code_page, terminal_24x80, {"\r\n"}, "\r\n"},
        {"line feed", 437, utf8_code_page, terminal_24x80, {"\n"}, "\r\n"},
        {"carriage return", 437, utf8_code_page, terminal_24x80, {"A\r"}, hide + "A\r" + show},
        // A tab is blanks to the next stop, BS goes back a cell, BEL is dropped; other controls
        // are cells of their own.
        {"controls", 437, utf8_code_page, terminal_24x80, {"A\tB\bC\aD\x01\x1b\x7f" "E\r\n"},
         hide + "A       CD\x01\x1b\x7f" "E\r\n" + show},
        {"backspaces", 437, utf8_code_page, terminal_24x80, {"ABC\b\b\bD"}, hide + "DBC\x1b[2D" + show},
        // Four blanks or more at a row's end are erased rather than drawn.
        {"trailing blanks", 437, utf8_code_page, terminal_24x80, {"A     B\r\nA    \r\n"},
         hide + "A     B\r\nA\x1b[K\r\n" + show},
        {"blanks over a wrap", 437, utf8_code_page, small, {"A" + std::string(12, ' ') + "B"},
         hide + "A\x1b[K\r\n   B\x1b[K" + show},
        // A full row wraps to the next.
        {"wrap", 437, utf8_code_page, terminal_24x80, {std::string(100, 'a')},
         hide + std::string(80, 'a') + "\r\n" + std::string(20, 'a') + "\x1b[K" + show},
        {"full row", 437, utf8_code_page, terminal_24x80, {std::string(80, 'a')},
         hide + std::string(80, 'a') + "\r\n" + show},
        {"full row, line end", 437, utf8_code_page, terminal_24x80, {std::string(80, 'a') + "\r\n"},
         hide + std::string(80, 'a') + "\r\n" + show},
        {"full row, then a line end", 437, utf8_code_page, terminal_24x80, {std::string(80, 'a'), "\r\n"},
         hide + std::string(80, 'a') + "\r\n" + show + "\r\n"},
        {"no size", 437, utf8_code_page, no_size, {std::string(100, 'a')},
         hide + std::string(80, 'a') + "\r\n" + std::string(20, 'a') + "\x1b[K" + show},
        {"tab past the edge", 437, utf8_code_page, small, {std::string(10, 'A') + "\tB\t"},
         hide + std::string(10, 'A') + "\r\n" + std::string(8, ' ') + "B \r\n" + show},
        {"backspace at the edge", 437, utf8_code_page, small, {std::string(10, 'A') + "\bB"},
         hide + "AAAAAAAABA\r\x1b[9C" + show},
        // Beyond the last row the screen scrolls.
        {"scroll", 437, utf8_code_page, terminal_24x80, {times(30, "A\r\n")}, hide + times(30, "A\r\n") + show},
        {"scroll, then wrap", 437, utf8_code_page, small, {times(8, "ABC\r\n"), std::string(25, 'A')},
         hide + times(8, "ABC\r\n") + show + hide + std::string(10, 'A') + "\r\n" + std::string(10, 'A') +
             "\r\n" + std::string(5, 'A') + show},
        {"one row", 437, utf8_code_page, {10, 1}, {"A\r\nB\r\nC"}, hide + "A\r\nB\r\nC" + show},
        // The console's code page read, then the terminal's written, with its best fit or default.
        {"437 on UTF-8", 437, utf8_code_page, terminal_24x80, {"\xF0\x9F\x98\x80\xC3\xED\xA0\x80\xF4\x90\x80\x80"},
         hide + "\xE2\x89\xA1\xC6\x92\xC3\xBF\xC3\x87\xE2\x94\x9C\xCF\x86\xC3\xA1\xC3\x87\xE2\x8C\xA0\xC3\x89\xC3\x87\xC3\x87" + show},
        {"437 on ASCII", 437, 20127, terminal_24x80, {"\x82\x80" "A\xE0"}, hide + "eCA?" + show},
        {"850 on Latin-1", 850, 28591, terminal_24x80, {"\x82\xD5"}, hide + "\xE9i" + show},
        {"866 on KOI8-R", 866, 20866, terminal_24x80, {"\x86\xAD"}, hide + "\xF6\xCE" + show},
        {"932 on EUC-JP", 932, 20932, terminal_24x80, {"\x83\x41\xB1", "\x83"},
         hide + "\xA5\xA2\x8E\xB1" + show + hide + "\xA1\xA6" + show},
        {"932 on UTF-8", 932, utf8_code_page, terminal_24x80, {"\x83\x41\xB1", "\x83"},
         hide + "\xE3\x82\xA2\xEF\xBD\xB1" + show + hide + "\xE3\x83\xBB" + show},
        // UTF-8 as Wine reads it: a broken sequence is U+FFFD for each piece that starts none.
        {"UTF-8", utf8_code_page, utf8_code_page, terminal_24x80,
         {"\xF0\x9F\x98\x80", "\xC3" "A", "\xED\xA0\x80", "\xC0\x80", "\xE0\x80\x80" "A", "\xF4\x90\x80\x80", "\xE2\x82"},
         hide + "\xEF\xBF\xBD\xEF\xBF\xBD" + show + hide + "\xEF\xBF\xBD" "A" + show + hide +
             "\xEF\xBF\xBD\xEF\xBF\xBD" + show + hide + "\xEF\xBF\xBD\xEF\xBF\xBD" + show + hide +
             "\xEF\xBF\xBD\xEF\xBF\xBD" "A" + show + hide + "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" + show +
             hide + "\xEF\xBF\xBD" + show},
    };
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = drawn(c);
        EXPECT_EQ(out, c.expected) << "drawn:    " << harness::hex_bytes(out)
                                   << "\nexpected: " << harness::hex_bytes(c.expected);
    }
}

}  // namespace
