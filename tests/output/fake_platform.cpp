// A few characters of a few code pages, enough to tell the shared rules' choices apart: ASCII
// is the same in all of them but 65000 (UTF-7, a console's code page here), which writes "+" as
// "+-"; 932 has katakana and no accented letters; 1252 the reverse; 65001 has all of them; 20127
// is ASCII alone.
#include "tests/output/fake_platform.h"

#include <cstring>
#include <string_view>

namespace fake_platform {

State state;

namespace {

struct Mapping {
    platform::CodePage code_page;
    char16_t unit;
    std::string_view bytes;
};

constexpr Mapping mappings[] = {
    {65000, u'+', "+-"},
    {1252, u'\u00E9', "\xE9"},
    {1252, u'\u20AC', "\x80"},
    {932, u'\u30A2', "\x83\x41"},
    {932, u'\uFF71', "\xB1"},
    {65001, u'\u00E9', "\xC3\xA9"},
    {65001, u'\u20AC', "\xE2\x82\xAC"},
    {65001, u'\u30A2', "\xE3\x82\xA2"},
    {65001, u'\uFF71', "\xEF\xBD\xB1"},
};

std::size_t copy(std::string_view bytes, char (&out)[platform::max_char_bytes])
{
    std::memcpy(out, bytes.data(), bytes.size());
    return bytes.size();
}

std::size_t convert(platform::CodePage code_page, char16_t unit,
                    char (&out)[platform::max_char_bytes])
{
    for (const Mapping& mapping : mappings) {
        if (mapping.code_page == code_page && mapping.unit == unit)
            return copy(mapping.bytes, out);
    }
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    return 0;
}

// The unit that `bytes` stand for in `code_page`, or 0 when they stand for none.
char16_t decode(platform::CodePage code_page, std::string_view bytes)
{
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x80)
        return static_cast<char16_t>(bytes[0]);
    for (const Mapping& mapping : mappings) {
        if (mapping.code_page == code_page && mapping.bytes == bytes)
            return mapping.unit;
    }
    return 0;
}

}  // namespace

}  // namespace fake_platform

namespace platform {

using fake_platform::state;

CodePage user_ansi_code_page()
{
    ++state.ansi_code_page_asks;
    return state.ansi_code_page;
}

std::size_t convert_unit(CodePage code_page, char16_t unit, char (&out)[max_char_bytes])
{
    return fake_platform::convert(code_page, unit, out);
}

bool stdout_is_console() { return state.console; }

CodePage console_input_code_page() { return state.console_code_page; }

std::size_t reencode_char(CodePage from, CodePage to, const char* in, std::size_t length,
                          char (&out)[max_char_bytes])
{
    char16_t unit = fake_platform::decode(from, std::string_view(in, length));
    std::size_t written = unit != 0 ? fake_platform::convert(to, unit, out) : 0;
    if (written != 0)
        return written;
    out[0] = '?';
    return 1;
}

void write_stdout(const char* bytes, std::size_t length) { state.written.append(bytes, length); }

}  // namespace platform
