// The keys of a hive that a load keeps track of, as Wine's server holds them: a tree under the
// hive's root with the keys a caller opens (and those Wine's 32-bit view may lead it to), every
// key that is or becomes a symbolic link, and the keys that link targets lead through. Any other
// key is no link, holds none of these and leads to none, so a load needs nothing of it but where
// its sections start; a section line is resolved through this tree as Wine resolves it, links
// followed where Wine follows them, at the moment of the file that the line stands at.
//
// A key tracked from the start of a load is known exactly: whether it exists, its link and
// target, the sections that load into it. One taken up during the load (a link met in a
// section, a key on a link's target) is known from then on; where an answer needs what came
// before, the load guesses and says so, and the next load, with every such key tracked from its
// start, knows it, or takes up more keys and guesses about those.
#pragma once

#include <cstddef>
#include <cstdint>

#include "registry/source.h"
#include "registry/lines.h"
#include "registry/wine_limits.h"

namespace hive {

using KeyId = std::uint16_t;
inline constexpr KeyId no_key = 0xFFFF;
inline constexpr KeyId root_key = 0;

// The native reader's own bounds, far above what a real hive needs; beyond them a load gives up
// rather than guess (Status::beyond_limits).
inline constexpr std::size_t key_capacity = 64;
inline constexpr std::size_t target_capacity = 1024;   // units of a link's target

enum class Presence : std::uint8_t { absent, present, unknown };

// Who makes the key. Wine makes some before it loads the hive: the registry's root, the keys
// above the hives, the hive's root. Such a key exists; one above the hives has no other keys than
// those tracked; another hive's root leads to keys that the reader cannot see.
enum class Origin : std::uint8_t { hive, wine, wine_above_hives, wine_another_hive };

// How much of a key the load knows: all of it, when the key is tracked from the load's start; else
// what came since it was taken up, its link's target once SymbolicLinkValue has been read since.
enum class Known : std::uint8_t { from_start, since_taken_up, target_since_taken_up };

struct Key {
    KeyId parent;
    Origin origin;
    Known known;
    Presence presence;
    bool link;  // "#link" in one of its sections

    bool target_known() const { return known != Known::since_taken_up; }
    std::uint16_t name_length;
    std::uint32_t target_length;  // in units; beyond target_capacity only the length is kept
    char16_t name[wine::key_name_limit];
};

// Where a hive is loaded in Wine's registry.
enum class HiveKind { user, machine };

// Wine's lookup failures that a caller sees; HKEY_CURRENT_USER itself failing to open is one of
// its own, since Windows' calls then find no key to start from.
enum class Lookup { found, not_found, invalid_parameter, current_user_unopened };

// Where a lookup ends: the key found, or why none; and the key that a section line's lookup makes
// where the last one is missing (no_key: none).
struct Reached {
    Lookup lookup;
    KeyId key;
    KeyId made;
};

// What a lookup does where the last key is missing: a section line's lookup makes it, as Wine
// does; any other fails.
enum class Missing { fails, is_made };

class Components;

// Used only after clear(): without initializers, a table in static storage starts zeroed, and a
// load touches no more of it than the keys it makes.
class Keys {
public:
    // Only the hive's root, which exists.
    void clear(HiveKind hive);
    // For another load of the same hive: every key tracked from the start, nothing known yet.
    void restart();

    Key& operator[](KeyId id) { return keys_[id]; }
    const Key& operator[](KeyId id) const { return keys_[id]; }
    // The units of the key's link target that are kept, up to target_capacity.
    char16_t* target(KeyId id) { return targets_[id]; }

    // The tracked child of `parent` with that name (as Wine compares names), or no_key.
    KeyId child(KeyId parent, Text name) const;
    // Whether a tracked child of `parent` has a name that starts with `unit` (as Wine compares).
    bool has_child_starting_with(KeyId parent, char16_t unit) const;
    // That child, taken up if it is not tracked yet: no_key (and beyond_limits) when the table
    // is full.
    KeyId track(KeyId parent, Text name);

    // Tracks, from the start of a load, the keys that opening `path` may lead to; in Wine's
    // 32-bit view (`wow64`) every key tracked from then on brings its Wow6432Node along.
    void track_open_path(Text path, bool wow64);

