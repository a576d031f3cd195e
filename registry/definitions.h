// The values of the keys a load keeps track of: for each key and value name, where the value is
// last defined in the hive and what its data was, so that a query of one needs no more of the
// file than that value's own lines and its section line, and gives what the load read or fails. A name is kept as the digest of its folded units (as Wine
// compares names); the query reads the name again where the definition stands, which tells
// whether another name of the same digest took its place, and the section line, which must be
// what the load read: a line changed in between would have given the value to another key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "registry/keys.h"
#include "registry/lines.h"

namespace hive {

// The native reader's bound on the values of the tracked keys, with each name of a key counted
// once; a query of a key whose values did not all fit gives up (Status::beyond_limits).
inline constexpr std::size_t definition_capacity = 2048;

// A section line that loads into a tracked key, as the load read it.
struct SectionLine {
    std::uint64_t offset;
    std::uint64_t length;  // up to its ']'
    std::uint64_t digest;  // of those bytes
};

// What a reading of a value's data made of it, as Wine's loader makes it.
struct DataDigest {
    std::uint32_t type;
    std::uint64_t size;    // in bytes
    std::uint64_t digest;  // of those bytes

    bool operator==(const DataDigest& other) const
    {
        return type == other.type && size == other.size && digest == other.digest;
    }
    bool operator!=(const DataDigest& other) const { return !(*this == other); }
};

// Where a value is defined and what its data was there: its line, what its data after the '='
// read as, and the section line that the line loads under.
struct Definition {
    KeyId key;
    std::uint64_t name_digest;
    LineStart line;
    DataDigest data;
    SectionLine section;
};

// Used only after clear(): without initializers, a table in static storage starts zeroed, and a
// load touches no more of it than it fills.
class Definitions {
public:
    // None, for another load.
    void clear();

    // Keeps `definition` as its key's last of that name; where the table is full, it keeps
    // nothing, and the key's values are no longer all known.
    void record(const Definition& definition);

    // Whether every definition of `key` was kept.
    bool holds_all(KeyId key) const { return (incomplete_ >> key & 1) == 0; }

    // The last definition of the name of that digest in `key`, or null.
    const Definition* find(KeyId key, std::uint64_t name_digest) const;

private:
    // Up to this many, the definitions are searched in the order kept, as most loads keep only a
    // few; beyond it, through the slots.
    static constexpr std::size_t searched_in_order = 16;
    static constexpr std::size_t slot_count = 2 * definition_capacity;

    std::size_t index_of(KeyId key, std::uint64_t name_digest) const;
    std::size_t first_slot(KeyId key, std::uint64_t name_digest) const;
    std::size_t free_slot(KeyId key, std::uint64_t name_digest) const;
    void fill_slots();

    // The counts first, on the page of the first definitions.
    std::size_t size_;
    std::uint64_t incomplete_;  // a bit for each key that has definitions not kept
    Definition definitions_[definition_capacity];
    // Open addressing: 0 for a free slot, else 1 + the index of its definition; filled once the
    // definitions are more than searched_in_order.
    std::uint16_t slots_[slot_count];
};

}  // namespace hive
