// What the registry tests share: a Wine prefix of their own, and a lookup that reports what
// the registry calls returned.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "registry/registry.h"

namespace test {

constexpr char header[] = "WINE REGISTRY Version 2\n";

// A fresh directory named by WINEPREFIX while the object lives.
class ScratchPrefix {
public:
    ScratchPrefix();
    ~ScratchPrefix();
    ScratchPrefix(const ScratchPrefix&) = delete;
    ScratchPrefix& operator=(const ScratchPrefix&) = delete;

    const std::string& path() const { return path_; }
    std::string hive_path() const { return path_ + "/user.reg"; }

    // Writes user.reg as given, or as the header and then `body`.
    void write_hive(std::string_view bytes) const;
    void write_body(std::string_view body) const { write_hive(std::string(header) + std::string(body)); }
    // Writes system.reg, which names the prefix's architecture.
    void write_system(std::string_view arch) const;

private:
    std::string path_;
    std::string saved_prefix_;
    bool had_prefix_;
};

// Restores an environment variable when it goes out of scope.
class SavedVariable {
public:
    explicit SavedVariable(const char* name);
    ~SavedVariable();
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    std::string name_;
    std::string value_;
    bool was_set_;
};

// The status of the open when it failed, else the query's, with the type and bytes returned.
struct Result {
    registry::LONG status = -1;
    registry::DWORD type = 0;
    std::string bytes;
    bool opened = true;

    bool operator==(const Result& other) const
    {
        return status == other.status && type == other.type && bytes == other.bytes && opened == other.opened;
    }
    bool operator!=(const Result& other) const { return !(*this == other); }
};

void PrintTo(const Result& result, std::ostream* out);

// Opens `key` under HKEY_CURRENT_USER, queries `value` into a buffer of `capacity` bytes and
// closes the key.
Result lookup(const char16_t* key, const char16_t* value, registry::DWORD capacity = 4 << 20);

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
