// HKEY_CURRENT_USER as the hive user.reg in the current user's Wine prefix, read without Wine
// (wine_prefix.h finds it; hive.h reads it): opened read-only, never written. The tool opens one
// key at a time, and so can a caller here: the open reads the hive and keeps what its queries
// need (hive::OpenKey), each query reads only the value's own lines again.
#include "registry/registry.h"

#include <unistd.h>

#include <cstdint>

#include "registry/file_source.h"
#include "registry/hive.h"
#include "registry/wine_limits.h"
#include "registry/wine_prefix.h"

namespace registry {

namespace {

struct OpenKey {
    bool in_use;
    // Opened without a sub-key where HKEY_CURRENT_USER itself does not open: Windows hands that
    // key back unopened, and only its queries fail.
    bool current_user_unopened;
    UserHive hive;
    hive::OpenKey key;
};

// Without initializers, so that it starts zeroed in .bss and only what a run touches is paged in.
OpenKey open_key;
constexpr HKEY open_key_handle = 1;

std::uint8_t buffer_bytes[hive::tool_buffer_size];
const hive::Buffer buffer{buffer_bytes, sizeof buffer_bytes};

LONG error_of(hive::Status status)
{
    switch (status) {
    case hive::Status::ok:
        return ERROR_SUCCESS;
    case hive::Status::not_found:
        return ERROR_FILE_NOT_FOUND;
    case hive::Status::invalid_parameter:
        return ERROR_INVALID_PARAMETER;
    case hive::Status::current_user_unopened:
        return ERROR_INVALID_HANDLE;
    case hive::Status::not_a_hive:
    case hive::Status::read_failed:
    case hive::Status::beyond_limits:
        break;
    }
    return ERROR_BADDB;
}

// The sub-key as Wine takes it: one that starts with a backslash is no relative path, and one
// longer than a counted string carries is refused.
LONG check_sub_key(hive::Text path)
{
    if (path.length > 0 && path.units[0] == u'\\')
        return ERROR_BAD_PATHNAME;
    return path.length > wine::key_path_limit ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, const char16_t* sub_key, DWORD, REGSAM, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    if (key != HKEY_CURRENT_USER)
        return ERROR_INVALID_HANDLE;
    if (open_key.in_use)
        return ERROR_TOO_MANY_OPEN_FILES;
    LONG status = open_user_hive(buffer, &open_key.hive);
    if (status != ERROR_SUCCESS)
        return status;
    // Windows opens HKEY_CURRENT_USER before it looks at the sub-key.
    hive::Text path = hive::text_of(sub_key);
    LONG refusal = check_sub_key(path);
    hive::Status opened = hive::open_key(FileSource(open_key.hive.fd), buffer, open_key.hive.arch, open_key.hive.server,
                                         refusal == ERROR_SUCCESS ? path : hive::Text{nullptr, 0}, &open_key.key);
    open_key.current_user_unopened = opened == hive::Status::current_user_unopened && path.length == 0;
    status = opened == hive::Status::ok || open_key.current_user_unopened ? refusal : error_of(opened);
    // What the load found, or did not, holds only for the file as it was opened.
    if (refusal == ERROR_SUCCESS && !is_unchanged(open_key.hive))
        status = ERROR_BADDB;
    if (status != ERROR_SUCCESS) {
        close(open_key.hive.fd);
        return status;
    }
    open_key.in_use = true;
    *result = open_key_handle;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const char16_t* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size)
{
    if (key != open_key_handle || !open_key.in_use)
        return ERROR_INVALID_HANDLE;
    if (reserved || (data && !data_size))
        return ERROR_INVALID_PARAMETER;
    if (open_key.current_user_unopened)
        return ERROR_INVALID_HANDLE;
    hive::Text name = hive::text_of(value_name);
    if (name.length > wine::value_name_limit)
        return ERROR_FILE_NOT_FOUND;
    hive::Value value;
    LONG status = error_of(hive::query_value(FileSource(open_key.hive.fd), buffer, open_key.key, name, data,
                                              data ? *data_size : 0, &value));
    // What the open found holds only for the file it read, as it was: a change since, even one
    // that gives "not found", fails the query.
    if (!is_unchanged(open_key.hive))
        status = ERROR_BADDB;
    if (status != ERROR_SUCCESS)
        return status;
    // A size that a DWORD cannot carry cannot be reported, nor the value read.
    if (value.size > UINT32_MAX)
        return ERROR_BADDB;
    if (type)
        *type = value.type;
    if (!data_size)
        return ERROR_SUCCESS;
    DWORD capacity = *data_size;
    *data_size = static_cast<DWORD>(value.size);
    return data && value.size > capacity ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (key != open_key_handle || !open_key.in_use)
        return ERROR_INVALID_HANDLE;
    close(open_key.hive.fd);
    open_key.in_use = false;
    return ERROR_SUCCESS;
}

}  // namespace registry
