// The registry calls the tool makes, with their Win32 signatures and results, over UTF-16
// text. On Windows they forward to the system's registry; elsewhere they read the current
// user's hive from a Wine prefix.
#pragma once

#include <cstdint>

namespace registry {

using LONG = std::int32_t;
using DWORD = std::uint32_t;
using REGSAM = DWORD;
using BYTE = std::uint8_t;
// The same values as Windows' own handles, so that the Windows build passes them through.
using HKEY = std::uintptr_t;

inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr REGSAM KEY_READ = 0x20019;
// Value types, as Windows numbers them.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// The results the calls give elsewhere than on Windows, where the system's registry gives its own.
inline constexpr LONG ERROR_SUCCESS = 0;
// No such key or value, or no prefix to read.
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
// A second key opened while one is open.
inline constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
// A prefix that belongs to another user, or a hive the user may not read.
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
// A handle that is not an open key, or HKEY_CURRENT_USER itself not opening (as Wine does where
// a link on the hive's root leads nowhere).
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
// What Wine refuses: a null argument, a name too long, links nested too deep.
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
// A sub-key that starts with a backslash.
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
// The data is larger than the caller's buffer.
inline constexpr LONG ERROR_MORE_DATA = 234;
// The hive cannot be read as Wine reads it: no hive, unreadable, changed while it was read, or
// needing more than the reader keeps track of.
inline constexpr LONG ERROR_BADDB = 1009;

LONG RegOpenKeyExW(HKEY key, const char16_t* sub_key, DWORD options, REGSAM desired, HKEY* result);
LONG RegQueryValueExW(HKEY key, const char16_t* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size);
LONG RegCloseKey(HKEY key);

}  // namespace registry
