// Hives for the differential run, drawn from a seed so that any one of them can be made again:
// a real prefix's user.reg, a hive of every value form, or a few short lines, with
// pieces put in anywhere that each try one of the loader's rules (links, "#arch=" lines, section
// lines it refuses, value lines whose data does not parse, hex lists that go on, raw NUL bytes,
// escapes and UTF-8 in names), then the lines mutated, their ends mixed with CR LF, and now and
// then the header broken or the file cut short.
#pragma once

#include <cstdint>
#include <string>

namespace twins {

// The `index`th hive of run `seed`, `example` being a user.reg that wineboot wrote.
std::string generate_hive(std::uint64_t seed, std::uint64_t index, const std::string& example);

}  // namespace twins
