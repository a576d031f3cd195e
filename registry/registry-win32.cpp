// The Windows registry: each call forwards to advapi32.
// registry.h comes first: <windows.h> defines HKEY_CURRENT_USER, KEY_READ and REG_SZ as macros,
// which would rewrite the names declared there.
#include "registry/registry.h"

#include <windows.h>

namespace registry {

// Our DWORD is unsigned int, Win32's unsigned long: the same 32 bits, so pointers pass through.
static_assert(sizeof(DWORD) == sizeof(::DWORD));

namespace {

::HKEY to_win32(HKEY key) { return reinterpret_cast<::HKEY>(key); }

LPCWSTR to_win32(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

LPDWORD to_win32(DWORD* number) { return reinterpret_cast<LPDWORD>(number); }

}  // namespace

LONG RegOpenKeyExW(HKEY key, const char16_t* sub_key, DWORD options, REGSAM desired, HKEY* result)
{
    ::HKEY opened = nullptr;
    LONG status = ::RegOpenKeyExW(to_win32(key), to_win32(sub_key), options, desired, &opened);
    *result = reinterpret_cast<HKEY>(opened);
    return status;
}

LONG RegQueryValueExW(HKEY key, const char16_t* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size)
{
    return ::RegQueryValueExW(to_win32(key), to_win32(value_name), to_win32(reserved),
                              to_win32(type), data, to_win32(data_size));
}

LONG RegCloseKey(HKEY key) { return ::RegCloseKey(to_win32(key)); }

}  // namespace registry
