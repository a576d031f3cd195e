// What the registry tests share: a Wine prefix of their own, and a lookup that reports what
// the registry calls returned.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "registry/registry.h"
#include "registry/wine_limits.h"
#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/wine_leg.h"

namespace test {

// A hive's header line.
inline const std::string header = std::string(harness::hive_header) + "\n";

// A fresh directory named by WINEPREFIX while the object lives; what else a test changes in the
// environment through environment() is undone with it.
class ScratchPrefix {
public:
    ScratchPrefix();

    const std::string& path() const { return dir_.path(); }
    std::string hive_path() const { return dir_.path("user.reg"); }
    harness::ScopedEnvironment& environment() { return environment_; }

    // Writes user.reg as given, or as the header and then `body`.
    void write_hive(std::string_view bytes) const;
    void write_body(std::string_view body) const
    {
        write_hive(std::string(header) + std::string(body));
    }
    // Writes system.reg, which names the prefix's architecture.
    void write_system(std::string_view arch) const;
    // Makes the registry calls read the prefix as a server of `width` does: WINELOADER names a
    // Wine of its own, a loader with that one server beside it.
    void use_server(wine::ServerWidth width);

private:
    harness::TempDir dir_{"registry"};
    harness::ScopedEnvironment environment_;
};

// The status of the open when it failed, else the query's, with the type and bytes returned.
struct Result {
    registry::LONG status = -1;
    registry::DWORD type = 0;
    std::string bytes;
    bool opened = true;

    bool operator==(const Result& other) const
    {
        return status == other.status && type == other.type && bytes == other.bytes &&
               opened == other.opened;
    }
    bool operator!=(const Result& other) const { return !(*this == other); }
};

void PrintTo(const Result& result, std::ostream* out);

// Opens `key` under HKEY_CURRENT_USER, queries `value` into a buffer of `capacity` bytes and
// closes the key.
Result lookup(const char16_t* key, const char16_t* value, registry::DWORD capacity = 4 << 20);

// The lines, each ended by a line feed.
std::string lines(std::initializer_list<std::string_view> texts);

// UTF-16LE bytes of `text` and a NUL unit: what a string value reads back as.
std::string utf16z(std::u16string_view text);
std::string bytes(std::initializer_list<int> values);

Result text(std::u16string_view value);
Result typed(registry::DWORD type, std::string bytes);
// The query's failure, from an opened key.
Result status(registry::LONG status);
// The open's failure.
Result unopened(registry::LONG status);

}  // namespace test
