// A large user.reg as Wine writes it: many keys with values of every form (strings with
// escapes, str(2), str(7), dword, hex lists over continuation lines, hex(N), defaults), a few
// decoy TEMP values in other keys, and the Environment key last, so that a reader has to go
// through the whole file to find it.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The record line that envpeek prints for the hive written below.
extern const char large_hive_expected_output[];

// Writes the hive to `path` (created or truncated), at least `min_bytes` long. The content is
// the same on every run. Returns false, with the reason in `error`, when it cannot be written.
bool write_large_hive(const std::string& path, std::uint64_t min_bytes, std::string* error);

}  // namespace bench
