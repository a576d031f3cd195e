// HKEY_CURRENT_USER as the hive user.reg in the current user's Wine prefix, read without Wine:
// opened read-only, never written. An open key holds the file open and remembers where its
// first section is; each query reads on from there.
#include "registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "registry/hive.h"

namespace registry {

namespace {

constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
// What Wine answers for a sub-key that starts with a backslash.
constexpr LONG ERROR_BAD_PATHNAME = 161;

// Wine's limits, in units: beyond them it refuses a sub-key (ERROR_INVALID_PARAMETER), and
// finds no value by such a name.
constexpr std::size_t key_capacity = 32767;
constexpr std::size_t component_capacity = 256;
constexpr std::size_t value_name_capacity = 16383;

struct Slot {
    int fd = -1;  // -1: the slot is free
    std::uint64_t section = 0;
    std::size_t length = 0;
    char16_t path[key_capacity];
};

// user.reg, read where the reader asks, never from a shared file offset.
class FileSource final : public hive::Source {
public:
    explicit FileSource(int fd) : fd_(fd) {}

    long read(std::uint64_t offset, void* into, std::size_t size) const override
    {
        for (;;) {
            ssize_t count = pread(fd_, into, size, static_cast<off_t>(offset));
            if (count >= 0 || errno != EINTR)
                return count;
        }
    }

private:
    int fd_;
};

Slot slots[8];
std::uint8_t buffer_bytes[hive::tool_buffer_size];
const hive::Buffer buffer{buffer_bytes, sizeof buffer_bytes};

Slot* free_slot()
{
    for (Slot& slot : slots) {
        if (slot.fd < 0)
            return &slot;
    }
    return nullptr;
}

// Handles are 1 to 8, far from the predefined keys (0x80000000 and up).
HKEY handle_of(const Slot& slot) { return static_cast<HKEY>(&slot - slots) + 1; }

Slot* slot_of(HKEY key)
{
    if (key < 1 || key > sizeof slots / sizeof slots[0])
        return nullptr;
    Slot& slot = slots[key - 1];
    return slot.fd >= 0 ? &slot : nullptr;
}

// Stores the sub-key's components with one backslash between each: Wine ignores empty ones
// ("a\\\\b", a trailing backslash) but refuses a leading backslash.
LONG store_key_path(const char16_t* sub_key, Slot* slot)
{
    slot->length = 0;
    if (!sub_key)
        return ERROR_SUCCESS;
    if (*sub_key == u'\\')
        return ERROR_BAD_PATHNAME;
    bool separator = false;
    std::size_t component = 0;
    for (const char16_t* unit = sub_key; *unit; ++unit) {
        if (unit - sub_key == key_capacity)
            return ERROR_INVALID_PARAMETER;
        if (*unit == u'\\') {
            separator = true;
            continue;
        }
        if (separator) {
            slot->path[slot->length++] = u'\\';
            component = 0;
        }
        separator = false;
        if (++component > component_capacity)
            return ERROR_INVALID_PARAMETER;
        slot->path[slot->length++] = *unit;
    }
    return ERROR_SUCCESS;
}

const char* home_directory()
{
    if (const char* home = std::getenv("HOME"))
        return home;
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_dir : nullptr;
}

// The prefix as Wine finds it: $WINEPREFIX when set and not empty, else $HOME/.wine.
bool find_prefix(char* path, std::size_t capacity)
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix && *prefix)
        return static_cast<std::size_t>(std::snprintf(path, capacity, "%s", prefix)) < capacity;
    const char* home = home_directory();
    return home && static_cast<std::size_t>(std::snprintf(path, capacity, "%s/.wine", home)) < capacity;
}

LONG status_of_errno(int error)
{
    return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
}

// The hive in the opened prefix. Wine uses a prefix only when the user owns it. The file is
// opened so that a FIFO or a device there cannot block, and judged by what was opened.
LONG open_user_reg(int prefix, int* fd)
{
    struct stat status;
    if (fstat(prefix, &status) != 0)
        return ERROR_FILE_NOT_FOUND;
    if (status.st_uid != geteuid())
        return ERROR_ACCESS_DENIED;
    int file = openat(prefix, "user.reg", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0)
        return status_of_errno(errno);
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return ERROR_BADDB;
    }
    *fd = file;
    return ERROR_SUCCESS;
}

// Wine refuses a prefix that is not an absolute path to a directory.
LONG open_hive(int* fd)
{
    char prefix[PATH_MAX];
    if (!find_prefix(prefix, sizeof prefix) || prefix[0] != '/')
        return ERROR_FILE_NOT_FOUND;
    int directory = open(prefix, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (directory < 0)
        return status_of_errno(errno);
    LONG status = open_user_reg(directory, fd);
    close(directory);
    return status;
}

LONG status_of(hive::Status status)
{
    switch (status) {
    case hive::Status::ok:
        return ERROR_SUCCESS;
    case hive::Status::not_found:
        return ERROR_FILE_NOT_FOUND;
    case hive::Status::not_a_hive:
    case hive::Status::read_failed:
        break;
    }
    return ERROR_BADDB;
}

hive::Text key_path(const Slot& slot) { return hive::Text{slot.path, slot.length}; }

hive::Text text_of(const char16_t* units)
{
    std::size_t length = 0;
    if (units) {
        while (units[length])
            ++length;
    }
    return hive::Text{units, length};
}

void release(Slot* slot)
{
    close(slot->fd);
    slot->fd = -1;
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, const char16_t* sub_key, DWORD, REGSAM, HKEY* result)
{
    if (key != HKEY_CURRENT_USER)
        return ERROR_INVALID_HANDLE;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    Slot* slot = free_slot();
    if (!slot)
        return ERROR_TOO_MANY_OPEN_FILES;
    LONG status = store_key_path(sub_key, slot);
    if (status == ERROR_SUCCESS)
        status = open_hive(&slot->fd);
    if (status != ERROR_SUCCESS)
        return status;
    status = status_of(
        hive::find_key(FileSource(slot->fd), buffer, key_path(*slot), &slot->section));
    if (status != ERROR_SUCCESS) {
        release(slot);
        return status;
    }
    *result = handle_of(*slot);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const char16_t* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size)
{
    const Slot* slot = slot_of(key);
    if (!slot)
        return ERROR_INVALID_HANDLE;
    if (reserved || (data && !data_size))
        return ERROR_INVALID_PARAMETER;
    hive::Text name = text_of(value_name);
    if (name.length > value_name_capacity)
        return ERROR_FILE_NOT_FOUND;
    hive::Value value;
    LONG status = status_of(hive::find_value(FileSource(slot->fd), buffer, slot->section,
                                             key_path(*slot), name, data, data ? *data_size : 0,
                                             &value));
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
    Slot* slot = slot_of(key);
    if (!slot)
        return ERROR_INVALID_HANDLE;
    release(slot);
    return ERROR_SUCCESS;
}

}  // namespace registry
