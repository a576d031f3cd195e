// How a Wine prefix hive is read, form by form, as Wine 8's own loader reads it (checked by
// installing such files in a prefix and reading them back): where Wine has a rule, it is
// followed, with these exceptions: a value line whose data cannot be parsed defines nothing
// here, where Wine leaves an empty value of type 0 behind; an "#arch=" after a section line
// that Wine refused and that the scan passed over is not seen (see next_section); and links
// are followed where a key is opened (registry-posix.cpp), while Wine's loader also resolves
// each section line through the links made before it.
//
// The file is read through one fixed buffer. Lines outside the wanted key are not parsed: the
// scan jumps from one '[' to the next, and parses only section lines, the lines of the wanted
// key's sections, and the lines outside any section.
#include "registry/hive.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "registry/cursor.h"
#include "registry/decode.h"
#include "registry/fold.h"

namespace hive {

namespace {

// Compares a name, unit by unit as it is decoded, with a wanted one, and counts its units.
class NameMatcher {
public:
    explicit NameMatcher(Text wanted) : wanted_(wanted) {}

    bool operator()(char16_t unit)
    {
        if (length_ >= wanted_.length || fold(unit) != fold(wanted_.units[length_]))
            differs_ = true;
        ++length_;
        return true;
    }

    bool matched() const { return !differs_ && length_ == wanted_.length; }
    std::size_t length() const { return length_; }

private:
    Text wanted_;
    std::size_t length_ = 0;
    bool differs_ = false;
};

// Wine refuses a section line whose path has a component longer than this, in units.
constexpr std::size_t component_limit = 256;

// Counts the units of a path's components as they are decoded.
class ComponentLength {
public:
    bool operator()(char16_t unit)
    {
        length_ = unit == u'\\' ? 0 : length_ + 1;
        too_long_ = too_long_ || length_ > component_limit;
        return true;
    }

    bool too_long() const { return too_long_; }

private:
    std::size_t length_ = 0;
    bool too_long_ = false;
};

enum class Relation { other, exact, below };

// Compares a section's path with a wanted key's, component by component. Wine ignores empty
// components in a section's path ("[\\Environment\\]" is Environment), and splits it at
// every backslash it holds once decoded (an escaped one too: \x005c).
class PathMatcher {
public:
    explicit PathMatcher(Text key) : key_(key) {}

    bool operator()(char16_t unit)
    {
        length_(unit);
        if (unit == u'\\')
            end_component();
        else if (in_component_)
            compare(unit);
        else
            start_component(unit);
        return !differs_ && !below_;
    }

    ComponentLength& length() { return length_; }
    bool below() const { return below_; }

    Relation relation()
    {
        end_component();
        if (differs_)
            return Relation::other;
        if (below_)
            return Relation::below;
        return next_ == key_.length ? Relation::exact : Relation::other;
    }

private:
    void start_component(char16_t unit)
    {
        in_component_ = true;
        if (next_ == key_.length)
            below_ = true;
        else
            compare(unit);
    }

    void compare(char16_t unit)
    {
        if (next_ < key_.length && key_.units[next_] != u'\\' &&
            fold(unit) == fold(key_.units[next_]))
            ++next_;
        else
            differs_ = true;
    }

    void end_component()
    {
        if (!in_component_)
            return;
        in_component_ = false;
        if (next_ == key_.length)
            return;
        if (key_.units[next_] == u'\\')
            ++next_;
        else
            differs_ = true;
    }

    Text key_;
    ComponentLength length_;
    std::size_t next_ = 0;
    bool in_component_ = false;
    bool below_ = false;
    bool differs_ = false;
};

// Whether Wine accepts a section line: it refuses one without its ']', or with a component
// of more than 256 units, and the values after it then belong to no key. Where the name
// differs early from the wanted key's, the rest is not read: its end is read only where that
// matters (see next_section).
enum class Acceptance { accepted, refused, unknown };

struct SectionLine {
    Relation relation;
    Acceptance acceptance;
};

// Reads the rest of a section's name, where the matcher stopped, up to its end.
Acceptance accept_name(Cursor& in, PathMatcher& matcher, Ending& ending)
{
    if (ending == Ending::stopped)
        ending = decode_string(in, ']', matcher.length());
    return ending == Ending::closed && !matcher.length().too_long() ? Acceptance::accepted : Acceptance::refused;
}

// A section line, from its '['. Wine ignores whatever follows the ']' (a timestamp or anything
// else). It has made the keys before a component that is too long when it refuses the line,
// so a key above that component exists.
SectionLine read_section_line(Cursor& in, Text key)
{
    in.advance();
    PathMatcher matcher(key);
    Ending ending = decode_string(in, ']', matcher);
    if (ending == Ending::stopped && !matcher.below())
        return {Relation::other, Acceptance::unknown};
    Acceptance acceptance = accept_name(in, matcher, ending);
    Relation relation = matcher.relation();
    if (ending == Ending::broken || (acceptance == Acceptance::refused && relation == Relation::exact))
        relation = Relation::other;
    return {relation, acceptance};
}

// Where the bytes of a value go: counted always, stored while they fit.
class Sink {
public:
    Sink(std::uint8_t* bytes, std::uint64_t capacity) : bytes_(bytes), capacity_(capacity) {}

