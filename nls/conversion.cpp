// One character at a time through the generated tables, with the checks that Wine's
// WideCharToMultiByte and MultiByteToWideChar make for flags 0.
#include "nls/conversion.h"

#include "nls/code_page_layout.h"

namespace nls {

namespace {

std::uint16_t look_up(std::uint32_t index, std::uint16_t key)
{
    return tables::blocks[tables::block_numbers[index + (key >> 8)]][key & 0xFF];
}

bool is_lead_byte(const CodePageTable& table, unsigned char byte)
{
    return byte != 0 && tables::block_numbers[table.decoding_index + byte] != tables::no_block;
}

std::size_t write_bytes(std::uint16_t bytes, char* out)
{
    if (bytes > 0xFF) {
        out[0] = static_cast<char>(bytes >> 8);
        out[1] = static_cast<char>(bytes & 0xFF);
        return 2;
    }
    out[0] = static_cast<char>(bytes);
    return 1;
}

std::size_t write_utf8(char16_t unit, char* out)
{
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<char>(0xC0 | unit >> 6);
        out[1] = static_cast<char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | unit >> 12);
    out[1] = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
}

Encoded encode_utf8(char16_t unit, char* out)
{
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return {write_utf8(0xFFFD, out), true};
    return {write_utf8(unit, out), false};
}

Encoded encode_with_table(const CodePageTable& table, char16_t unit, char* out)
{
    std::uint16_t bytes = look_up(table.encoding_index, unit);
    // The table gives the default character for what it lacks, and for the default character's
    // own unit ("?" in all of them).
    bool used_default = bytes == table.default_char && unit != table.default_char_unit;
    return {write_bytes(bytes, out), used_default};
}

// How many continuation bytes follow `lead` (0x80 or above) in UTF-8 as Wine reads it; 0 for
// a byte that starts no sequence.
std::size_t continuation_count(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return 0;
}

// Wine's reading of one UTF-8 character after its first byte `lead` (0x80 or above), with the
// next bytes at `in` and `end` past the last: returns the code point, or 0xFFFFFFFF for none,
// and moves `in` past what it took. A sequence that runs past the end takes all that is left; a
// continuation byte that does not fit is left for the next character.
std::uint32_t decode_utf8_after(unsigned char lead, const unsigned char*& in, const unsigned char* end)
{
    constexpr std::uint32_t none = 0xFFFFFFFF;
    std::size_t length = continuation_count(lead);
    if (length == 0)
        return none;
    if (static_cast<std::size_t>(end - in) < length) {
        in = end;
        return none;
    }
    static constexpr unsigned char lead_mask[] = {0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t code_point = lead & lead_mask[length];
    // The smallest value of the bits read so far that is no overlong form, for each count of
    // continuation bytes still to come.
    static constexpr std::uint32_t least_after[] = {0x80, 0x20, 0x10};
    for (std::size_t left = length; left-- > 0;) {
        unsigned char bits = *in ^ 0x80;
        if (bits >= 0x40)
            return none;
        code_point = code_point << 6 | bits;
        if (left == 1 && code_point >= 0x110000 >> 6)
            return none;
        ++in;
        if (code_point < least_after[left])
            return none;
        if (left == 1 && code_point >= 0xD800 >> 6 && code_point <= 0xDFFF >> 6)
            return none;
    }
    return code_point;
}

Decoded decode_utf8(const char* in, std::size_t length)
{
    const auto* start = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* next = start + 1;
    std::uint32_t code_point = start[0] < 0x80 ? start[0] : decode_utf8_after(start[0], next, start + length);
    Decoded decoded{static_cast<std::size_t>(next - start), 1, {}};
    if (code_point > 0x10FFFF) {
        decoded.unit[0] = 0xFFFD;
    } else if (code_point > 0xFFFF) {
        decoded.units = 2;
        decoded.unit[0] = static_cast<char16_t>(0xD800 | (code_point - 0x10000) >> 10);
        decoded.unit[1] = static_cast<char16_t>(0xDC00 | (code_point & 0x3FF));
    } else {
        decoded.unit[0] = static_cast<char16_t>(code_point);
    }
    return decoded;
}

}  // namespace

const CodePageTable* find_table(CodePage code_page)
{
    for (std::size_t i = 0; i < tables::code_page_count; ++i) {
        if (tables::code_pages[i].number == code_page)
            return &tables::code_pages[i];
    }
    return nullptr;
}

bool encode(CodePage code_page, char16_t unit, char* out, Encoded* encoded)
{
    if (code_page == utf8_code_page) {
        *encoded = encode_utf8(unit, out);
        return true;
    }
    const CodePageTable* table = find_table(code_page);
    if (table == nullptr)
        return false;
    *encoded = encode_with_table(*table, unit, out);
    return true;
}

std::size_t default_char(const CodePageTable& table, char* out)
{
    return write_bytes(table.default_char, out);
}

bool decodes(const CodePageTable& table)
{
    return table.decoding_index != tables::no_decoding;
}

std::size_t decode_char(const CodePageTable& table, const char* in, std::size_t length,
                        char16_t* unit)
{
    auto lead = static_cast<unsigned char>(in[0]);
    if (!is_lead_byte(table, lead)) {
        *unit = look_up(table.decoding_index, lead);
        return 1;
    }
    auto trail = length > 1 ? static_cast<unsigned char>(in[1]) : 0;
    if (trail == 0) {
        *unit = table.unicode_default_char;
        return 1;
    }
    *unit = look_up(table.decoding_index, static_cast<std::uint16_t>(lead << 8 | trail));
    return 2;
}

Decoded decode(CodePage code_page, const char* in, std::size_t length)
{
    if (code_page == utf8_code_page)
        return decode_utf8(in, length);
    const CodePageTable* table = find_table(code_page);
    if (table == nullptr || !decodes(*table))
        return {0, 0, {}};
    Decoded decoded{0, 1, {}};
    decoded.bytes = decode_char(*table, in, length, &decoded.unit[0]);
    return decoded;
}

}  // namespace nls
