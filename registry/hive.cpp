// The grammar of a hive, shaped as Wine's loader reads it (load_keys in Wine's server): every
// line is classified once by its first byte that is not blank, as a section line, a value line
// (with the lines its hex list goes on over), an option ("#...") or anything else, and read by one
// function per kind; value_data.h parses what follows a value's '='. docs/hive-format.md gives
// each rule with the probe that showed it.
#include "registry/hive.h"

#include "registry/cursor.h"
#include "registry/decode.h"
#include "registry/fold.h"
#include "registry/lines.h"
#include "registry/registry.h"
#include "registry/scan.h"
#include "registry/value_data.h"

namespace hive {

namespace {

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
        ++length_;
        return true;
    }
    std::size_t length() const { return length_; }

private:
    std::size_t length_ = 0;
};

// A value's name after its opening quote, its units given to `units`: whether Wine takes it (it
// must close, and be no longer than Wine's limit).
template <class Units>
bool read_quoted_name(Cursor& in, Units& units)
{
    return decode_string(in, '"', units) == Ending::closed && units.length() <= wine::value_name_limit;
}

// The name of a value line whose name matters to no one, from its '@' or quote.
bool pass_name(Cursor& in)
{
    if (accept(in, "@"))
        return true;
    in.advance();
    UnitCount units;
    return pass_string_within(in, '"', wine::value_name_limit) || read_quoted_name(in, units);
}

// A name as it is decoded: compared, unit by unit, with a wanted one, and digested as Wine
// compares names (each unit folded), which is how the load keeps the names it meets.
class NameMatch {
public:
    explicit NameMatch(Text wanted) : wanted_(wanted) {}

    bool operator()(char16_t unit)
    {
        char16_t folded = fold(unit);
        if (length_ >= wanted_.length || folded != fold(wanted_.units[length_]))
            differs_ = true;
        folded_.put_unit(folded);
        ++length_;
        return true;
    }

    bool matches() const { return !differs_ && length_ == wanted_.length; }
    std::uint64_t digest() const { return folded_.digest(); }
    std::size_t length() const { return length_; }

private:
    Text wanted_;
    bool differs_ = false;
    std::size_t length_ = 0;
    Sink folded_{nullptr, 0};
};

// The digest that the load keeps for a value named `name`.
std::uint64_t name_digest(Text name)
{
    Sink folded(nullptr, 0);
    for (std::size_t i = 0; i < name.length; ++i)
        folded.put_unit(fold(name.units[i]));
    return folded.digest();
}

