#include "registry/definitions.h"

#include <cstring>

namespace hive {

static_assert(definition_capacity < UINT16_MAX && (definition_capacity & (definition_capacity - 1)) == 0);
static_assert(key_capacity <= 64, "a bit of Definitions::incomplete_ for each key");

void Definitions::clear()
{
    std::memset(slots_, 0, sizeof slots_);
    size_ = 0;
    incomplete_ = 0;
}

std::size_t Definitions::first_slot(KeyId key, std::uint64_t name_digest) const
{
    std::uint64_t mixed = (name_digest ^ key) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(mixed >> 32) & (slot_count - 1);
}

void Definitions::record(const Definition& definition)
{
    std::size_t slot = first_slot(definition.key, definition.name_digest);
    for (;; slot = (slot + 1) & (slot_count - 1)) {
        if (slots_[slot] == 0)
            break;
        Definition& kept = definitions_[slots_[slot] - 1];
        if (kept.key == definition.key && kept.name_digest == definition.name_digest) {
            kept = definition;
            return;
        }
    }
    if (size_ == definition_capacity) {
        incomplete_ |= std::uint64_t{1} << definition.key;
        return;
    }
    definitions_[size_] = definition;
    slots_[slot] = static_cast<std::uint16_t>(++size_);
}

const Definition* Definitions::find(KeyId key, std::uint64_t name_digest) const
{
    for (std::size_t slot = first_slot(key, name_digest); slots_[slot] != 0; slot = (slot + 1) & (slot_count - 1)) {
        const Definition& kept = definitions_[slots_[slot] - 1];
        if (kept.key == key && kept.name_digest == name_digest)
            return &kept;
    }
    return nullptr;
}

}  // namespace hive
