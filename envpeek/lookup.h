// What the tool asks the registry for: the key under HKEY_CURRENT_USER, the value, and how many
// bytes of data it takes (more is "the entry was not found"). The fuzzer asks the same.
#pragma once

#include "registry/registry.h"

namespace envpeek {

constexpr char16_t key_name[] = u"Environment";
constexpr char16_t value_name[] = u"TEMP";
constexpr registry::DWORD data_capacity = 1024;

}  // namespace envpeek