// The name of a value line, from its '@' (the default value, named "") or opening quote.
bool read_name(Cursor& in, NameMatch& match)
{
    if (accept(in, "@"))
        return true;
    in.advance();
    return read_quoted_name(in, match);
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

constexpr Text symbolic_link_name = text_of(u"SymbolicLinkValue");

// A link's target, as the bytes of its value arrive.
std::uint8_t target_bytes[2 * target_capacity];

// A value's data, from its first byte after the '=' and the blanks, into `sink`.
DataDigest read_data(Lines& lines, const wine::Server& server, Sink& sink)
{
    std::uint32_t type;
    if (!parse_data(lines, server, sink, &type))
        return DataDigest{registry::REG_NONE, 0, digest_start};
    return DataDigest{type, sink.size(), sink.digest()};
}

class Load {
public:
    Load(Cursor& in, Keys& keys, Definitions& definitions, Arch arch, const wine::Server& server)
        : in_(in), lines_(in), keys_(keys), definitions_(definitions), arch_(arch), server_(server)
    {
    }

    // The whole hive, as far as Wine loads it; where the architecture is not known, only up to the
    // first "#arch=" outside any section, which names it.
    Status run();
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
    void keep_target(KeyId key, std::uint64_t size);
    bool read_option();
    bool read_global_option();
    void track_current_section();
    Status status() const;

    Cursor& in_;
    Lines lines_;
    Keys& keys_;
    Definitions& definitions_;
    Arch arch_;
    const wine::Server& server_;
    SectionKey current_{SectionKey::Kind::refused, no_key, 0};
    LineStart section_line_{0, 0};
    SectionLine section_{0, 0, 0};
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

// One line, by the first byte that is not blank: false where loading stops.
bool Load::read_line()
{
    if (current_.kind != SectionKey::Kind::tracked)
        lines_.pass_unmarked();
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

// The section line just read, up to the cursor after its ']', for the definitions under it: read
// again for its digest (the tracked keys' lines are few, and still in the buffer).
void Load::remember_section()
{
    std::uint64_t start = section_line_.offset;
    std::uint64_t length = in_.offset() - start;
    section_ = SectionLine{start, length, digest_of(in_, start, length)};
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
            pass_data(lines_, server_);
        return;
    case SectionKey::Kind::tracked:
        read_definition(current_.key);
        return;
    }
}

// A value line of a tracked key, kept as the last definition of its name there. Wine creates
// the value once its name is read: data that cannot be parsed then leaves it empty, of type
// REG_NONE.
void Load::read_definition(KeyId key)
{
    LineStart line = lines_.start();
    NameMatch name(symbolic_link_name);
    if (!read_name(in_, name) || !accept_equals(in_))
        return;
    bool target = name.matches();
    Sink sink(target ? target_bytes : nullptr, target ? sizeof target_bytes : 0);
    DataDigest data = read_data(lines_, server_, sink);
    if (target)
        keep_target(key, data.size);
    definitions_.record(Definition{key, name.digest(), line, data, section_});
}

// The link target of `key`, from the data of its value SymbolicLinkValue, `size` bytes of it.
void Load::keep_target(KeyId key, std::uint64_t size)
{
    keys_.target_read(key);
    Key& k = keys_[key];
    char16_t* target = keys_.target(key);
    k.target_length = static_cast<std::uint32_t>(size / 2 < UINT32_MAX ? size / 2 : UINT32_MAX);
    for (std::uint32_t i = 0; i < k.target_length && i < target_capacity; ++i)
        target[i] = static_cast<char16_t>(target_bytes[2 * i] | target_bytes[2 * i + 1] << 8);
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
// the file there; where that is not known yet, the first names it, and the load has found what it
// was for. Other options are ignored.
bool Load::read_global_option()
{
    if (!accept(in_, "#arch="))
        return true;
    Arch named = Arch::unknown;
    if (accept(in_, "win"))
        named = accept(in_, "32") ? Arch::win32 : accept(in_, "64") ? Arch::win64 : Arch::unknown;
    if (named == Arch::unknown || !lines_.at_content_end() || (arch_ != Arch::unknown && named != arch_))
        return false;
    bool found = arch_ == Arch::unknown;
    arch_ = named;
    return !found;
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
    remember_section();
    lines_.restart(here);
    in_.seek(at);
    KeyId key = tail.key();
    current_ = key == no_key ? SectionKey{SectionKey::Kind::refused, no_key, 0}
                             : SectionKey{SectionKey::Kind::tracked, key, 0};
}

// Whether the definition's line still names the value asked: another name of the same digest
// may have taken its place (or the file changed). Where it does, the cursor is then at its data.
Status check_name(Lines& lines, const Definition& definition, Text name)
{
    Cursor& in = lines.cursor();
    lines.restart(definition.line);
    skip_blanks(in);
    NameMatch match(name);
    bool same = read_name(in, match) && match.matches();
    if (in.failed())
        return Status::read_failed;
    if (!same)
        return Status::beyond_limits;
    return accept_equals(in) ? Status::ok : Status::read_failed;
}

// Whether the definition's section line is still what the load read, once its value has been
// read: a line changed before that, or while it was, would have given the value to another key.
bool is_as_loaded(Cursor& in, const SectionLine& section)
{
    return digest_of(in, section.offset, section.length) == section.digest && !in.failed();
}

// The definition read again for a query, from what the buffer still holds of the file where it
// can: the name, the data (copied where it fits), and last the section line. The data must read
// as the load read it, or the file changed in between and the copy may hold parts of two
// values; the digest covers every byte read, so a reading of another size differs in it too.
Status read_again(Cursor& in, const OpenKey& key, const Definition& last, Text name, std::uint8_t* data,
                  std::uint64_t capacity, Value* value)
{
    // From the section line on; where the buffer does not hold it, a window is read from there,
    // and where the value's line follows closely, that one read holds both.
    in.seek(last.section.offset);
    in.peek();
    Lines lines(in);
    Status named = check_name(lines, last, name);
    if (named != Status::ok)
        return named;
    bool copies = data && last.data.size <= capacity && last.data.size > 0;
    Sink sink(copies ? data : nullptr, copies ? last.data.size : 0);
    if (read_data(lines, key.server, sink) != last.data || !is_as_loaded(in, last.section))
        return Status::read_failed;
    *value = Value{last.data.type, last.data.size};
    return Status::ok;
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
    case Lookup::current_user_unopened:
        return Status::current_user_unopened;
    }
    return Status::not_found;
}

// What a load had to guess is about a key it took up during the load, which the next load tracks
// from its start: a load that guesses tracks more keys than the one before, so within as many
// loads as the table has room for keys, one knows. Most hives take one, a link met late two; each
// link whose target leads through keys taken up late may take one more.
constexpr std::size_t most_loads = key_capacity;

Keys system_keys;
Definitions system_definitions;

// Wine writes system.reg's "#arch=" as its fourth line: a first read of a page finds it, where
// one of the whole buffer would copy 64 KiB of a file of megabytes into pages not yet touched.
constexpr std::size_t arch_first_read = 4096;

}  // namespace

Status find_arch(const Source& source, const Buffer& buffer, const wine::Server& server, Arch* arch)
{
    *arch = Arch::win32;
    system_keys.clear(HiveKind::machine);
    for (std::size_t load = 0; load < most_loads; ++load) {
        if (load > 0)
            system_keys.restart();
        system_definitions.clear();
        Cursor in(source, buffer, arch_first_read);
        Load loader(in, system_keys, system_definitions, Arch::unknown, server);
        Status status = loader.run();
        if (status == Status::not_a_hive)
            return Status::ok;
        if (status != Status::ok)
            return status;
        if (!system_keys.guessed()) {
            if (loader.arch() != Arch::unknown)
                *arch = loader.arch();
            return Status::ok;
        }
    }
    return Status::beyond_limits;
}

Status open_key(const Source& source, const Buffer& buffer, Arch arch, const wine::Server& server, Text path,
                OpenKey* key)
{
    bool wow64 = arch == Arch::win64;
    key->arch = arch;
    key->server = server;
    key->keys.clear(HiveKind::user);
    key->keys.track_open_path(path, wow64);
    if (key->keys.beyond_limits())
        return Status::beyond_limits;
    for (std::size_t load = 0; load < most_loads; ++load) {
        key->keys.restart();
        key->definitions.clear();
        Cursor in(source, buffer);
        Status status = Load(in, key->keys, key->definitions, arch, key->server).run();
        key->held = in.held();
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
    if (!key.definitions.holds_all(key.key))
        return Status::beyond_limits;
    const Definition* last = key.definitions.find(key.key, name_digest(name));
    if (!last)
        return Status::not_found;
    Cursor in(source, buffer, key.held);
    Status status = read_again(in, key, *last, name, data, capacity, value);
    key.held = in.held();
    return status;
}

}  // namespace hive
