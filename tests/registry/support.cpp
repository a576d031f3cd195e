#include "tests/registry/support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace test {

namespace {

std::string temporary_root()
{
    const char* root = std::getenv("TMPDIR");
    return root && *root ? root : "/tmp";
}

}  // namespace

ScratchPrefix::ScratchPrefix()
{
    std::string pattern = temporary_root() + "/envpeek-registry-XXXXXX";
    if (!mkdtemp(pattern.data()))
        ADD_FAILURE() << "mkdtemp " << pattern;
    path_ = pattern;
    const char* saved = std::getenv("WINEPREFIX");
    had_prefix_ = saved != nullptr;
    saved_prefix_ = saved ? saved : "";
    setenv("WINEPREFIX", path_.c_str(), 1);
}

ScratchPrefix::~ScratchPrefix()
{
    if (had_prefix_)
        setenv("WINEPREFIX", saved_prefix_.c_str(), 1);
    else
        unsetenv("WINEPREFIX");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchPrefix::write_hive(std::string_view bytes) const
{
    std::ofstream out(hive_path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "writing " << hive_path();
}

void ScratchPrefix::write_system(std::string_view arch) const
{
    std::ofstream out(path_ + "/system.reg", std::ios::binary | std::ios::trunc);
    out << header << ";; All keys relative to REGISTRY\\\\Machine\n\n#arch=" << arch << "\n\n[Software] 1\n";
    if (!out)
        ADD_FAILURE() << "writing system.reg";
}

SavedVariable::SavedVariable(const char* name) : name_(name)
{
    const char* value = std::getenv(name);
    was_set_ = value != nullptr;
    value_ = value ? value : "";
}

SavedVariable::~SavedVariable()
{
    if (was_set_)
        setenv(name_.c_str(), value_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void PrintTo(const Result& result, std::ostream* out)
{
    *out << (result.opened ? "{" : "{not opened, ") << "status " << result.status << ", type " << result.type << ", " << result.bytes.size()
         << " bytes:";
    for (std::size_t i = 0; i < result.bytes.size() && i < 48; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(result.bytes[i]));
        *out << hex;
    }
    *out << (result.bytes.size() > 48 ? " ...}" : "}");
}

Result lookup(const char16_t* key, const char16_t* value, registry::DWORD capacity)
{
    using namespace registry;
    HKEY opened;
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened);
    if (status != ERROR_SUCCESS)
        return unopened(status);
    std::vector<BYTE> data(capacity);
    DWORD type = 0;
    DWORD size = capacity;
    status = RegQueryValueExW(opened, value, nullptr, &type, data.data(), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS)
        return test::status(status);
    return Result{status, type, std::string(data.begin(), data.begin() + size)};
}

std::string utf16z(std::u16string_view text)
{
    std::string out;
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out + std::string(2, '\0');
}

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values)
        out += static_cast<char>(value);
    return out;
}

Result text(std::u16string_view value) { return Result{registry::ERROR_SUCCESS, registry::REG_SZ, utf16z(value)}; }

Result typed(registry::DWORD type, std::string bytes)
{
    return Result{registry::ERROR_SUCCESS, type, std::move(bytes)};
}

Result status(registry::LONG status) { return Result{status, 0, {}}; }

Result unopened(registry::LONG status) { return Result{status, 0, {}, false}; }

}  // namespace test
