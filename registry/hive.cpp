// The grammar of a hive, shaped as Wine's loader reads it (load_keys in Wine's server): every
// line is classified once by its first byte that is not blank, as a section line, a value line
// (with the lines its hex list goes on over), an option ("#...") or anything else, and read by one
// function per kind. docs/hive-format.md gives each rule with the probe that showed it.
#include "registry/hive.h"

#include <cstring>

#include "registry/cursor.h"
#include "registry/decode.h"
#include "registry/fold.h"
#include "registry/lines.h"
#include "registry/registry.h"
#include "registry/scan.h"

namespace hive {

namespace {

// FNV-1a, byte by byte: two readings of the same bytes that differ anywhere differ here too, but
// for a chance of 2^-64.
constexpr std::uint64_t digest_start = 0xcbf29ce484222325;
std::uint64_t digest_with(std::uint64_t digest, std::uint8_t byte) { return (digest ^ byte) * 0x100000001b3; }

// The digest of `length` bytes of the hive from `offset` on; the cursor ends after them.
std::uint64_t digest_of(Cursor& in, std::uint64_t offset, std::uint64_t length)
{
    in.seek(offset);
    std::uint64_t digest = digest_start;
    for (; length > 0 && in.peek() != end_of_input; --length, in.advance())
        digest = digest_with(digest, static_cast<std::uint8_t>(in.peek()));
    return length == 0 ? digest : ~digest;
}

// Where the bytes of a value go: counted always, stored while they fit.
class Sink {
public:
    Sink(std::uint8_t* bytes, std::uint64_t capacity) : bytes_(bytes), capacity_(capacity) {}
    // Where the bytes matter to no one.
    static Sink nowhere() { return Sink(nullptr, 0, false); }

    bool counts() const { return counts_; }

    void put(std::uint8_t byte)
    {
        if (!counts_)
            return;
        if (size_ < capacity_)
            bytes_[size_] = byte;
        ++size_;
        digest_ = digest_with(digest_, byte);
    }

    void put_unit(char16_t unit)
    {
        put(static_cast<std::uint8_t>(unit & 0xFF));
        put(static_cast<std::uint8_t>(unit >> 8));
    }

    bool operator()(char16_t unit)
    {
        put_unit(unit);
        return true;
    }

    std::uint64_t size() const { return size_; }
    std::uint64_t digest() const { return digest_; }

private:
    Sink(std::uint8_t* bytes, std::uint64_t capacity, bool counts) : bytes_(bytes), capacity_(capacity), counts_(counts)
    {
    }

