#include "registry/value_data.h"

#include "registry/decode.h"
#include "registry/registry.h"
#include "registry/scan.h"

namespace hive {

std::uint64_t digest_of(Cursor& in, std::uint64_t offset, std::uint64_t length)
{
    in.seek(offset);
    Sink bytes(nullptr, 0);
    for (; length > 0 && in.peek() != end_of_input; --length, in.advance())
        bytes.put(static_cast<std::uint8_t>(in.peek()));
    return length == 0 ? bytes.digest() : ~bytes.digest();
}

namespace {

// The largest number that the server's strtoul gives, its ULONG_MAX.
std::uint64_t strtoul_max(const wine::Server& server)
{
    return server.width() == wine::ServerWidth::bits32 ? UINT32_MAX : UINT64_MAX;
}

// A number as Wine's server reads one, with strtoul in base 16 as wide as the server's unsigned
// long: blanks, a sign, "0x" where a hex digit follows, digits; past ULONG_MAX it stays there,
// and a minus sign negates modulo ULONG_MAX + 1. The callers keep the low 32 bits. False when
// there is no digit; then the caller must not rely on what was consumed (strtoul would consume
// nothing).
bool parse_number(Cursor& in, const wine::Server& server, std::uint64_t* value)
{
    skip_blanks(in);
    bool negative = in.peek() == '-';
    if (negative || in.peek() == '+')
        in.advance();
    bool digits = false;
    if (in.peek() == '0') {
        in.advance();
        digits = true;
        int x = in.peek();
        if ((x == 'x' || x == 'X') && hex_digit_value(in.peek_second()) >= 0)
            in.advance();
    }
    std::uint64_t number = 0;
    bool past_64_bits = false;
    for (int d; (d = hex_digit_value(in.peek())) >= 0; in.advance()) {
        digits = true;
        past_64_bits = past_64_bits || number > (UINT64_MAX - static_cast<unsigned>(d)) / 16;
        number = number * 16 + static_cast<unsigned>(d);
    }
    // Within 32 bits, either width gives the same low 32 bits.
    if (!past_64_bits && number <= UINT32_MAX) {
        *value = negative ? 0 - number : number;
        return digits;
    }
    const std::uint64_t max = strtoul_max(server);
    *value = past_64_bits || number > max ? max : negative ? (0 - number) & max : number;
    return digits;
}

std::uint32_t low_32_bits(std::uint64_t number) { return static_cast<std::uint32_t>(number); }

// "text", from just after the quote: the units and a terminating NUL unit. Whatever follows
// the closing quote is ignored.
bool parse_text(Cursor& in, Sink& sink)
{
    if (decode_string(in, '"', sink) != Ending::closed)
        return false;
    sink.put_unit(u'\0');
    return true;
}

// dword:N takes whatever strtoul makes of what follows, 0 where it finds no digit.
void parse_dword(Cursor& in, const wine::Server& server, Sink& sink)
{
    std::uint64_t number = 0;
    parse_number(in, server, &number);
    for (int shift = 0; shift < 32; shift += 8)
        sink.put(static_cast<std::uint8_t>(low_32_bits(number) >> shift));
}

// The N of hex(N), up to the colon: strtoul's number, which must be followed by "):" at once,
// so "hex():" is type 0.
bool parse_hex_type(Cursor& in, const wine::Server& server, std::uint32_t* type)
{
    std::uint64_t number = 0;
    if (in.peek() != ')' && !parse_number(in, server, &number))
        return false;
    *type = low_32_bits(number);
    return accept(in, "):");
}

// What follows "hex": ":" for REG_BINARY, or "(N):" for type N.
bool parse_hex_tag(Cursor& in, const wine::Server& server, std::uint32_t* type)
{
    *type = registry::REG_BINARY;
    return accept(in, ":") || (accept(in, "(") && parse_hex_type(in, server, type));
}

// Items as Wine writes them, two hex digits and a comma each, taken many at a time where the
// buffer holds them: what read_hex_item makes of them, faster. False where there are none at the
// cursor.
bool pass_wine_hex_items(Cursor& in, Sink& sink)
{
    std::size_t size;
    const std::uint8_t* bytes = in.window(&size);
    std::size_t count = count_wine_hex_items(bytes, size);
    if (count == 0)
        return false;
    if (sink.counts()) {
        for (std::size_t i = 0; i < count; i += 3)
            sink.put(static_cast<std::uint8_t>(hex_digit_value(bytes[i]) << 4 | hex_digit_value(bytes[i + 1])));
    }
    in.skip(count);
    return true;
}

// One item of a hex list, from its first digit, and the comma after it, if any.
bool read_hex_item(Cursor& in, const wine::Server& server, Sink& sink)
{
    std::uint64_t number;
    parse_number(in, server, &number);
    if (low_32_bits(number) > 0xFF)
        return false;
    sink.put(static_cast<std::uint8_t>(number));
    skip_blanks(in);
    if (in.peek() == ',')
        in.advance();
    return true;
}

// A hex list: each item starts with a digit and is read by strtoul, whose low 32 bits must be
// at most 0xff (so "4", "041" and "0x41" are all 0x41); a comma between items is optional and
// blanks go anywhere but before the first item of the value. A backslash where the next item
// could start continues the list on the next line, whatever follows it on its own; a line that
// is not there, or not such a list, breaks the value.
bool parse_hex_bytes(Lines& lines, const wine::Server& server, Sink& sink)
{
    Cursor& in = lines.cursor();
    for (;;) {
        while (hex_digit_value(in.peek()) >= 0) {
            if (!pass_wine_hex_items(in, sink) && !read_hex_item(in, server, sink))
                return false;
            skip_blanks(in);
        }
        skip_blanks(in);
        if (in.peek() != '\\')
            return ends_line(in.peek());
        if (!lines.next())
            return false;
        skip_blanks(in);
    }
}

// The continuation lines of Wine's form that follow, from a line's start: false when no line
// follows them.
bool pass_wine_hex_continuations(Lines& lines)
{
    std::size_t size;
    const std::uint8_t* bytes = lines.cursor().window(&size);
    std::size_t count = pass_wine_hex_lines(bytes, size);
    return count == 0 || lines.pass_lines(count, wine_hex_line_length - 1);
}

// A hex list whose bytes matter to no one, where the buffer holds its lines whole: Wine's own
// lines ("41,00,...,\" and a last "41,00") read from the buffer's bytes, anything else by the
// rule above from the item where it starts.
bool pass_hex_list(Lines& lines, const wine::Server& server)
{
    Cursor& in = lines.cursor();
    Sink nowhere = Sink::nowhere();
    for (;;) {
        std::size_t size;
        const std::uint8_t* bytes = in.window(&size);
        std::size_t items = count_wine_hex_items(bytes, size);
        if (items + 3 > size)
            break;
        if (bytes[items] == '\\') {
            bool more = bytes[items + 1] == '\n' ? (in.skip(items + 1), lines.next_at_line_feed()) : lines.next();
            if (!more || !pass_wine_hex_continuations(lines))
                return false;
            skip_blanks(in);
            continue;
        }
        if (!is_hex_digit_byte(bytes[items]) || !is_hex_digit_byte(bytes[items + 1]) ||
            (bytes[items + 2] != '\n' && bytes[items + 2] != '\0'))
            break;
        in.skip(items + 2);
        return true;
    }
    return parse_hex_bytes(lines, server, nowhere);
}

}  // namespace

// The data of a value line, from its first byte after '=' and the blanks, by the first of the
// tags that matches (case-sensitive): '"' or "str:" is REG_SZ, str(N) exists for N = 2 and 7,
// "hex:" is REG_BINARY and "hex(" is followed by the type.
bool parse_data(Lines& lines, const wine::Server& server, Sink& sink, std::uint32_t* type)
{
    Cursor& in = lines.cursor();
    *type = registry::REG_SZ;
    if (accept(in, "\""))
        return parse_text(in, sink);
    if (accept(in, "str")) {
        if (accept(in, ":\""))
            return parse_text(in, sink);
        if (!accept(in, "("))
            return false;
        int n = in.peek();
        if (n != '2' && n != '7')
            return false;
        in.advance();
        *type = n == '2' ? registry::REG_EXPAND_SZ : registry::REG_MULTI_SZ;
        return accept(in, "):\"") && parse_text(in, sink);
    }
    if (accept(in, "hex"))
        return parse_hex_tag(in, server, type) && parse_hex_bytes(lines, server, sink);
    if (accept(in, "dword:")) {
        *type = registry::REG_DWORD;
        parse_dword(in, server, sink);
        return true;
    }
    return false;
}

// Only a hex list goes on over lines: the data of a value that matters to no one is read as far
// as that takes.
void pass_data(Lines& lines, const wine::Server& server)
{
    Cursor& in = lines.cursor();
    std::uint32_t type;
    if (accept(in, "hex") && parse_hex_tag(in, server, &type))
        pass_hex_list(lines, server);
}

}  // namespace hive
