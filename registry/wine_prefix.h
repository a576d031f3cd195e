// The current user's Wine prefix, found and judged as Wine finds and judges it, and the hive
// files in it: user.reg, which holds HKEY_CURRENT_USER, and the architecture that the prefix
// gets from its system.reg.
#pragma once

#include <sys/types.h>

#include "registry/hive.h"
#include "registry/registry.h"

namespace registry {

// A file as it was when opened: the same file, unchanged, reads the same.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    long modified_seconds, modified_nanoseconds, changed_seconds, changed_nanoseconds;

    bool operator==(const FileIdentity& other) const;
};

struct UserHive {
    int fd;  // user.reg, opened read-only
    FileIdentity identity;
    hive::Arch arch;  // the prefix's
    wine::Server server;  // the installed Wine's, which loads the hives
};

// Opens user.reg in the prefix: $WINEPREFIX when set and not empty, else $HOME/.wine (the home
// from the password database when HOME is unset), which must be an absolute path to a directory
// that the user owns, holding a regular file user.reg; read as the server of the installed Wine
// (platform/wine-posix.h) reads it. ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, or ERROR_BADDB for a user.reg that is no regular file or a system.reg
// whose architecture the reader cannot tell. `buffer` serves the reading of system.reg.
LONG open_user_hive(const hive::Buffer& buffer, UserHive* hive);

// Whether the hive's file is still the one opened, as it was.
bool is_unchanged(const UserHive& hive);

}  // namespace registry
