// The scans beneath the hive grammar, on each path, against the rules they stand for written
// byte by byte: every length and every start within a buffer of bytes drawn from those the
// scans look for, so that each block and its padded rest meets each case.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "registry/scan.h"
#include "tests/registry/scan_paths.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool is_line_end(std::uint8_t c) { return c == '\n' || c == '\0'; }

std::size_t line_end(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && !is_line_end(bytes[i]))
        ++i;
    return i;
}

std::size_t string_end(const std::uint8_t* bytes, std::size_t size, std::uint8_t terminator)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == terminator)
            return i;
        if (is_line_end(bytes[i]))
            return size;
        if (bytes[i] == '\\' && (i + 1 == size || is_line_end(bytes[++i])))
            return size;
    }
    return size;
}

std::size_t wine_hex_items(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i + 3 <= size && hive::is_hex_digit_byte(bytes[i]) && hive::is_hex_digit_byte(bytes[i + 1]) &&
           bytes[i + 2] == ',')
        i += 3;
    return i;
}

bool is_wine_hex_line(const std::uint8_t* line)
{
    if (line[0] != ' ' || line[1] != ' ' || wine_hex_items(line + 2, 75) != 75)
        return false;
    return line[77] == '\\' && line[78] == '\n';
}

std::size_t wine_hex_lines(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i + hive::wine_hex_line_length <= size && is_wine_hex_line(bytes + i))
        i += hive::wine_hex_line_length;
    return i;
}

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool is_lead(std::uint8_t c) { return c == '[' || c == '#'; }

// Whether a line, whose line feed follows its bytes, starts with a mark.
bool starts_marked(const std::uint8_t* line)
{
    if (line[0] == '[' || (line[0] == '#' && (line[1] == 'l' || line[1] == 'a')))
        return true;
    return is_blank(line[0]) && (is_lead(line[1]) || (is_blank(line[1]) && (is_lead(line[2]) || is_blank(line[2]))));
}

bool holds(const std::uint8_t* line, std::size_t length, std::uint8_t c)
{
    return std::find(line, line + length, c) != line + length;
}

bool holds_hex_tag(const std::uint8_t* line, std::size_t length)
{
    for (std::size_t i = 0; i + 1 < length; ++i) {
        if (line[i] == 'x' && (line[i + 1] == ':' || line[i + 1] == '('))
            return true;
    }
    return false;
}

// Line by line: unmarked lines are passed, and so are the lines over which a hex list may go on
// (from a line with a hex tag, while each holds a backslash) where none of them is marked or
// holds a hex tag; otherwise the lines end at the start of that list.
std::size_t unmarked_lines(const std::uint8_t* bytes, std::size_t size, std::size_t* longest)
{
    constexpr std::size_t none = SIZE_MAX;
    std::size_t line = 0;
    std::size_t chain = none;
    std::size_t chain_longest = 0;
    auto stop = [&](std::size_t at) {
        if (chain == none)
            return at;
        *longest = chain_longest;
        return chain;
    };
    for (;;) {
        std::size_t end = line;
        while (end < size && bytes[end] != '\n')
            ++end;
        const std::uint8_t* at = bytes + line;
        std::size_t length = end - line;
        if (end == size || starts_marked(at) || holds(at, length, '\0'))
            return stop(line);
        bool tag = holds_hex_tag(at, length);
        if (tag && chain != none)
            return stop(line);
        std::size_t before = *longest;
        *longest = std::max(*longest, length);
        if (!holds(at, length, '\\'))
            chain = none;
        else if (tag)
            chain = line, chain_longest = before;
        line = end + 1;
    }
}

// Bytes drawn mostly from those that the scans stop at or look for.
Bytes drawn(std::mt19937& random, std::size_t size)
{
    static const char alphabet[] = "\n\n\n\\\\\"]xx:([# \t\r\v\f,,,,00aF9gl";
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) {
        unsigned pick = random() % 64;
        b = pick < sizeof alphabet - 1 ? static_cast<std::uint8_t>(alphabet[pick]) : pick == 63 ? 0 : 'q';
    }
    return bytes;
}

