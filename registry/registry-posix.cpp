// HKEY_CURRENT_USER as the hive user.reg in the current user's Wine prefix, read without Wine:
// opened read-only, never written. An open key holds the file open and remembers where its
// first section is; each query reads on from there. The prefix's system.reg is read only for
// the architecture it names.
#include "registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "registry/fold.h"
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

// Wine follows a chain of symbolic links this long, and answers this beyond it.
constexpr int link_limit = 16;
constexpr LONG ERROR_LINK_LIMIT = ERROR_INVALID_PARAMETER;

// Without initializers, so that the slots start zeroed in .bss: a constructor would touch each
// slot's page at every start, eight page faults for keys the tool opens one of.
struct Slot {
    bool in_use;
    int fd;
    hive::Section section;
    std::size_t length;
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
// A link's target: a path of the registry's namespace, with room for a key's whole path.
std::uint8_t link_target[2 * key_capacity];

Slot* free_slot()
{
    for (Slot& slot : slots) {
        if (!slot.in_use)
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
    return slot.in_use ? &slot : nullptr;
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

// The regular file `name` in the opened prefix, opened so that a FIFO or a device there
// cannot block, and judged by what was opened.
LONG open_prefix_file(int prefix, const char* name, int* fd)
{
    int file = openat(prefix, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0)
        return status_of_errno(errno);
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return ERROR_BADDB;
    }
    *fd = file;
    return ERROR_SUCCESS;
}

// The prefix's architecture, as its system.reg names it; unknown without one.
hive::Arch prefix_arch(int prefix)
{
    int fd;
    if (open_prefix_file(prefix, "system.reg", &fd) != ERROR_SUCCESS)
        return hive::Arch::unknown;
    hive::Arch arch = hive::find_arch(FileSource(fd), buffer);
    close(fd);
    return arch;
}

// The hive in the opened prefix, and the prefix's architecture. Wine uses a prefix only when
// the user owns it.
LONG open_user_reg(int prefix, int* fd, hive::Arch* arch)
{
    struct stat status;
    if (fstat(prefix, &status) != 0)
        return ERROR_FILE_NOT_FOUND;
    if (status.st_uid != geteuid())
        return ERROR_ACCESS_DENIED;
    LONG result = open_prefix_file(prefix, "user.reg", fd);
    if (result == ERROR_SUCCESS)
        *arch = prefix_arch(prefix);
    return result;
}

// Wine refuses a prefix that is not an absolute path to a directory.
LONG open_hive(int* fd, hive::Arch* arch)
{
    char prefix[PATH_MAX];
    if (!find_prefix(prefix, sizeof prefix) || prefix[0] != '/')
        return ERROR_FILE_NOT_FOUND;
    int directory = open(prefix, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (directory < 0)
        return status_of_errno(errno);
    LONG status = open_user_reg(directory, fd, arch);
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

bool same_name(const char16_t* a, std::size_t length, const char16_t* b)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (!b[i] || hive::fold(a[i]) != hive::fold(b[i]))
            return false;
    }
    return !b[length];
}

// The current user's hive in the registry's namespace: Wine gives every user this SID.
constexpr const char16_t* user_root[] = {u"Registry", u"User", u"S-1-5-21-0-0-0-1000"};

// Makes a link's target, UTF-16LE bytes, the slot's path: it must be an absolute path into the
// current user's hive, whose components (empty ones ignored) are compared as key names are.
bool store_link_target(const std::uint8_t* bytes, std::uint64_t size, Slot* slot)
{
    static char16_t units[key_capacity];
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size / 2, key_capacity));
    for (std::size_t i = 0; i < length; ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (length == 0 || size / 2 > key_capacity || units[0] != u'\\')
        return false;
    std::size_t root_components = 0;
    slot->length = 0;
    for (std::size_t i = 0; i < length;) {
        if (units[i] == u'\\') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < length && units[end] != u'\\')
            ++end;
        if (root_components < 3) {
            if (!same_name(units + i, end - i, user_root[root_components++]))
                return false;
        } else {
            if (end - i > component_capacity || slot->length + 1 + (end - i) > key_capacity)
                return false;
            if (slot->length)
                slot->path[slot->length++] = u'\\';
            for (; i < end; ++i)
                slot->path[slot->length++] = units[i];
        }
        i = end;
    }
    return root_components == 3;
}

// Finds the key at the slot's path and, as Wine does, opens the target of a symbolic link
// instead: a link without a target, or to a key that does not exist, does not open. (Wine
// follows the links on the path too, and its loader puts the lines of a section that names a
// link, or a key below one, under the target: a hive whose link key has a section after the
// one that made it a link reads otherwise here. The keys the tool opens have one component.)
LONG open_key(Slot* slot, hive::Arch arch)
{
    const FileSource source(slot->fd);
    for (int links = 0;; ++links) {
        LONG status = status_of(hive::find_key(source, buffer, key_path(*slot), arch, &slot->section));
        if (status != ERROR_SUCCESS)
            return status;
        hive::Link link;
        status = status_of(hive::find_link(source, buffer, slot->section, key_path(*slot), link_target,
                                           sizeof link_target, &link));
        if (status != ERROR_SUCCESS || !link.is_link)
            return status;
        if (links == link_limit)
            return ERROR_LINK_LIMIT;
        if (!link.has_target || !store_link_target(link_target, link.size, slot))
            return ERROR_FILE_NOT_FOUND;
    }
}

void release(Slot* slot)
{
    close(slot->fd);
    slot->in_use = false;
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
    hive::Arch arch = hive::Arch::unknown;
    if (status == ERROR_SUCCESS)
        status = open_hive(&slot->fd, &arch);
    if (status != ERROR_SUCCESS)
        return status;
    slot->in_use = true;
    status = open_key(slot, arch);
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
