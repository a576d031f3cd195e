/*
 * Renders bytes as readable text and builds repeated strings. describe_difference finds the first
 * byte at which two strings part, chooses a window around it and has hex_dump show that same
 * window of both, so that their rows can be compared by offset.
 */
#include "tests/harness/tool_text.h"

#include <cstdio>

namespace harness {

std::string hex_bytes(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Read as unsigned, byte 0xAF gives the indexes 10 and 15, "AF"; a negative char would index
    // outside digits.
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::string repeated(std::string_view text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string hex_dump(const std::string& bytes, std::size_t from, std::size_t to)
{
    std::string dump;
    char cell[24];
    // `to` limits where a row may start, not where it ends: a row begun before it shows its full
    // 16 bytes.
    for (std::size_t row = from; row < to && row < bytes.size(); row += 16) {
        std::snprintf(cell, sizeof cell, "%06zx", row);
        dump += "  " + std::string(cell) + " ";
        std::string text;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                unsigned char b = static_cast<unsigned char>(bytes[i]);
                std::snprintf(cell, sizeof cell, " %02x", b);
                dump += cell;
                text += b >= 0x20 && b < 0x7f ? static_cast<char>(b) : '.';
            } else {
                // As wide as one " %02x" cell, so the text column of a short last row stays
                // aligned.
                dump += "   ";
            }
        }
        dump += "  |" + text + "|\n";
    }
    return dump.empty() ? "  (nothing)\n" : dump;
}

namespace {

std::size_t first_difference(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // When one string is the start of the other, this is the shorter one's length.
    return i;
}

}  // namespace

std::string describe_difference(const std::string& expected, const std::string& actual)
{
    std::size_t at = first_difference(expected, actual);
    // Long outputs are shown around the first difference only.
    std::size_t from = at < 64 ? 0 : (at - 64) / 16 * 16;
    // For a difference at byte 200, from is 136 / 16 * 16 = 128 and to is 384: rows start at
    // multiples of 16.
    std::size_t to = from + 256;
    return "expected " + std::to_string(expected.size()) + " bytes, got " +
           std::to_string(actual.size()) + "; first difference at byte " + std::to_string(at) +
           "\nexpected:\n" + hex_dump(expected, from, to) + "actual:\n" +
           hex_dump(actual, from, to);
}

}  // namespace harness