// Continuation lines of Wine's form, and lines of items as Wine writes them, with one byte
// changed here and there.
Bytes hex_lines(std::mt19937& random, std::size_t lines)
{
    static const char digits[] = "0123456789abcdefABCDEF";
    Bytes bytes;
    for (std::size_t l = 0; l < lines; ++l) {
        bytes.push_back(' ');
        bytes.push_back(' ');
        for (int item = 0; item < 25; ++item) {
            bytes.push_back(static_cast<std::uint8_t>(digits[random() % 22]));
            bytes.push_back(static_cast<std::uint8_t>(digits[random() % 22]));
            bytes.push_back(',');
        }
        bytes.push_back('\\');
        bytes.push_back('\n');
    }
    for (int change = random() % 3; change > 0; --change)
        bytes[random() % bytes.size()] = "g,\\\n \0x:"[random() % 8];
    return bytes;
}

class Scans : public test::OnEachScanPath {
protected:
    // Every scan on every span of `bytes`, against the rules.
    void expect_rules_on(const Bytes& bytes)
    {
        for (std::size_t from = 0; from < bytes.size(); from += 1 + from / 64) {
            for (std::size_t size = 0; from + size <= bytes.size(); size += size < 140 ? 1 : 37) {
                const std::uint8_t* at = bytes.data() + from;
                std::string where = " at " + std::to_string(from) + ", " + std::to_string(size) + " bytes";
                ASSERT_EQ(hive::find_line_end(at, size), line_end(at, size)) << where;
                ASSERT_EQ(hive::find_string_end(at, size, '"'), string_end(at, size, '"')) << where;
                ASSERT_EQ(hive::find_string_end(at, size, ']'), string_end(at, size, ']')) << where;
                ASSERT_EQ(hive::count_wine_hex_items(at, size), wine_hex_items(at, size)) << where;
                ASSERT_EQ(hive::pass_wine_hex_lines(at, size), wine_hex_lines(at, size)) << where;
                std::size_t longest = from % 80;
                std::size_t expected_longest = longest;
                ASSERT_EQ(hive::pass_unmarked_lines(at, size, &longest), unmarked_lines(at, size, &expected_longest))
                    << where;
                ASSERT_EQ(longest, expected_longest) << where;
            }
        }
    }
};

TEST_P(Scans, DrawnBytesFollowTheRules)
{
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round)
        expect_rules_on(drawn(random, 1 + random() % 300));
}

TEST_P(Scans, HexListsFollowTheRules)
{
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round)
        expect_rules_on(hex_lines(random, 1 + random() % 4));
}

// Runs of backslashes of every length up to two blocks, before a terminator, at every offset
// from a block's edge (expect_rules_on takes every start).
TEST_P(Scans, BackslashRunsFollowTheRules)
{
    for (std::size_t run = 0; run <= 130; run += 1 + run / 16) {
        Bytes bytes(70, 'q');
        bytes.insert(bytes.end(), run, '\\');
        for (char c : std::string("\"]\\\"]\n"))
            bytes.push_back(static_cast<std::uint8_t>(c));
        expect_rules_on(bytes);
    }
}

// Each text's lines are passed up to the one that starts at `stop`.
TEST_P(Scans, UnmarkedLinesOfText)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string stop;
    };
    const Case cases[] = {
        {"\"Name\"=\"C:\\\\x\"\n\"Count\"=dword:00000001\n\n@=\"tex(t\"\n[Next] 1\n", "[Next]"},
        {"\"s\"=\"\\\\\"\n\"a\"=hex:00,\\\n  01,\\\n[Key]\n", "\"a\""},
        {"\"a\"=hex:00,\\\n  01\n[Key]\n", "[Key]"},
        {"\"a\"=hex:00,\\\n  01,\\ junk\n  02\n#arch=win32\n", "#arch"},
        {"@=hex(2):00,\\\n\"b\"=hex:01\n#time=1\n", "@"},
        {"\"a\"=hex:00,\\\n  01,\\\n  02\0\n"s, "\"a\""},
        {"#time=1d\n  00,01,\\\n \t\n\r\n#link\n", "#link"},
        {"#class=\"x\"\n\t#arch=win32\n", "\t#"},
        {"  \"a\"=\"b\"\n   [Key]\n", "   ["},
        {" \t00\n\v[Key]\n", "\v["},
    };
    for (const Case& c : cases) {
        const Bytes bytes(c.text.begin(), c.text.end());
        std::size_t longest = 0;
        std::size_t expected_longest = 0;
        EXPECT_EQ(hive::pass_unmarked_lines(bytes.data(), bytes.size(), &longest), c.text.find(c.stop)) << c.text;
        EXPECT_EQ(unmarked_lines(bytes.data(), bytes.size(), &expected_longest), c.text.find(c.stop)) << c.text;
        EXPECT_EQ(longest, expected_longest) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Scans, testing::ValuesIn(test::scan_paths), test::scan_path_name);

}  // namespace