    std::uint8_t* bytes_;
    std::uint64_t capacity_;
    bool counts_ = true;
    std::uint64_t size_ = 0;
    std::uint64_t digest_ = digest_start;
};

// A number as Wine's server reads one, with strtoul in base 16 where unsigned long has 64 bits
// (the server of a 64-bit Wine): blanks, a sign, "0x" where a hex digit follows, digits; past
// 2^64 - 1 it stays there, and a minus sign negates modulo 2^64. The callers keep the low 32
// bits. False when there is no digit; then the caller must not rely on what was consumed
// (strtoul would consume nothing).
bool parse_number(Cursor& in, std::uint64_t* value)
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
    bool overflow = false;
    for (int d; (d = hex_digit_value(in.peek())) >= 0; in.advance()) {
        digits = true;
        overflow = overflow || number > (UINT64_MAX - static_cast<unsigned>(d)) / 16;
        number = number * 16 + static_cast<unsigned>(d);
    }
    *value = overflow ? UINT64_MAX : negative ? 0 - number : number;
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
void parse_dword(Cursor& in, Sink& sink)
{
    std::uint64_t number = 0;
    parse_number(in, &number);
    for (int shift = 0; shift < 32; shift += 8)
        sink.put(static_cast<std::uint8_t>(low_32_bits(number) >> shift));
}

// The N of hex(N), up to the colon: strtoul's number, which must be followed by "):" at once,
// so "hex():" is type 0.
bool parse_hex_type(Cursor& in, std::uint32_t* type)
{
    std::uint64_t number = 0;
    if (in.peek() != ')' && !parse_number(in, &number))
        return false;
    *type = low_32_bits(number);
    return accept(in, "):");
}

// Items as Wine writes them, two hex digits and a comma each, taken many at a time where the
// buffer holds them: what the general rule below makes of them, faster. False where there are
// none at the cursor.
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

// A hex list: each item starts with a digit and is read by strtoul, whose low 32 bits must be
// at most 0xff (so "4", "041" and "0x41" are all 0x41); a comma between items is optional and
// blanks go anywhere but before the first item of the value. A backslash where the next item
// could start continues the list on the next line, whatever follows it on its own; a line that
// is not there, or not such a list, breaks the value.
bool parse_hex_bytes(Lines& lines, Sink& sink)
{
    Cursor& in = lines.cursor();
    for (;;) {
        while (hex_digit_value(in.peek()) >= 0) {
            if (pass_wine_hex_items(in, sink))
                continue;
            std::uint64_t number;
            parse_number(in, &number);
            if (low_32_bits(number) > 0xFF)
                return false;
            sink.put(static_cast<std::uint8_t>(number));
            skip_blanks(in);
            if (in.peek() == ',')
                in.advance();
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

// A hex list whose bytes matter to no one, where the buffer holds its lines whole: Wine's own
// lines ("41,00,...,\" and a last "41,00") read from the buffer's bytes, anything else by the
// rule above from the item where it starts.
bool pass_hex_list(Lines& lines)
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
            if (!more)
                return false;
            skip_blanks(in);
            continue;
        }
        if (!is_hex_digit_byte(bytes[items]) || !is_hex_digit_byte(bytes[items + 1]) ||
            (bytes[items + 2] != '\n' && bytes[items + 2] != '\0')) {
            in.skip(items);
            break;
        }
        in.skip(items + 2);
        return true;
    }
    return parse_hex_bytes(lines, nowhere);
}

// The data of a value line, from its first byte after '=' and the blanks, by the first of the
// tags that matches (case-sensitive): '"' or "str:" is REG_SZ, str(N) exists for N = 2 and 7,
// "hex:" is REG_BINARY and "hex(" is followed by the type.
bool parse_data(Lines& lines, Sink& sink, std::uint32_t* type)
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
    if (accept(in, "hex")) {
        *type = registry::REG_BINARY;
        if (!accept(in, ":") && !(accept(in, "(") && parse_hex_type(in, type)))
            return false;
        return parse_hex_bytes(lines, sink);
    }
    if (accept(in, "dword:")) {
        *type = registry::REG_DWORD;
        parse_dword(in, sink);
        return true;
    }
    return false;
}

// Only a hex list goes on over lines: the data of a value that matters to no one is read as far
// as that takes.
void pass_data(Lines& lines)
{
    Cursor& in = lines.cursor();
    if (!accept(in, "hex"))
        return;
    std::uint32_t type;
    if (!accept(in, ":") && !(accept(in, "(") && parse_hex_type(in, &type)))
        return;
    pass_hex_list(lines);
}

// A string's bytes passed over up to its terminator, without decoding them, where that is
// plainly within `limit` bytes of the buffer: true when it is (the cursor is then after the
// terminator, and the string has at most `limit` units), false with nothing consumed where
// decoding must tell.
bool pass_string_within(Cursor& in, std::uint8_t terminator, std::size_t limit)
{
    std::size_t size;
    const std::uint8_t* bytes = in.window(&size);
    std::size_t span = size < limit + 1 ? size : limit + 1;
    std::size_t end = find_string_end(bytes, span, terminator);
    if (end == span)
        return false;
    in.skip(end + 1);
    return true;
}

// Counts a string's units as they are decoded.
class UnitCount {
public:
    bool operator()(char16_t)
    {
        ++count_;
        return true;
    }
    std::size_t count() const { return count_; }

private:
    std::size_t count_ = 0;
};

// The name of a value line whose name matters to no one, from its '@' or quote: whether Wine
// takes it (it must close, and be no longer than Wine's limit).
bool pass_name(Cursor& in)
{
    if (accept(in, "@"))
        return true;
    in.advance();
    if (pass_string_within(in, '"', wine::value_name_limit))
        return true;
    UnitCount units;
    return decode_string(in, '"', units) == Ending::closed && units.count() <= wine::value_name_limit;
}

// Compares a name, unit by unit as it is decoded, with one or two wanted ones.
class NameMatch {
public:
    explicit NameMatch(Text first) : wanted_{first, Text{nullptr, 0}}, differs_{false, true} {}
    NameMatch(Text first, Text second) : wanted_{first, second} {}