    void put(std::uint8_t byte)
    {
        if (size_ < capacity_)
            bytes_[size_] = byte;
        ++size_;
        digest_ = (digest_ ^ byte) * 0x100000001b3;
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
    // A hash (FNV-1a) of every byte put: two readings of a value that differ anywhere differ
    // here too, but for a chance of 2^-64.
    std::uint64_t digest() const { return digest_; }

private:
    std::uint8_t* bytes_;
    std::uint64_t capacity_;
    std::uint64_t size_ = 0;
    std::uint64_t digest_ = 0xcbf29ce484222325;
};

// A number as Wine reads one, with strtoul in base 16 where long has 32 bits (its server is a
// 32-bit program): blanks, a sign, "0x", digits; out of range, 0xffffffff; a minus sign
// negates modulo 2^32. False when there is no digit; then the caller must not rely on what
// was consumed (strtoul would consume nothing).
bool parse_number(Cursor& in, std::uint32_t* value)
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
    constexpr std::uint64_t too_large = 0x100000000;
    std::uint64_t number = 0;
    for (int d; (d = hex_digit_value(in.peek())) >= 0; in.advance()) {
        digits = true;
        number = std::min(number * 16 + static_cast<unsigned>(d), too_large);
    }
    if (number == too_large)
        *value = 0xFFFFFFFF;
    else
        *value = negative ? 0 - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
    return digits;
}

// "text", from just after the quote: the units and a terminating NUL unit. Whatever follows
// the closing quote is ignored, as in Wine.
bool parse_text(Cursor& in, Sink& sink)
{
    if (decode_string(in, '"', sink) != Ending::closed)
        return false;
    sink.put_unit(u'\0');
    return true;
}

// dword:N, with Wine's reading of the number; what follows it is ignored.
bool parse_dword(Cursor& in, Sink& sink)
{
    std::uint32_t number;
    if (!parse_number(in, &number))
        return false;
    for (int shift = 0; shift < 32; shift += 8)
        sink.put(static_cast<std::uint8_t>(number >> shift));
    return true;
}

// The N of hex(N), up to the colon. Wine reads "hex():" as type 0.
bool parse_hex_type(Cursor& in, std::uint32_t* type)
{
    *type = 0;
    if (in.peek() != ')' && !parse_number(in, type))
        return false;
    return accept(in, "):");
}

// A hex list as Wine reads one: each item is a number of at most 0xff that starts with a
// digit (so "4", "041" and "0x41" are all 0x41), a comma between items is optional, blanks go
// anywhere but before the first item of the value. A backslash where the next item could
// start continues the list on the next line, whatever follows it on its own line; a broken
// continuation line breaks the value.
bool parse_hex_bytes(Cursor& in, Sink& sink)
{
    for (;;) {
        while (hex_digit_value(in.peek()) >= 0) {
            std::uint32_t byte;
            parse_number(in, &byte);
            if (byte > 0xFF)
                return false;
            sink.put(static_cast<std::uint8_t>(byte));
            skip_blanks(in);
            if (in.peek() == ',')
                in.advance();
            skip_blanks(in);
        }
        skip_blanks(in);
        if (in.peek() != '\\')
            return ends_line(in.peek());
        if (!skip_line(in) || in.peek() == end_of_input)
            return false;
        skip_blanks(in);
    }
}

constexpr std::uint32_t reg_sz = 1;
constexpr std::uint32_t reg_binary = 3;
constexpr std::uint32_t reg_dword = 4;

// The data of a value line, from its first byte after '=' and the blanks. The keywords are
// case-sensitive; "str:" is REG_SZ, and str(N) exists for N = 2 and 7 only.
bool parse_data(Cursor& in, Sink& sink, std::uint32_t* type)
{
    switch (in.peek()) {
    case '"':
        in.advance();
        *type = reg_sz;
        return parse_text(in, sink);
    case 's': {
        if (!accept(in, "str"))
            return false;
        *type = reg_sz;
        if (accept(in, ":\""))
            return parse_text(in, sink);
        if (!accept(in, "("))
            return false;
        int n = in.peek();
        if (n != '2' && n != '7')
            return false;
        in.advance();
        *type = static_cast<std::uint32_t>(n - '0');
        return accept(in, "):\"") && parse_text(in, sink);
    }
    case 'd':
        *type = reg_dword;
        return accept(in, "dword:") && parse_dword(in, sink);
    case 'h':
        if (!accept(in, "hex"))
            return false;
        *type = reg_binary;
        if (in.peek() == ':')
            in.advance();
        else if (!accept(in, "(") || !parse_hex_type(in, type))
            return false;
        return parse_hex_bytes(in, sink);
    default:
        return false;
    }
}

// The last good definition of the wanted value met so far.
struct Definition {
    bool found = false;
    std::uint64_t data_offset = 0;
    std::uint32_t type = 0;
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
};

enum class Name { dropped, wanted, other };

// Wine drops a value whose name is longer than this, in units, before it reads the data.
constexpr std::size_t value_name_limit = 16383;

// The name of a value line, from its '@' (the default value, as is "") or opening quote.
Name read_name(Cursor& in, Text wanted)
{
    if (in.peek() == '@') {
        in.advance();
        return wanted.length == 0 ? Name::wanted : Name::other;
    }
    in.advance();
    NameMatcher matcher(wanted);
    if (decode_string(in, '"', matcher) != Ending::closed || matcher.length() > value_name_limit)
        return Name::dropped;
    return matcher.matched() ? Name::wanted : Name::other;
}

// A value line, with the lines its hex list continues on, from its first byte. Every value's
// data is parsed, not only the wanted one's: a hex list may carry on over the lines after it.
// A line that Wine drops before its data (a broken name, no '=') continues nothing.
void read_definition(Cursor& in, Text wanted, Definition* last)
{
    Name name = read_name(in, wanted);
    if (name == Name::dropped)
        return;
    skip_blanks(in);
    if (in.peek() != '=')
        return;
    in.advance();
    skip_blanks(in);
    std::uint64_t data_offset = in.offset();
    Sink measure(nullptr, 0);
    std::uint32_t type;
    if (parse_data(in, measure, &type) && name == Name::wanted)
        *last = Definition{true, data_offset, type, measure.size(), measure.digest()};
}

// What the sections of the wanted key say: the last good definition of the wanted value, and
// whether the key is a symbolic link ("#link", a prefix match, in any of its sections).
struct KeyLines {
    Definition last;
    bool link = false;
};

// Reads the lines after a section line of the key, up to the next section line (true, with
// the cursor on its '[') or the end of the hive (false). Lines that are neither values nor
// sections (comments, #time= and the like, and lines Wine does not understand) are skipped.
bool read_section(Cursor& in, Text wanted, KeyLines* lines)
{
    for (;;) {
        skip_blanks(in);
        int c = in.peek();
        if (c == end_of_input)
            return false;
        if (c == '[')
            return true;
        if (c == '"' || c == '@')
            read_definition(in, wanted, &lines->last);
        else if (c == '#' && accept(in, "#link"))
            lines->link = true;
        if (!skip_line(in))
            return false;
    }
}

// Where the scan for section lines is.
struct Scan {
    Arch arch;            // the prefix's, or the first that "#arch=" named where it is unknown
    bool outside;         // the lines being read belong to no section (none yet, or one refused)
    std::uint64_t known;  // inside a section: a line start where no hex list is being continued
    bool checked = true;  // whether Wine accepts the section line at `known` is known
    bool values_continue = true;  // a value's hex list may go on over lines: the section is accepted
    bool stopped = false;  // Wine loads nothing from here on
};

// "win32" or "win64" and the end of the line (Wine drops the LF, and a CR before it).
Arch read_arch_word(Cursor& in)
{
    if (!accept(in, "win"))
        return Arch::unknown;
    Arch arch = accept(in, "32") ? Arch::win32 : accept(in, "64") ? Arch::win64 : Arch::unknown;
    int c = in.peek();
    if (c == '\r') {
        in.advance();
        c = in.peek();
        if (c != '\n')
            return Arch::unknown;
    }
    return ends_line(c) ? arch : Arch::unknown;
}

// A line of metadata outside any section, from its '#': only "#arch=" matters there. Wine
// stops loading the file at one that does not name the prefix's architecture exactly; where
// that is not known yet, the first one names it. False where loading stops.
bool read_global_option(Cursor& in, Arch* arch)
{
    if (!accept(in, "#arch="))
        return true;
    Arch named = read_arch_word(in);
    if (named == Arch::unknown || (*arch != Arch::unknown && named != *arch))
        return false;
    *arch = named;
    return true;
}

// Reads the lines outside any section up to the next section line: true with the cursor on
// its '['. A value line there belongs to no key and is dropped whole: a '\' at its end
// continues nothing, so every line that starts with '[' is a section line.
bool read_outside(Cursor& in, Scan* scan)
{
    for (;;) {
        skip_blanks(in);
        int c = in.peek();
        if (c == '[')
            return true;
        if (c == '#' && !read_global_option(in, &scan->arch)) {
            scan->stopped = true;
            return false;
        }
        if (!skip_line(in))
            return false;
    }
}

// Whether the '[' at the cursor starts a section line, as far as the buffer tells.
enum class Behind { section, inside_line, unknown };

// A '[' starts a section line when only blanks stand before it on its line and the line before
// cannot carry a hex list on into it, which needs a backslash: the common case, a blank line
// before the section, is settled at once.
Behind look_behind(const Cursor& in)
{
    const std::uint8_t* window = in.window();
    std::size_t start = in.index();
    while (start > 0 && is_blank(window[start - 1]))
        --start;
    if (start == 0)
        return Behind::unknown;
    if (window[start - 1] != '\n')
        return Behind::inside_line;
    for (std::size_t i = start - 1; i > 0; --i) {
        if (window[i - 1] == '\n')
            return Behind::section;
        if (window[i - 1] == '\\')
            return Behind::unknown;
    }
    return Behind::unknown;
}

// Reads the lines from `known` (a line start inside a section where no hex list is being
// continued) on, up to the one that holds the '[' at `candidate`: true when that '[' starts a
// section line (the cursor is left on it), false when it lay inside a line or a continued
// value (the cursor is left on the next line, where no hex list is being continued either).
// Values continue only in a section that Wine accepted.
bool replay(Cursor& in, std::uint64_t known, std::uint64_t candidate, bool values_continue)
{
    in.seek(known);
    for (;;) {
        skip_blanks(in);
        int c = in.peek();
        if (c == '[' && in.offset() == candidate)
            return true;
        if ((c == '"' || c == '@') && values_continue) {
            Definition ignored;
            read_definition(in, Text{nullptr, 0}, &ignored);
        }
        if (!skip_line(in) || in.offset() > candidate)
            return false;
    }
}

// Whether Wine accepted the section line at `known`, which was passed over: its whole name.
bool passed_section_accepted(Cursor& in, std::uint64_t known)
{
    in.seek(known);
    skip_blanks(in);
    in.advance();
    ComponentLength length;
    return decode_string(in, ']', length) == Ending::closed && !length.too_long();
}

// Moves to the '[' of the next section line: false at the end of the hive, or where Wine stops
// loading it.
//
// Inside a section it jumps from one '[' to the next with memchr and looks back only from
// there, instead of reading every line forward: on the benchmark's 64 MiB hive a plain forward
// scan took 23 times as long. For the same reason read_section_line stops decoding a section's
// name at its first unit that differs from the wanted key's; decoding every name whole took
// about twice as long, and even glancing at the rest of each for its ']' (to learn whether
// Wine accepts the line) took a quarter longer. So a section passed over counts as accepted
// until it makes a difference, where a '[' lies on a line that a value of it may continue
// onto: then its name is read whole. (The price: an "#arch=" line after a section line that
// Wine refused, and that was passed over, is not seen; where Wine stops loading there, this
// reads on.)
bool next_section(Cursor& in, Scan* scan)
{
    for (;;) {
        if (scan->outside)
            return read_outside(in, scan);
        if (!in.find('['))
            return false;
        switch (look_behind(in)) {
        case Behind::inside_line:
            in.advance();
            continue;
        case Behind::section:
            return true;
        case Behind::unknown: {
            std::uint64_t candidate = in.offset();
            if (replay(in, scan->known, candidate, scan->values_continue))
                return true;
            std::uint64_t next_line = in.offset();
            if (!scan->checked) {
                scan->checked = true;
                scan->values_continue = passed_section_accepted(in, scan->known);
                if (scan->values_continue)
                    in.seek(next_line);
                else if (replay(in, scan->known, candidate, false))
                    return true;
            }
            scan->known = in.offset();
            continue;
        }
        }
    }
}

// After a section line that is not the wanted key's: the lines up to the next one are skipped,
// by jumping where the section may be accepted, line by line where it is not.
bool pass_section(Cursor& in, Scan* scan, std::uint64_t at, const SectionLine& line)
{
    scan->known = at;
    scan->outside = line.acceptance == Acceptance::refused;
    scan->checked = line.acceptance != Acceptance::unknown;
    scan->values_continue = true;
    if (scan->outside && !skip_line(in))
        return false;
    return next_section(in, scan);
}

// Wine loads a file only when its first line is exactly the header, with a LF or CR LF
// ending, or a NUL byte after it (but not a CR and then a NUL).
bool check_header(Cursor& in)
{
    if (!accept(in, "WINE REGISTRY Version 2"))
        return false;
    int c = in.peek();
    if (c == '\r') {
        in.advance();
        c = in.peek();
        if (c != '\n' && c != end_of_input)
            return false;
    } else if (!ends_line(c)) {
        return false;
    }
    skip_line(in);
    return true;
}

// Reads the sections of `key` from `section` on.
Status read_key(Cursor& in, Section section, Text key, Text name, KeyLines* lines)
{
    in.seek(section.offset);
    Scan scan{section.arch, true, section.offset};
    bool more = next_section(in, &scan);
    while (more) {
        std::uint64_t at = in.offset();
        SectionLine line = read_section_line(in, key);
        if (line.relation == Relation::exact && skip_line(in)) {
            more = read_section(in, name, lines);
            scan.outside = false;
            scan.known = in.offset();
        } else {
            more = pass_section(in, &scan, at, line);
        }
    }
    return in.failed() ? Status::read_failed : Status::ok;
}

// Copies the data of the definition found, reading it again: it must read the same, or the
// file changed in between and the copy may hold parts of two values.
bool copy_data(Cursor& in, const Definition& definition, std::uint8_t* data)
{
    in.seek(definition.data_offset);
    Sink sink(data, definition.size);
    std::uint32_t type;
    return parse_data(in, sink, &type) && type == definition.type && sink.size() == definition.size &&
           sink.digest() == definition.digest && !in.failed();
}

constexpr char16_t symbolic_link_value[] = u"SymbolicLinkValue";

}  // namespace

Arch find_arch(const Source& source, const Buffer& buffer)
{
    Cursor in(source, buffer);
    if (!check_header(in))
        return Arch::unknown;
    Arch arch = Arch::unknown;
    for (;;) {
        skip_blanks(in);
        int c = in.peek();
        if (c == '[' || (c == '#' && !read_global_option(in, &arch)) || arch != Arch::unknown)
            return arch;
        if (!skip_line(in))
            return Arch::unknown;
    }
}

Status find_key(const Source& source, const Buffer& buffer, Text key, Arch arch, Section* section)
{
    Cursor in(source, buffer);
    if (!check_header(in))
        return in.failed() ? Status::read_failed : Status::not_a_hive;
    // The root exists in every hive; a search of its values starts after the header.
    *section = Section{in.offset(), arch};
    if (key.length == 0)
        return Status::ok;
    Scan scan{arch, true, in.offset()};
    bool more = next_section(in, &scan);
    while (more) {
        std::uint64_t at = in.offset();
        SectionLine line = read_section_line(in, key);
        if (line.relation != Relation::other) {
            *section = Section{at, scan.arch};
            return Status::ok;
        }
        more = pass_section(in, &scan, at, line);
    }
    return in.failed() ? Status::read_failed : Status::not_found;
}

Status find_value(const Source& source, const Buffer& buffer, Section section, Text key, Text name,
                  std::uint8_t* data, std::uint64_t capacity, Value* value)
{
    Cursor in(source, buffer);
    KeyLines lines;
    Status status = read_key(in, section, key, name, &lines);
    if (status != Status::ok)
        return status;
    const Definition& last = lines.last;
    if (!last.found)
        return Status::not_found;
    *value = Value{last.type, last.size};
    if (!data || last.size > capacity)
        return Status::ok;
    return copy_data(in, last, data) ? Status::ok : Status::read_failed;
}

Status find_link(const Source& source, const Buffer& buffer, Section section, Text key, std::uint8_t* target,
                 std::uint64_t capacity, Link* link)
{
    Cursor in(source, buffer);
    KeyLines lines;
    const Text name{symbolic_link_value, sizeof symbolic_link_value / sizeof symbolic_link_value[0] - 1};
    Status status = read_key(in, section, key, name, &lines);
    if (status != Status::ok)
        return status;
    const Definition& last = lines.last;
    *link = Link{lines.link, last.found && last.size <= capacity, last.size};
    if (!link->is_link || !link->has_target)
        return Status::ok;
    return copy_data(in, last, target) ? Status::ok : Status::read_failed;
}

}  // namespace hive
