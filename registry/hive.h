// A Wine prefix's hive read as Wine 8's loader reads it (docs/hive-format.md), one line after
// the other, streaming through one fixed buffer whatever the file's size: the keys a caller
// opens and the values it queries, as a program of the prefix would see them.
#pragma once

#include <cstdint>

#include "registry/definitions.h"
#include "registry/keys.h"
#include "registry/source.h"
#include "registry/wine_limits.h"

namespace hive {

enum class Status {
    ok,
    not_found,
    invalid_parameter,  // Wine's answer for a name too long, or links nested too deep
    current_user_unopened,  // HKEY_CURRENT_USER itself does not open (a link on the hive's root)
    not_a_hive,         // the first line is not the format's header
    read_failed,        // an I/O error, or the value read differently the second time
    beyond_limits,      // the hive needs more than the reader keeps track of (keys.h)
};

// The architecture of a prefix, which its hives name in their "#arch=" lines (unknown: a hive
// that names none yet).
enum class Arch : std::uint8_t { unknown, win32, win64 };

// The architecture that the prefix's system.reg gives it, as `server` settles it: the
// first "#arch=" outside any section, win32 where loading stops before one or the file is no
// hive. Status::ok, or read_failed or beyond_limits where the reader cannot tell which.
Status find_arch(const Source& source, const Buffer& buffer, const wine::Server& server, Arch* arch);

// A key opened, with all that querying its values needs.
struct OpenKey {
    KeyId key;
    Arch arch;
    wine::Server server;
    Window held;  // what the buffer holds of the file since the open, or the last query
    Keys keys;
    Definitions definitions;
};

// Opens `path` (components separated by one backslash each, none empty; empty: the root) in
// the user's hive of a prefix of architecture `arch`, loaded by `server`, as a 32-bit
// program opens it there.
Status open_key(const Source& source, const Buffer& buffer, Arch arch, const wine::Server& server, Text path,
                OpenKey* key);

struct Value {
    std::uint32_t type;
    std::uint64_t size;  // in bytes
};

// The value `name` (empty: the default value) of an open key, as the hive last defines it, and
// its data copied into `data` when `data` is not null and the data fits in `capacity` bytes: the
// open found it, and the query reads only its lines again, through the buffer of the open, which
// nothing else may have used since (what it holds still of the file is not read again).
Status query_value(const Source& source, const Buffer& buffer, OpenKey& key, Text name, std::uint8_t* data,
                   std::uint64_t capacity, Value* value);

}  // namespace hive