    bool operator()(char16_t unit)
    {
        for (int i = 0; i < 2; ++i) {
            if (length_ >= wanted_[i].length || fold(unit) != fold(wanted_[i].units[length_]))
                differs_[i] = true;
        }
        ++length_;
        return true;
    }

    bool matches(int i) const { return !differs_[i] && length_ == wanted_[i].length; }
    std::size_t length() const { return length_; }

private:
    Text wanted_[2];
    bool differs_[2] = {false, false};
    std::size_t length_ = 0;
};

// The name of a value line, from its '@' (the default value, named "") or opening quote.
bool read_name(Cursor& in, NameMatch& match)
{
    if (accept(in, "@"))
        return true;
    in.advance();
    return decode_string(in, '"', match) == Ending::closed && match.length() <= wine::value_name_limit;
}

// After the name: blanks, '=' and blanks (parse_value_name).
bool accept_equals(Cursor& in)
{
    skip_blanks(in);
    if (!accept(in, "="))
        return false;
    skip_blanks(in);
    return true;
}

constexpr char16_t symbolic_link_value[] = u"SymbolicLinkValue";
constexpr Text symbolic_link_name{symbolic_link_value, sizeof symbolic_link_value / sizeof symbolic_link_value[0] - 1};

// The last definition of a value met so far: where its line starts, where its data starts, and
// what it held.
struct Definition {
    bool found = false;
    LineStart line{0, 0};
    std::uint64_t data_offset = 0;
    std::uint32_t type = 0;
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
};

// A value searched for in one key.
struct Wanted {
    KeyId key;
    Text name;
    Definition last;
};

// Where the data of a value line starts, for a line whole in the buffer (`available` bytes from
// its start are there): after its name, '=' and blanks; `length` where the line defines nothing
// (its name does not close or is not followed by '=', or, being longer than Wine's limit in bytes,
// is left to the grammar to measure).
std::size_t data_start(const std::uint8_t* line, std::size_t length, std::size_t available)
{
    std::size_t i = 1;
    if (line[0] == '"') {
        // The name ends no later than the line does: the scan may read on in the buffer.
        std::size_t end = find_string_end(line + 1, available - 1, '"');
        if (end >= length - 1 || end > wine::value_name_limit)
            return length;
        i = end + 2;
    }
    while (i < length && is_blank(line[i]))
        ++i;
    if (i == length || line[i] != '=')
        return length;
    ++i;
    while (i < length && is_blank(line[i]))
        ++i;
    return i;
}

// Whether a line, whole in the buffer, matters to no one: in a key that nothing tracks, or
// outside any key, only section lines, options and (in a key) hex lists, which go on over lines,
// matter.
bool is_plain(const std::uint8_t* line, std::size_t length, std::size_t available, bool in_a_key)
{
    std::size_t i = 0;
    while (i < length && is_blank(line[i]))
        ++i;
    int c = i < length ? line[i] : '\0';
    if (c == '[' || c == '#')
        return false;
    if (!in_a_key || (c != '"' && c != '@'))
        return true;
    std::size_t data = i + data_start(line + i, length - i, available - i);
    return data + 3 > length || line[data] != 'h' || line[data + 1] != 'e' || line[data + 2] != 'x';
}

// A link's target, as the bytes of its value arrive.
std::uint8_t target_bytes[2 * target_capacity];

class Load {
public:
    Load(Cursor& in, Keys& keys, Arch arch, Wanted* wanted) : in_(in), lines_(in), keys_(keys), arch_(arch), wanted_(wanted)
    {
    }

