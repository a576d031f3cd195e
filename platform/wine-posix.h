// Which Wine the POSIX platform follows: the one installed for the user, told from its files
// without running it. The loader is $WINELOADER, or else `wine` on PATH; beside it lie its
// library folder, whose ntdll.so carries Wine's version string ("wine-10.0 (Debian ...)"), and
// its servers. Where no Wine is found, or its version cannot be read, the platform follows the
// newest Wine it knows, with the server that Debian's packages would install on this machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "registry/wine_limits.h"

namespace platform {

// The Wines whose rules differ where the tool looks: Wine 8.0 (Debian 12) and Wine 10.0 (Debian
// 13), whose init_locale cuts a locale name that it lacks at its last '-' until it knows one.
// A version before 10 follows Wine 8, any later one Wine 10.
enum class WineRules : std::uint8_t { wine8, wine10 };

// Where no Wine is installed: the newest, and the server as wide as this machine's words (Debian
// installs wine64 on a 64-bit machine, wine32 alone on a 32-bit one).
inline constexpr WineRules default_wine_rules = WineRules::wine10;
inline constexpr wine::ServerWidth default_server_width =
    sizeof(long) == 8 ? wine::ServerWidth::bits64 : wine::ServerWidth::bits32;

enum class WineFound : std::uint8_t { found, not_found };

// The major version of the installed Wine.
WineFound installed_wine_version(unsigned* major);

// The rules of the installed Wine, or the default ones where none is found.
WineRules installed_wine_rules();

// The width of the server that the installed Wine starts, or the default one: looked up on the
// first call, whose answer every later one gives (the installed Wine stays while the tool runs).
// A run that reads no number too wide for a 32-bit server, and whose system.reg names its
// architecture, need not call it.
wine::ServerWidth installed_server_width();

// The same, looked up anew on every call: for a process that installs one Wine after another.
wine::ServerWidth look_up_server_width();

// ---- The steps, each on its own for the tests

// The folder of the loader, its symbolic links resolved: $WINELOADER where set and not empty,
// else the first executable `wine` in $PATH.
WineFound find_loader_folder(char* folder, std::size_t capacity);

// The major version in the string "wine-MAJOR.MINOR..." that the .rodata section of the ELF file
// at `path` holds.
WineFound wine_version_in_file(const char* path, unsigned* major);

// The major version of the Wine whose loader lies in `loader_folder`, from its ntdll.so.
WineFound wine_version_beside(const char* loader_folder, unsigned* major);

// The width of the server that a loader in `loader_folder` starts: Debian's wineserver script
// takes wineserver64 where it is executable, else wineserver32 (both beside the loader, or in
// lib/wine beside the bin folder); another build's wineserver is an ELF file of its width.
WineFound server_width_beside(const char* loader_folder, wine::ServerWidth* width);

// What a version's number means for the rules.
WineRules rules_of_version(unsigned major);

}  // namespace platform
