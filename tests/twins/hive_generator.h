// Hives for the differential run: mutations of a real prefix's user.reg and of the forms that
// wine-registry.md lists, drawn from a seed so that any one of them can be made again.
#pragma once

#include <cstdint>
#include <string>

namespace twins {

// The `index`th hive of run `seed`, from the lines of `example` (a user.reg that wineboot
// wrote) or of the forms.
std::string generate_hive(std::uint64_t seed, std::uint64_t index, const std::string& example);

}  // namespace twins
