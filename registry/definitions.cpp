/*
 * Keeps one definition for each pair of key and name digest, in an array ordered by first arrival.
 * Recording and finding share one index lookup, which scans the array while it is short and probes
 * a hash table of indices after that. The count alone picks the search, so the table must be
 * complete once the count passes the threshold.
 */
#include "registry/definitions.h"

#include <cstring>

namespace hive {

// A slot holds index + 1, at most 2048, in 16 bits; the power of two lets slot_count - 1 mask a
// hash or a wrapping probe.
static_assert(definition_capacity < UINT16_MAX && (definition_capacity & (definition_capacity - 1)) == 0);
static_assert(key_capacity <= 64, "a bit of Definitions::incomplete_ for each key");

void Definitions::clear()
{
    // The slots may stay stale: nothing reads them before fill_slots() zeroes them.
    size_ = 0;
    incomplete_ = 0;
}

std::size_t Definitions::first_slot(KeyId key, std::uint64_t name_digest) const
{
    std::uint64_t mixed = (name_digest ^ key) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(mixed >> 32) & (slot_count - 1);
}

// The slot that holds that definition, or the free one where it would go: the table is never
// more than half full, so there is one.
std::size_t Definitions::free_slot(KeyId key, std::uint64_t name_digest) const
{
    std::size_t slot = first_slot(key, name_digest);
    for (; slots_[slot] != 0; slot = (slot + 1) & (slot_count - 1)) {
        const Definition& kept = definitions_[slots_[slot] - 1];
        if (kept.key == key && kept.name_digest == name_digest)
            break;
    }
    return slot;
}

void Definitions::fill_slots()
{
    std::memset(slots_, 0, sizeof slots_);
    for (std::size_t i = 0; i < size_; ++i)
        slots_[free_slot(definitions_[i].key, definitions_[i].name_digest)] = static_cast<std::uint16_t>(i + 1);
}

// The index of the definition kept for that key and name, or size_ where there is none.
std::size_t Definitions::index_of(KeyId key, std::uint64_t name_digest) const
{
    if (size_ > searched_in_order) {
        std::uint16_t slot = slots_[free_slot(key, name_digest)];
        return slot == 0 ? size_ : slot - 1u;
    }
    std::size_t i = 0;
    while (i < size_ && !(definitions_[i].key == key && definitions_[i].name_digest == name_digest))
        ++i;
    return i;
}

void Definitions::record(const Definition& definition)
{
    std::size_t before = index_of(definition.key, definition.name_digest);
    // Replacing in place keeps the index, so its slot stays valid, and still works when the array
    // is full.
    if (before < size_) {
        definitions_[before] = definition;
        return;
    }
    if (size_ == definition_capacity) {
        incomplete_ |= std::uint64_t{1} << definition.key;
        return;
    }
    definitions_[size_++] = definition;
    // The 17th definition enters all 17 into the slots; each later one adds only its own.
    if (size_ == searched_in_order + 1)
        fill_slots();
    else if (size_ > searched_in_order + 1)
        slots_[free_slot(definition.key, definition.name_digest)] = static_cast<std::uint16_t>(size_);
}

const Definition* Definitions::find(KeyId key, std::uint64_t name_digest) const
{
    std::size_t index = index_of(key, name_digest);
    return index < size_ ? &definitions_[index] : nullptr;
}

}  // namespace hive
