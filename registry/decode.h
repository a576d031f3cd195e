// Decoding the quoted strings of a hive (names, section paths, text data) into UTF-16 units,
// as Wine decodes them: escapes, and raw UTF-8. Each unit goes to a receiver as it is decoded,
// so that a name can be compared, or data counted, without holding the string.
#pragma once

#include <cstdint>

#include "platform/utf16.h"
#include "registry/cursor.h"

namespace hive {

// How a quoted string ended: at its terminator, at the end of its line (it is broken), or
// where the receiver of its units wanted no more of them.
enum class Ending { closed, broken, stopped };

// Raw UTF-8 inside quotes, as Wine decodes it: the bytes of a sequence that is not well formed
// (a stray continuation byte, an overlong form, a lead byte not followed by enough continuation
// bytes, anything past U+10FFFF) are dropped without a trace, and the byte that broke the
// sequence is read again on its own; a surrogate encoded in three bytes is kept as that unit.
// A receiver of units returns false when it wants no more.
template <class Receiver>
bool decode_utf8(Cursor& in, int lead, Receiver& receive)
{
    int count;
    std::uint32_t code_point;
    int low = 0x80;
    int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        int c = in.peek();
        if (c < low || c > high)
            return true;
        in.advance();
        code_point = code_point << 6 | (c & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return utf16::emit_code_point(code_point, receive);
}

template <class Receiver>
bool decode_character(Cursor& in, int c, Receiver& receive)
{
    return c < 0x80 ? receive(static_cast<char16_t>(c)) : decode_utf8(in, c, receive);
}

// The character after a backslash. Wine: \x takes one to four hex digits and stands for
// itself ('x') with none; octal takes one to three digits; a backslash before any other
// character is dropped.
template <class Receiver>
bool decode_escape(Cursor& in, Receiver& receive)
{
    int c = in.peek();
    in.advance();
    switch (c) {
    case 'a': return receive(u'\a');
    case 'b': return receive(u'\b');
    case 'e': return receive(u'\x1B');
    case 'f': return receive(u'\f');
    case 'n': return receive(u'\n');
    case 'r': return receive(u'\r');
    case 't': return receive(u'\t');
    case 'v': return receive(u'\v');
    case 'x': {
        unsigned value = 0;
        int digits = 0;
        for (int d; digits < 4 && (d = hex_digit_value(in.peek())) >= 0; ++digits) {
            value = value * 16 + static_cast<unsigned>(d);
            in.advance();
        }
        return receive(digits ? static_cast<char16_t>(value) : u'x');
    }
    default:
        if (!is_octal_digit(c))
            return decode_character(in, c, receive);
        unsigned value = static_cast<unsigned>(c - '0');
        for (int digits = 1; digits < 3 && is_octal_digit(in.peek()); ++digits) {
            value = value * 8 + static_cast<unsigned>(in.peek() - '0');
            in.advance();
        }
        return receive(static_cast<char16_t>(value));
    }
}

// A run of units given at once to a receiver that takes runs (Sink), or else one at a time:
// false where it wants no more, with `taken` the units it was given.
template <class Receiver>
auto receive_run(Receiver& receive, const std::uint8_t* bytes, std::size_t length, std::size_t* taken, int)
    -> decltype(receive.put_ascii(bytes, length), bool())
{
    receive.put_ascii(bytes, length);
    *taken = length;
    return true;
}

template <class Receiver>
bool receive_run(Receiver& receive, const std::uint8_t* bytes, std::size_t length, std::size_t* taken, long)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (!receive(static_cast<char16_t>(bytes[i]))) {
            *taken = i + 1;
            return false;
        }
    }
    *taken = length;
    return true;
}

// The bytes at the cursor that stand for themselves in a string, as far as the window holds them
// (ASCII but for the terminator, a backslash and what ends a line), given to `receive` in one run:
// the way through most strings. False where it wants no more.
template <class Receiver>
bool receive_plain_run(Cursor& in, int terminator, Receiver& receive)
{
    std::size_t size;
    const std::uint8_t* bytes = in.window(&size);
    std::size_t length = 0;
    for (std::uint8_t c; length < size && (c = bytes[length]) < 0x80 && c != terminator && c != '\\' && c != '\n' && c != 0;)
        ++length;
    std::size_t taken;
    bool more = receive_run(receive, bytes, length, &taken, 0);
    in.skip(taken);
    return more;
}

// Decodes a string from just after its opening quote (or bracket) up to `terminator`, which a
// backslash escapes.
template <class Receiver>
Ending decode_string(Cursor& in, int terminator, Receiver& receive)
{
    for (;;) {
        if (!receive_plain_run(in, terminator, receive))
            return Ending::stopped;
        int c = in.peek();
        if (ends_line(c))
            return Ending::broken;
        in.advance();
        if (c == terminator)
            return Ending::closed;
        if (c == '\\') {
            if (ends_line(in.peek()))
                return Ending::broken;
            if (!decode_escape(in, receive))
                return Ending::stopped;
        } else if (!decode_character(in, c, receive)) {
            return Ending::stopped;
        }
    }
}

}  // namespace hive
