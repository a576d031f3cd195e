#include "registry/wine_prefix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/wine-posix.h"
#include "registry/file_source.h"

namespace registry {

namespace {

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

FileIdentity identity_of(const struct stat& status)
{
    return {status.st_dev,          status.st_ino,           status.st_size,
            status.st_mtim.tv_sec,  status.st_mtim.tv_nsec,  status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec};
}

// The file `name` in the opened prefix, opened so that a FIFO or a device there cannot block,
// and judged by what was opened: ERROR_BADDB where it is no regular file.
LONG open_prefix_file(int prefix, const char* name, int* fd, FileIdentity* identity)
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
    *identity = identity_of(status);
    return ERROR_SUCCESS;
}

// The prefix's architecture as Wine's server settles it when it loads system.reg: the first
// "#arch=" outside a section there, else win32 for a system.reg that opens at all (even one
// that is no hive); without one, win32 where WINEARCH says so, else the server's own: win64 for
// a 64-bit server, win32 for a 32-bit one. ERROR_BADDB where the reader cannot tell.
LONG prefix_arch(int prefix, const hive::Buffer& buffer, const wine::Server& server, hive::Arch* arch)
{
    int fd;
    FileIdentity identity;
    LONG status = open_prefix_file(prefix, "system.reg", &fd, &identity);
    if (status == ERROR_BADDB) {
        *arch = hive::Arch::win32;
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS) {
        const char* word = std::getenv("WINEARCH");
        bool win32 = (word && std::strcmp(word, "win32") == 0) || server.width() == wine::ServerWidth::bits32;
        *arch = win32 ? hive::Arch::win32 : hive::Arch::win64;
        return ERROR_SUCCESS;
    }
    hive::Status found = hive::find_arch(FileSource(fd), buffer, server, arch);
    close(fd);
    return found == hive::Status::ok ? ERROR_SUCCESS : ERROR_BADDB;
}

// Wine uses a prefix only when the user owns it.
LONG open_in_prefix(int prefix, const hive::Buffer& buffer, UserHive* hive)
{
    struct stat status;
    if (fstat(prefix, &status) != 0)
        return ERROR_FILE_NOT_FOUND;
    if (status.st_uid != geteuid())
        return ERROR_ACCESS_DENIED;
    LONG result = open_prefix_file(prefix, "user.reg", &hive->fd, &hive->identity);
    if (result != ERROR_SUCCESS)
        return result;
    hive->server = wine::Server(platform::installed_server_width);
    result = prefix_arch(prefix, buffer, hive->server, &hive->arch);
    if (result != ERROR_SUCCESS)
        close(hive->fd);
    return result;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified_seconds == other.modified_seconds && modified_nanoseconds == other.modified_nanoseconds &&
           changed_seconds == other.changed_seconds && changed_nanoseconds == other.changed_nanoseconds;
}

// Wine refuses a prefix that is not an absolute path to a directory.
LONG open_user_hive(const hive::Buffer& buffer, UserHive* hive)
{
    char prefix[PATH_MAX];
    if (!find_prefix(prefix, sizeof prefix) || prefix[0] != '/')
        return ERROR_FILE_NOT_FOUND;
    int directory = open(prefix, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (directory < 0)
        return status_of_errno(errno);
    LONG status = open_in_prefix(directory, buffer, hive);
    close(directory);
    return status;
}

bool is_unchanged(const UserHive& hive)
{
    struct stat status;
    if (fstat(hive.fd, &status) != 0)
        return false;
    FileIdentity now = identity_of(status);
    // A file renamed over (as Wine's server saves the hive) or removed has no link left, which
    // alone stamps its change time: what it holds is as it was where nothing else tells otherwise.
    if (status.st_nlink == 0) {
        now.changed_seconds = hive.identity.changed_seconds;
        now.changed_nanoseconds = hive.identity.changed_nanoseconds;
    }
    return now == hive.identity;
}

}  // namespace registry