    // The whole hive, as far as Wine loads it.
    Status run();
    // Only the sections of one key, as the load before found them.
    Status read_sections(KeyId key);
    // The first "#arch=" outside any section ends the load.
    void stop_at_arch() { stop_at_arch_ = true; }
    Arch arch() const { return arch_; }

private:
    bool read_header();
    bool read_line();
    void read_section_line();
    bool pass_untracked_name();
    void remember_section();
    Ending read_rest_of_name(SectionPath& path);
    void read_value_line();
    void read_definition(KeyId key);
    bool read_option();
    bool read_global_option();
    void track_current_section();
    Status status() const;

    Cursor& in_;
    Lines lines_;
    Keys& keys_;
    Arch arch_;
    Wanted* wanted_;
    bool stop_at_arch_ = false;
    SectionKey current_{SectionKey::Kind::refused, no_key, 0};
    LineStart section_line_{0, 0};
};

Status Load::status() const
{
    if (in_.failed())
        return Status::read_failed;
    return keys_.beyond_limits() ? Status::beyond_limits : Status::ok;
}

// Wine loads a file only when its first line is exactly the header.
bool Load::read_header() { return accept(in_, "WINE REGISTRY Version 2") && lines_.at_content_end(); }

Status Load::run()
{
    if (!read_header())
        return in_.failed() ? Status::read_failed : Status::not_a_hive;
    while (lines_.next() && read_line())
        ;
    return status();
}

Status Load::read_sections(KeyId key)
{
    const Key& k = keys_[key];
    for (std::uint32_t i = 0; i < k.section_count; ++i) {
        const SectionLine& section = k.sections[i];
        if (digest_of(in_, section.start.offset, section.length) != section.digest)
            return Status::read_failed;
        lines_.restart(section.start);
        current_ = {SectionKey::Kind::tracked, key, 0};
        while (lines_.next()) {
            skip_blanks(in_);
            if (in_.peek() == '[')
                break;
            read_line();
        }
    }
    return status();
}

// One line, by the first byte that is not blank: false where loading stops.
bool Load::read_line()
{
    if (current_.kind != SectionKey::Kind::tracked) {
        bool in_a_key = current_.kind == SectionKey::Kind::untracked;
        lines_.pass_while([in_a_key](const std::uint8_t* line, std::size_t length, std::size_t available) {
            return is_plain(line, length, available, in_a_key);
        });
    }
    skip_blanks(in_);
    switch (in_.peek()) {
    case '[':
        read_section_line();
        return true;
    case '@':
    case '"':
        read_value_line();
        return true;
    case '#':
        return read_option();
    default:
        return true;
    }
}

// A section line, from its '['. Wine ignores whatever follows the ']' (a timestamp or anything
// else); a name that does not close makes no key, and the values after it belong to none.
void Load::read_section_line()
{
    section_line_ = lines_.start();
    in_.advance();
    if (pass_untracked_name())
        return;
    SectionPath path(keys_);
    Ending ending = decode_string(in_, ']', path);
    if (ending == Ending::stopped)
        ending = read_rest_of_name(path);
    if (ending != Ending::closed) {
        current_ = {SectionKey::Kind::refused, no_key, 0};
        return;
    }
    current_ = path.commit();
    if (current_.kind == SectionKey::Kind::tracked)
        remember_section();
}

// The section line just read, for a query of its key's values: read again for its digest (the
// tracked keys' lines are few, and still in the buffer).
void Load::remember_section()
{
    Key& key = keys_[current_.key];
    if (key.section_count < section_capacity) {
        std::uint64_t end = in_.offset();
        std::uint64_t length = end - section_line_.offset;
        key.sections[key.section_count] = {section_line_, length, digest_of(in_, section_line_.offset, length)};
    }
    ++key.section_count;
}

// Most section lines name keys that nothing tracks from their first component on, which its first
// byte tells where no tracked key below the root starts with it: then only whether the name closes
// within Wine's limit for a component matters, which the wide scan tells. True when the line was
// read so.
bool Load::pass_untracked_name()
{
    int first = in_.peek();
    if (first <= 0 || first >= 0x80 || first == '\\' || first == ']' || first == '\n' || keys_[root_key].link ||
        keys_.has_child_starting_with(root_key, static_cast<char16_t>(first)))
        return false;
    if (!pass_string_within(in_, ']', wine::key_name_limit))
        return false;
    current_ = {SectionKey::Kind::untracked, root_key, 0};
    return true;
}

// The rest of a name that leads into keys nothing tracks: only whether it closes, and how long its
// components are, still matter.
Ending Load::read_rest_of_name(SectionPath& path)
{
    if (path.pending_length() <= wine::key_name_limit &&
        pass_string_within(in_, ']', wine::key_name_limit - path.pending_length()))
        return Ending::closed;
    auto count = [&path](char16_t unit) {
        path.count(unit);
        return true;
    };
    return decode_string(in_, ']', count);
}

void Load::read_value_line()
{
    switch (current_.kind) {
    case SectionKey::Kind::refused:
        return;
    case SectionKey::Kind::untracked:
        if (pass_name(in_) && accept_equals(in_))
            pass_data(lines_);
        return;
    case SectionKey::Kind::tracked:
        read_definition(current_.key);
        return;
    }
}

// A value line of a tracked key. Wine creates the value once its name is read: data that cannot
// be parsed then leaves it empty, of type REG_NONE.
void Load::read_definition(KeyId key)
{
    LineStart line = lines_.start();
    bool searched = wanted_ && wanted_->key == key;
    NameMatch match = searched ? NameMatch(symbolic_link_name, wanted_->name) : NameMatch(symbolic_link_name);
    if (!read_name(in_, match) || !accept_equals(in_))
        return;
    bool target = match.matches(0);
    bool wanted = searched && match.matches(1);
    if (!target && !wanted) {
        pass_data(lines_);
        return;
    }
    std::uint64_t data_offset = in_.offset();
    Sink sink(target ? target_bytes : nullptr, target ? sizeof target_bytes : 0);
    std::uint32_t type;
    bool parsed = parse_data(lines_, sink, &type);
    std::uint64_t size = parsed ? sink.size() : 0;
    if (target) {
        Key& k = keys_[key];
        k.target_known = true;
        k.target_length = static_cast<std::uint32_t>(size / 2 < UINT32_MAX ? size / 2 : UINT32_MAX);
        for (std::uint32_t i = 0; i < k.target_length && i < target_capacity; ++i)
            k.target[i] = static_cast<char16_t>(target_bytes[2 * i] | target_bytes[2 * i + 1] << 8);
    }
    if (wanted)
        wanted_->last = Definition{true, line, data_offset, parsed ? type : registry::REG_NONE, size,
                                   parsed ? sink.digest() : 0};
}

// An option line: a key's (only "#link", by prefix, matters) or, outside any key, a global one.
bool Load::read_option()
{
    if (current_.kind == SectionKey::Kind::refused)
        return read_global_option();
    if (!accept(in_, "#link"))
        return true;
    if (current_.kind == SectionKey::Kind::untracked)
        track_current_section();
    if (current_.kind == SectionKey::Kind::tracked)
        keys_[current_.key].link = true;
    return true;
}

// "#arch=" outside any key must name the prefix's architecture exactly, or Wine stops loading
// the file there; where that is not known yet, the first names it. Other options are ignored.
bool Load::read_global_option()
{
    if (!accept(in_, "#arch="))
        return true;
    Arch named = Arch::unknown;
    if (accept(in_, "win"))
        named = accept(in_, "32") ? Arch::win32 : accept(in_, "64") ? Arch::win64 : Arch::unknown;
    if (named == Arch::unknown || !lines_.at_content_end() || (arch_ != Arch::unknown && named != arch_))
        return false;
    arch_ = named;
    return !stop_at_arch_;
}

// A link in a key that nothing tracked: the key is tracked from here on. Its path is read again
// from its section line; the keys on it exist, since that line led there.
void Load::track_current_section()
{
    LineStart here = lines_.start();
    std::uint64_t at = in_.offset();
    lines_.restart(section_line_);
    skip_blanks(in_);
    in_.advance();
    TailPath tail(keys_, current_.key, current_.depth);
    decode_string(in_, ']', tail);
    lines_.restart(here);
    in_.seek(at);
    current_ = tail.key() == no_key ? SectionKey{SectionKey::Kind::refused, no_key, 0}
                                    : SectionKey{SectionKey::Kind::tracked, tail.key(), 0};
}

// Copies the data of the definition found, reading it again: it must read the same, or the
// file changed in between and the copy may hold parts of two values.
bool copy_data(Cursor& in, const Definition& definition, std::uint8_t* data)
{
    Lines lines(in);
    lines.restart(definition.line);
    in.seek(definition.data_offset);
    Sink sink(data, definition.size);
    std::uint32_t type;
    return parse_data(lines, sink, &type) && type == definition.type && sink.size() == definition.size &&
           sink.digest() == definition.digest && !in.failed();
}

Status status_of(Lookup lookup)
{
    switch (lookup) {
    case Lookup::found:
        return Status::ok;
    case Lookup::not_found:
        break;
    case Lookup::invalid_parameter:
        return Status::invalid_parameter;
    }
    return Status::not_found;
}

// What a load had to guess is known to a second one, which tracks every key the first took up
// from its start.
constexpr int loads_to_know = 2;

Keys system_keys;

}  // namespace

