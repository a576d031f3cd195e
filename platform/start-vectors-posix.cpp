// The vectors that a program's entry function reads: UTF-16 copies of the process's own, each
// string ended by a null unit, as the Windows runtime's start-up makes them.
#include <cstdlib>
#include <cstring>

#include "platform/start-vectors-posix.h"
#include "platform/utf16.h"

namespace {

constexpr char16_t replacement_character = u'\uFFFD';

// Decodes the UTF-8 sequence at the start of `in` into `code_point` and returns its length, or
// returns 0 when the first byte starts no well-formed sequence: a stray continuation byte, an
// overlong form, a surrogate, a code point beyond U+10FFFF, or a sequence cut short (a
// terminating NUL is never a continuation byte, so nothing past it is read).
std::size_t decode_well_formed_utf8(const unsigned char* in, char32_t& code_point)
{
    unsigned char lead = in[0];
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    std::size_t length;
    // The range of the first continuation byte, narrowed where overlong forms, surrogates or
    // code points beyond U+10FFFF would start.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (in[i] < low || in[i] > high)
            return 0;
        low = 0x80;
        high = 0xBF;
        code_point = code_point << 6 | (in[i] & 0x3F);
    }
    return length;
}

// A UTF-16 copy of `text`, each byte that starts no well-formed UTF-8 sequence read as U+FFFD.
// Null when there is no room for it.
char16_t* utf16_copy(const char* text)
{
    // No sequence yields more units than it has bytes.
    auto* copy = static_cast<char16_t*>(std::malloc((std::strlen(text) + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    char16_t* out = copy;
    while (*in != 0) {
        char32_t code_point;
        std::size_t length = decode_well_formed_utf8(in, code_point);
        if (length == 0) {
            *out++ = replacement_character;
            ++in;
        } else {
            auto put = [&out](char16_t unit) {
                *out++ = unit;
                return true;
            };
            utf16::emit_code_point(code_point, put);
            in += length;
        }
    }
    *out = u'\0';
    return copy;
}

// UTF-16 copies of a vector of strings ended by a null pointer, ended the same way. Null when
// there is no room for them.
char16_t** utf16_vector(char** strings)
{
    std::size_t count = 0;
    while (strings[count] != nullptr)
        ++count;
    auto* copies = static_cast<char16_t**>(std::malloc((count + 1) * sizeof(char16_t*)));
    if (copies == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        copies[i] = utf16_copy(strings[i]);
        if (copies[i] == nullptr)
            return nullptr;
    }
    copies[count] = nullptr;
    return copies;
}

}  // namespace

bool make_wide_vectors(int argc, char** argv, char** envp, WideVectors* vectors)
{
    vectors->argc = argc;
    vectors->argv = utf16_vector(argv);
    vectors->envp = utf16_vector(envp);
    return vectors->argv != nullptr && vectors->envp != nullptr;
}
