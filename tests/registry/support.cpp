/*
 * Lays out scratch Wine prefixes for the registry tests, runs lookups through the registry calls
 * and builds the results that tests expect. A test writes its hive or system.reg and picks a
 * server first, then calls lookup, whose Result has the same shape as those from text, typed,
 * status and unopened. Failed setup is recorded with ADD_FAILURE, which does not end the test.
 */
#include "tests/registry/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace test {

ScratchPrefix::ScratchPrefix()
{
    // An empty path ends the condition early, so WINEPREFIX is never set to an empty string.
    if (path().empty() || !environment_.set("WINEPREFIX", path()))
        ADD_FAILURE() << "cannot make a prefix for the test";
}

void ScratchPrefix::write_hive(std::string_view bytes) const
{
    if (!harness::write_file(hive_path(), std::string(bytes)))
        ADD_FAILURE() << "writing " << hive_path();
}

void ScratchPrefix::write_system(std::string_view arch) const
{
    if (!harness::write_file(dir_.path("system.reg"),
                             harness::system_reg(arch) + "\n[Software] 1\n"))
        ADD_FAILURE() << "writing system.reg";
}

void ScratchPrefix::use_server(wine::ServerWidth width)
{
    const std::string folder = dir_.path("wine-bin");
    const std::string server = width == wine::ServerWidth::bits32 ? "/wineserver32" : "/wineserver64";
    const std::string program = "#!/bin/sh\nexit 1\n";
    // An existing folder is accepted, so a test may call this twice on one prefix. The chain stops
    // at the first failure, and WINELOADER is set only once both programs are executable.
    bool made = (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) &&
                harness::write_file(folder + "/wine", program) && chmod((folder + "/wine").c_str(), 0755) == 0 &&
                harness::write_file(folder + server, program) && chmod((folder + server).c_str(), 0755) == 0 &&
                environment_.set("WINELOADER", folder + "/wine");
    if (!made)
        ADD_FAILURE() << "cannot lay out a Wine in " << folder;
}

std::string lines(std::initializer_list<std::string_view> texts)
{
    std::string out;
    for (std::string_view line : texts)
        out.append(line).append("\n");
    return out;
}

void PrintTo(const Result& result, std::ostream* out)
{
    *out << (result.opened ? "{" : "{not opened, ") << "status " << result.status << ", type "
         << result.type << ", " << result.bytes.size() << " bytes:";
    for (std::size_t i = 0; i < result.bytes.size() && i < 48; ++i) {
        // Room for a space, two digits and the terminating null. The cast below keeps a negative
        // char such as 0xFF from printing as ffffffff.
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
    // Closed before the status is looked at, so a failed query releases the key too.
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS)
        return test::status(status);
    // The query has replaced the capacity in size with the count of bytes it returned, so the
    // unused rest of the buffer is dropped.
    return Result{status, type, std::string(data.begin(), data.begin() + size)};
}

std::string utf16z(std::u16string_view text)
{
    std::string out;
    // Low byte first, as in the registry's data: u"ab" gives 61 00 62 00, then 00 00 for the
    // terminator.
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

Result text(std::u16string_view value)
{
    return Result{registry::ERROR_SUCCESS, registry::REG_SZ, utf16z(value)};
}

Result typed(registry::DWORD type, std::string bytes)
{
    return Result{registry::ERROR_SUCCESS, type, std::move(bytes)};
}

Result status(registry::LONG status) { return Result{status, 0, {}}; }

Result unopened(registry::LONG status) { return Result{status, 0, {}, false}; }

}  // namespace test