    // The key opened for `path` (components separated by one backslash each) after the load,
    // as a program of the prefix opens it: in Wine's 32-bit view of a win64 prefix (`wow64`),
    // a key with a subkey Wow6432Node opens as that subkey.
    Lookup open(Text path, bool wow64, KeyId* key);

    // What the load had to guess, and whether it went beyond the reader's bounds.
    bool guessed() const { return guessed_; }
    bool beyond_limits() const { return beyond_limits_; }
    void note_guess() { guessed_ = true; }

    // Follows `key` if it is a link: the key it leads to, where a program looks it up at this
    // point of the load.
    Reached follow(KeyId key, int nesting, Missing missing);

    // The link target of `key` is the one the load has read, from now on.
    void target_read(KeyId key);

private:
    void track_open_path_below(KeyId key, Components rest, bool wow64);
    Reached walk_target(KeyId link, int nesting, Missing missing);
    Reached walk(Components path, int nesting, Missing missing);
    KeyId wow6432node_of(KeyId key);

    // A lookup that leads where the reader cannot see: the load is beyond its bounds.
    Reached give_up()
    {
        beyond_limits_ = true;
        return Reached{Lookup::not_found, no_key, no_key};
    }
    KeyId add(KeyId parent, Text name);
    KeyId add_wines(KeyId parent, const char16_t* name, Origin origin);

    // The counts first, on the page of the first keys: a load touches only the pages it fills.
    KeyId registry_;
    bool wow64_;
    std::size_t size_;
    bool guessed_;
    bool beyond_limits_;
    Key keys_[key_capacity];
    // Apart from the keys, which most loads make several of, since few are links.
    char16_t targets_[key_capacity][target_capacity];
};

// Where the lines after a section line load.
struct SectionKey {
    enum class Kind { refused, tracked, untracked } kind;
    KeyId key;            // tracked: that key; untracked: the tracked key it lies below
    std::uint32_t depth;  // untracked: how many components of the name lead to that key
};

// The path of a section line, resolved component by component as its name is decoded, as
// Wine's loader creates the key (create_key_recursive): it receives the name's units, and what
// it resolves takes effect only when the line turns out to be whole (commit).
class SectionPath {
public:
    explicit SectionPath(Keys& keys) : keys_(keys) {}

    // Receives a unit of the name: false once no more are needed but for the length of the
    // components (in a key no load tracks).
    bool operator()(char16_t unit);
    // Counts a unit of the name that was not received.
    void count(char16_t unit);
    // Units of the component being received.
    std::size_t pending_length() const { return length_; }

    // The line was whole: its keys are made, and where its lines load is returned.
    SectionKey commit();

private:
    // Where the name has led so far.
    enum class State {
        empty,           // no unit received yet
        tracked,         // through tracked keys, to `at_`
        root_itself,     // a name that starts with a NUL unit
        beyond_tracked,  // the components from `depth_` on lead through untracked keys
        refused,         // to no key
    };

    void end_component();
    void resolve_component();
    void plan(KeyId made);

    Keys& keys_;
    State state_ = State::empty;
    KeyId at_ = root_key;     // the key reached so far, a tracked one
    std::uint32_t depth_ = 0;  // components resolved
    std::size_t length_ = 0;   // units of the component being received
    char16_t component_[wine::key_name_limit];
    KeyId made_[key_capacity];
    std::size_t made_count_ = 0;
};

// The keys of a section line's path below the tracked key its first `depth` components lead to,
// taken up as the name is decoded again: for a link met in a section of a key nothing tracked.
class TailPath {
public:
    TailPath(Keys& keys, KeyId beneath, std::uint32_t depth) : keys_(keys), at_(beneath), skip_(depth) {}

    bool operator()(char16_t unit);
    // The key at the end of the path, now tracked; no_key where the table is full.
    KeyId key();

private:
    void end_component();

    Keys& keys_;
    KeyId at_;
    std::uint32_t skip_;
    std::size_t length_ = 0;
    char16_t component_[wine::key_name_limit];
};

}  // namespace hive