Arch find_arch(const Source& source, const Buffer& buffer)
{
    system_keys.clear(HiveKind::machine);
    for (int load = 0; load < loads_to_know; ++load) {
        if (load > 0)
            system_keys.restart();
        Cursor in(source, buffer);
        Load loader(in, system_keys, Arch::unknown, nullptr);
        loader.stop_at_arch();
        if (loader.run() != Status::ok || system_keys.beyond_limits())
            return Arch::unknown;
        if (!system_keys.guessed())
            return loader.arch();
    }
    return Arch::unknown;
}

Status open_key(const Source& source, const Buffer& buffer, Arch arch, Text path, OpenKey* key)
{
    bool wow64 = arch == Arch::win64;
    key->arch = arch;
    key->keys.clear(HiveKind::user);
    key->keys.track_open_path(path, wow64);
    if (key->keys.beyond_limits())
        return Status::beyond_limits;
    for (int load = 0; load < loads_to_know; ++load) {
        key->keys.restart();
        Cursor in(source, buffer);
        Status status = Load(in, key->keys, arch, nullptr).run();
        if (status != Status::ok)
            return status;
        Lookup found = key->keys.open(path, wow64, &key->key);
        if (key->keys.beyond_limits())
            return Status::beyond_limits;
        if (!key->keys.guessed())
            return status_of(found);
    }
    return Status::beyond_limits;
}

Status query_value(const Source& source, const Buffer& buffer, OpenKey& key, Text name, std::uint8_t* data,
                   std::uint64_t capacity, Value* value)
{
    Wanted wanted{key.key, name, Definition{}};
    Cursor in(source, buffer);
    Load loader(in, key.keys, key.arch, &wanted);
    Status status;
    if (key.keys[key.key].section_count <= section_capacity) {
        status = loader.read_sections(key.key);
    } else {
        key.keys.restart();
        status = loader.run();
    }
    if (status != Status::ok)
        return status;
    const Definition& last = wanted.last;
    if (!last.found)
        return Status::not_found;
    *value = Value{last.type, last.size};
    if (!data || last.size > capacity || last.size == 0)
        return Status::ok;
    return copy_data(in, last, data) ? Status::ok : Status::read_failed;
}

}  // namespace hive
