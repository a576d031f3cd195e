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
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_BADDB = 1009;

LONG RegOpenKeyExW(HKEY key, const char16_t* sub_key, DWORD options, REGSAM desired, HKEY* result);
LONG RegQueryValueExW(HKEY key, const char16_t* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size);
LONG RegCloseKey(HKEY key);

}  // namespace registry
