#include "registry/keys.h"

#include "registry/fold.h"

namespace hive {

// The components of a path in the registry's namespace, as Wine's lookups split it: a
// component ends at a backslash, and the backslashes after it are passed over.
class Components {
public:
    explicit Components(Text path) : path_(path) {}

    bool done() const { return at_ == path_.length; }

    Text peek() const
    {
        Components copy = *this;
        return copy.next();
    }

    Text next()
    {
        std::size_t start = at_;
        while (at_ < path_.length && path_.units[at_] != u'\\')
            ++at_;
        Text component{path_.units + start, at_ - start};
        while (at_ < path_.length && path_.units[at_] == u'\\')
            ++at_;
        return component;
    }

private:
    Text path_;
    std::size_t at_ = 0;
};

namespace {

constexpr Text wow6432node_name = text_of(u"Wow6432Node");

bool same_name(const char16_t* a, std::size_t a_length, Text b)
{
    if (a_length != b.length)
        return false;
    for (std::size_t i = 0; i < a_length; ++i) {
        if (fold(a[i]) != fold(b.units[i]))
            return false;
    }
    return true;
}

bool same_name(const Key& key, Text name) { return same_name(key.name, key.name_length, name); }

// The start of a link's target, which Wine looks up in its root directory: that must name the
// registry, and one backslash after it leads to the registry's root key; the rest is looked up
// from there. False where the target leads to another object than the registry.
bool into_registry(Text path, Components* rest, bool* nothing_after)
{
    std::size_t end = 0;
    while (end < path.length && path.units[end] != u'\\')
        ++end;
    if (!same_name(path.units, end, text_of(u"Registry")))
        return false;
    std::size_t after = end < path.length ? end + 1 : end;
    *rest = Components(Text{path.units + after, path.length - after});
    *nothing_after = true;
    for (std::size_t i = after; i < path.length; ++i)
        *nothing_after = *nothing_after && path.units[i] == u'\\';
    return true;
}

}  // namespace

// A new key, of which nothing is known yet. Only the fields before the arrays are set, so
// that a load touches no more of the table than it uses.
KeyId Keys::add(KeyId parent, Text name)
{
    Key& key = keys_[size_];
    key.parent = parent;
    key.origin = Origin::hive;
    key.known = Known::since_taken_up;
    key.presence = Presence::unknown;
    key.link = false;
    key.target_length = 0;
    key.name_length = static_cast<std::uint16_t>(name.length);
    for (std::size_t i = 0; i < name.length; ++i)
        key.name[i] = name.units[i];
    return static_cast<KeyId>(size_++);
}

KeyId Keys::add_wines(KeyId parent, const char16_t* name, Origin origin)
{
    KeyId id = add(parent, text_of(name));
    keys_[id].origin = origin;
    return id;
}

// What Wine has made when it loads the hive (init_registry): the registry's root, and below it
// the machine's hive, then the default user's and the current user's below User. The hive being
// read keeps id 0 wherever it lies.
void Keys::clear(HiveKind hive)
{
    wow64_ = false;
    size_ = 0;
    add_wines(no_key, hive == HiveKind::user ? u"S-1-5-21-0-0-0-1000" : u"Machine", Origin::wine);
    registry_ = add_wines(no_key, u"REGISTRY", Origin::wine_above_hives);
    KeyId above = registry_;
    if (hive == HiveKind::user) {
        above = add_wines(registry_, u"User", Origin::wine_above_hives);
        add_wines(registry_, u"Machine", Origin::wine_another_hive);
        add_wines(above, u".Default", Origin::wine_another_hive);
    }
    keys_[root_key].parent = above;
    restart();
}

void Keys::restart()
{
    for (std::size_t id = 0; id < size_; ++id) {
        Key& key = keys_[id];
        key.known = Known::from_start;
        key.presence = key.origin == Origin::hive ? Presence::absent : Presence::present;
        key.link = false;
        key.target_length = 0;
    }
    guessed_ = false;
    beyond_limits_ = false;
}

KeyId Keys::child(KeyId parent, Text name) const
{
    for (std::size_t id = 0; id < size_; ++id) {
        if (keys_[id].parent == parent && same_name(keys_[id], name))
            return static_cast<KeyId>(id);
    }
    return no_key;
}

bool Keys::has_child_starting_with(KeyId parent, char16_t unit) const
{
    for (std::size_t id = 0; id < size_; ++id) {
        const Key& key = keys_[id];
        if (key.parent == parent && key.name_length > 0 && fold(key.name[0]) == fold(unit))
            return true;
    }
    return false;
}

KeyId Keys::track(KeyId parent, Text name)
{
    KeyId id = child(parent, name);
    if (id != no_key)
        return id;
    // No key has a name beyond Wine's limit: the lookups refuse it before they get here.
    if (name.length > wine::key_name_limit)
        return no_key;
    if (size_ == key_capacity) {
        beyond_limits_ = true;
        return no_key;
    }
    KeyId added = add(parent, name);
    // The 32-bit view may open its Wow6432Node in its place: known from the same point of the load.
    if (wow64_ && !same_name(keys_[added], wow6432node_name))
        track(added, wow6432node_name);
    return added;
}

Reached Keys::follow(KeyId key, int nesting, Missing missing)
{
    if (!keys_[key].link)
        return Reached{Lookup::found, key, no_key};
    if (nesting > wine::lookup_nesting_limit)
        return Reached{Lookup::invalid_parameter, no_key, no_key};
    return walk_target(key, nesting, missing);
}

void Keys::target_read(KeyId key)
{
    if (keys_[key].known == Known::since_taken_up)
        keys_[key].known = Known::target_since_taken_up;
}

// Wine's lookup of a link's target (key_lookup_name, lookup_named_object).
Reached Keys::walk_target(KeyId key, int nesting, Missing missing)
{
    const Key& link = keys_[key];
    const char16_t* units = targets_[key];
    constexpr Reached not_found{Lookup::not_found, no_key, no_key};
    if (!link.target_known()) {
        note_guess();
        return not_found;
    }
    if (link.target_length > target_capacity)
        return give_up();
    if (link.target_length == 0 || units[0] != u'\\')
        return not_found;
    Components target(Text{nullptr, 0});
    bool nothing_after;
    if (!into_registry(Text{units + 1, link.target_length - 1}, &target, &nothing_after))
        return give_up();
    // A second backslash after the registry's name is an empty name, which no key has.
    if (!target.done() && target.peek().length == 0) {
        if (!nothing_after)
            return not_found;
        target = Components(Text{nullptr, 0});
    }
    return walk(target, nesting, missing);
}

// A path from the registry's root key, looked up as Wine's lookups do it: every key on the way
// is followed in turn, one level deeper; a missing key ends it, but for the last one, which a
// section line's lookup makes.
Reached Keys::walk(Components path, int nesting, Missing missing)
{
    KeyId at = registry_;
    while (!path.done()) {
        Reached step = follow(at, nesting + 1, Missing::fails);
        if (step.lookup != Lookup::found)
            return step;
        at = step.key;
        if (keys_[at].origin == Origin::wine_another_hive)
            return give_up();
        Text name = path.next();
        if (name.length > wine::key_name_limit)
            return Reached{Lookup::invalid_parameter, no_key, no_key};
        bool known = keys_[at].origin == Origin::wine_above_hives && child(at, name) == no_key;
        KeyId next = track(at, name);
        if (next == no_key)
            return Reached{Lookup::not_found, no_key, no_key};
        if (known)
            keys_[next].presence = Presence::absent;
        Presence presence = keys_[next].presence;
        if (presence != Presence::present && path.done() && missing == Missing::is_made)
            return Reached{Lookup::found, next, next};
        if (presence == Presence::absent)
            return Reached{Lookup::not_found, no_key, no_key};
        if (presence == Presence::unknown)
            note_guess();
        at = next;
    }
    if (keys_[at].origin == Origin::wine_another_hive)
        return give_up();
    return follow(at, nesting + 1, missing);
}

KeyId Keys::wow6432node_of(KeyId key)
{
    if (same_name(keys_[key], wow6432node_name))
        return key;
    KeyId child = track(key, wow6432node_name);
    if (child == no_key)
        return key;
    if (keys_[child].presence == Presence::unknown)
        note_guess();
    return keys_[child].presence == Presence::absent ? key : child;
}

void Keys::track_open_path(Text path, bool wow64)
{
    wow64_ = wow64;
    track_open_path_below(root_key, Components(path), wow64);
}

// Each key the path leads through, and in Wine's 32-bit view the Wow6432Node below each, which
// opens in its place.
void Keys::track_open_path_below(KeyId key, Components rest, bool wow64)
{
    if (wow64 && !same_name(keys_[key], wow6432node_name)) {
        KeyId redirected = track(key, wow6432node_name);
        if (redirected != no_key)
            track_open_path_below(redirected, rest, wow64);
    }
    if (rest.done())
        return;
    KeyId next = track(key, rest.next());
    if (next != no_key)
        track_open_path_below(next, rest, wow64);
}

Lookup Keys::open(Text path, bool wow64, KeyId* key)
{
    // HKEY_CURRENT_USER itself, which Wine creates where it opens it (RtlOpenCurrentUser): through
    // a link on the root, a missing target is made.
    Reached user = walk(Components(text_of(u"User\\S-1-5-21-0-0-0-1000")), 0, Missing::is_made);
    if (user.lookup != Lookup::found)
        return Lookup::current_user_unopened;
    KeyId at = user.key;
    if (user.made != no_key)
        keys_[user.made].presence = Presence::present;
    else if (wow64)
        at = wow6432node_of(at);
    Components components(path);
    // The sub-key is looked up below that key, through it where it is a link: a Wow6432Node that
    // HKEY_CURRENT_USER opens as was not followed yet.
    if (!components.done()) {
        Reached step = follow(at, 1, Missing::fails);
        if (step.lookup != Lookup::found)
            return step.lookup;
        at = step.key;
    }
    while (!components.done()) {
        Text name = components.next();
        if (name.length > wine::key_name_limit)
            return Lookup::invalid_parameter;
        KeyId next = track(at, name);
        if (next == no_key)
            return Lookup::not_found;
        if (keys_[next].presence == Presence::unknown)
            note_guess();
        if (keys_[next].presence == Presence::absent)
            return Lookup::not_found;
        // Between components, the 32-bit view turns to a Wow6432Node below (unless that is what
        // the path names next); after the last one, below the key the lookup ends at.
        if (wow64 && !components.done() && !same_name(components.peek().units, components.peek().length, wow6432node_name))
            next = wow6432node_of(next);
        Reached step = follow(next, 1, Missing::fails);
        if (step.lookup != Lookup::found)
            return step.lookup;
        at = step.key;
    }
    if (wow64 && path.length != 0)
        at = wow6432node_of(at);
    if (keys_[at].known != Known::from_start)
        note_guess();
    *key = at;
    return Lookup::found;
}

// A section line: each component is looked up under the key the ones before led to, following
// that key first where it is a link (only the root can be one: every other key reached has been
// followed already) and the component's key after it; a missing key is made, and once one is
// made, the rest are new too.
bool SectionPath::operator()(char16_t unit)
{
    count(unit);
    return state_ == State::tracked;
}

void SectionPath::count(char16_t unit)
{
    // Wine takes the hive's root itself for a name whose first unit is NUL, as for an empty one,
    // without looking anything up (load_key).
    if (state_ == State::empty)
        state_ = unit == u'\0' ? State::root_itself : State::tracked;
    if (state_ == State::root_itself)
        return;
    if (unit == u'\\') {
        end_component();
        return;
    }
    if (length_ < wine::key_name_limit)
        component_[length_] = unit;
    ++length_;
}

void SectionPath::end_component()
{
    if (length_ == 0)
        return;
    if (length_ > wine::key_name_limit)
        state_ = State::refused;
    else if (state_ == State::tracked)
        resolve_component();
    if (state_ == State::tracked)
        ++depth_;
    length_ = 0;
}

void SectionPath::resolve_component()
{
    Reached step = keys_.follow(at_, 1, Missing::fails);
    if (step.lookup == Lookup::found) {
        at_ = step.key;
        KeyId child = keys_.child(at_, Text{component_, length_});
        if (child == no_key) {
            state_ = State::beyond_tracked;
            return;
        }
        Presence presence = keys_[child].presence;
        if (presence == Presence::unknown)
            keys_.note_guess();
        if (presence == Presence::absent) {
            plan(child);
            at_ = child;
            return;
        }
        step = keys_.follow(child, 1, Missing::is_made);
        if (step.made != no_key)
            plan(step.made);
        if (step.lookup == Lookup::found)
            at_ = step.key;
    }
    if (step.lookup != Lookup::found)
        state_ = State::refused;
}

void SectionPath::plan(KeyId made)
{
    if (made_count_ < key_capacity)
        made_[made_count_++] = made;
}

SectionKey SectionPath::commit()
{
    if (state_ == State::root_itself)
        return {SectionKey::Kind::tracked, root_key, 0};
    end_component();
    for (std::size_t i = 0; i < made_count_; ++i)
        keys_[made_[i]].presence = Presence::present;
    if (state_ == State::refused)
        return {SectionKey::Kind::refused, no_key, 0};
    return {state_ == State::beyond_tracked ? SectionKey::Kind::untracked : SectionKey::Kind::tracked, at_, depth_};
}

bool TailPath::operator()(char16_t unit)
{
    if (unit == u'\\')
        end_component();
    else if (length_ < wine::key_name_limit)
        component_[length_++] = unit;
    return true;
}

void TailPath::end_component()
{
    if (length_ == 0)
        return;
    if (skip_ > 0) {
        --skip_;
    } else if (at_ != no_key) {
        at_ = keys_.track(at_, Text{component_, length_});
        if (at_ != no_key)
            keys_[at_].presence = Presence::present;
    }
    length_ = 0;
}

KeyId TailPath::key()
{
    end_component();
    return at_;
}

}  // namespace hive
