// Which Wine the POSIX platform follows: the version string in an ntdll.so, the layouts of
// Debian's packages and of an upstream build, no Wine at all, and the Wine installed here
// against what `wine --version` says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/wine-posix.h"
#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/launch.h"

namespace {

using platform::WineFound;
using platform::WineRules;
using wine::ServerWidth;

void put(std::string& bytes, std::size_t at, std::uint64_t value, unsigned length)
{
    for (unsigned i = 0; i < length; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A little-endian ELF file of `bits` with one section `name` holding `content`, and the section
// names' table; `cut` bytes short at its end.
std::string elf_file(unsigned bits, const std::string& name, const std::string& content, std::size_t cut = 0)
{
    bool wide = bits == 64;
    std::size_t header = wide ? 0x40 : 0x34, entry = wide ? 0x40 : 0x28, word = wide ? 8 : 4;
    std::string names = std::string("\0", 1) + name + '\0' + ".shstrtab" + '\0';
    std::string file(header, '\0');
    file.replace(0, 7, std::string("\x7f" "ELF") + static_cast<char>(wide ? 2 : 1) + "\x01\x01");
    std::size_t content_at = file.size();
    file += content;
    std::size_t names_at = file.size();
    file += names;
    std::size_t table = file.size();
    file += std::string(3 * entry, '\0');
    put(file, wide ? 0x28 : 0x20, table, static_cast<unsigned>(word));
    std::size_t field = wide ? 0x3a : 0x2e;
    put(file, field, entry, 2);
    put(file, field + 2, 3, 2);
    put(file, field + 4, 2, 2);
    auto section = [&](std::size_t index, std::size_t name_at, std::size_t at, std::size_t size) {
        std::size_t h = table + index * entry;
        put(file, h, name_at, 4);
        put(file, h + (wide ? 0x18 : 0x10), at, static_cast<unsigned>(word));
        put(file, h + (wide ? 0x20 : 0x14), size, static_cast<unsigned>(word));
    };
    section(1, 1, content_at, content.size());
    section(2, name.size() + 2, names_at, names.size());
    file.resize(file.size() - cut);
    return file;
}

struct VersionCase {
    const char* what;
    std::string file;
    WineFound found;
    unsigned major;
};

TEST(WineVersion, IsTheStringInRodata)
{
    const std::string debian13 = std::string("x\0wine-\0wine-x.1\0", 17) + "wine-10.0 (Debian 10.0~repack-6)";
    const VersionCase cases[] = {
        {"64-bit, after strings that only start like it", elf_file(64, ".rodata", debian13), WineFound::found, 10},
        {"32-bit", elf_file(32, ".rodata", "wine-8.0 (Debian 8.0~repack-4)"), WineFound::found, 8},
        {"a development version", elf_file(64, ".rodata", "wine-9.22"), WineFound::found, 9},
        // .rodata is read 32 KiB at a time.
        {"across the first 32 KiB", elf_file(64, ".rodata", std::string(32768 - 7, 'x') + "wine-10.0"), WineFound::found,
         10},
        {"after it", elf_file(32, ".rodata", std::string(70000, 'x') + "wine-8.0"), WineFound::found, 8},
        {"in another section only", elf_file(64, ".data", "wine-10.0"), WineFound::not_found, 0},
        {"no '.' after the number", elf_file(64, ".rodata", "wine-10"), WineFound::not_found, 0},
        {"the section table cut", elf_file(64, ".rodata", "wine-10.0", 1), WineFound::not_found, 0},
        {"big-endian", [] {
             std::string f = elf_file(64, ".rodata", "wine-10.0");
             f[5] = 2;
             return f;
         }(), WineFound::not_found, 0},
        {"no ELF file", "#!/bin/sh\necho wine-10.0\n", WineFound::not_found, 0},
        {"empty", "", WineFound::not_found, 0},
    };
    harness::TempDir dir("wine-version");
    const std::string path = dir.path("ntdll.so");
    for (const VersionCase& c : cases) {
        ASSERT_TRUE(harness::write_file(path, c.file));
        unsigned major = 0;
        EXPECT_EQ(platform::wine_version_in_file(path.c_str(), &major), c.found) << c.what;
        EXPECT_EQ(major, c.major) << c.what;
    }
    EXPECT_EQ(platform::rules_of_version(8), WineRules::wine8);
    EXPECT_EQ(platform::rules_of_version(9), WineRules::wine8);
    EXPECT_EQ(platform::rules_of_version(10), WineRules::wine10);
    EXPECT_EQ(platform::rules_of_version(11), WineRules::wine10);
}

// A Wine laid out in a folder of its own, found through PATH or WINELOADER.
class FakeWine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root_.path().empty());
        ASSERT_TRUE(env_.unset("WINELOADER"));
        ASSERT_TRUE(env_.set("PATH", root_.path("bin")));
    }
    void add(const std::string& path, const std::string& bytes, bool executable)
    {
        std::string full = root_.path(path);
        for (std::size_t at = full.find('/', root_.path().size() + 1); at != std::string::npos;
             at = full.find('/', at + 1))
            mkdir(full.substr(0, at).c_str(), 0755);
        ASSERT_TRUE(harness::write_file(full, bytes)) << full;
        ASSERT_EQ(chmod(full.c_str(), executable ? 0755 : 0644), 0);
    }
    void add_program(const std::string& path) { add(path, "#!/bin/sh\nexit 1\n", true); }

    harness::TempDir root_{"fake-wine"};
    harness::ScopedEnvironment env_;
};

// Debian's packages: /usr/bin/wine a link (through /etc/alternatives) to a script, the loader and
// the servers in /usr/lib/wine, each architecture's ntdll.so in its multiarch folder.
TEST_F(FakeWine, DebianLayoutThroughPathAndWineLoader)
{
    add_program("bin/wine-stable");
    mkdir(root_.path("etc").c_str(), 0755);
    mkdir(root_.path("etc/alternatives").c_str(), 0755);
    ASSERT_EQ(symlink("../../bin/wine-stable", root_.path("etc/alternatives/wine").c_str()), 0);
    ASSERT_EQ(symlink(root_.path("etc/alternatives/wine").c_str(), root_.path("bin/wine").c_str()), 0);
    // Found through a PATH entry that is itself a link to the folder.
    ASSERT_EQ(symlink("bin", root_.path("bin-link").c_str()), 0);
    ASSERT_TRUE(env_.set("PATH", "/nonexistent:" + root_.path("bin-link")));
    add_program("lib/wine/wine");
    add_program("lib/wine/wineserver32");
    add("lib/i386-linux-gnu/wine/i386-unix/ntdll.so", elf_file(32, ".rodata", "wine-10.0 (Debian)"), false);
    EXPECT_EQ(platform::installed_wine_rules(), WineRules::wine10);
    EXPECT_EQ(platform::look_up_server_width(), ServerWidth::bits32);

    // wine64 beside it: its server is the one Debian's wineserver script takes.
    add_program("lib/wine/wineserver64");
    EXPECT_EQ(platform::look_up_server_width(), ServerWidth::bits64);

    // A loader that links to one elsewhere is the one elsewhere; WINELOADER rules over PATH.
    ASSERT_TRUE(env_.set("PATH", "/nonexistent"));
    ASSERT_EQ(symlink(root_.path("lib/wine/wine").c_str(), root_.path("loader").c_str()), 0);
    ASSERT_TRUE(env_.set("WINELOADER", root_.path("loader")));
    EXPECT_EQ(platform::installed_wine_rules(), WineRules::wine10);
    EXPECT_EQ(platform::look_up_server_width(), ServerWidth::bits64);
}

// An upstream build: bin/wine the loader, bin/wineserver the server itself, lib64/wine.
TEST_F(FakeWine, UpstreamLayout)
{
    add("bin/wine", elf_file(64, ".text", ""), true);
    add("bin/wineserver", elf_file(32, ".text", ""), true);
    add("lib64/wine/x86_64-unix/ntdll.so", elf_file(64, ".rodata", "wine-8.0"), false);
    EXPECT_EQ(platform::installed_wine_rules(), WineRules::wine8);
    EXPECT_EQ(platform::look_up_server_width(), ServerWidth::bits32);
}

// A `wine` that is not executable is not found; nor is a server that is not, nor an ntdll.so
// without the string: each falls back on its own.
TEST_F(FakeWine, NoWineGivesTheDefaults)
{
    EXPECT_EQ(platform::installed_wine_rules(), platform::default_wine_rules);
    EXPECT_EQ(platform::look_up_server_width(), platform::default_server_width);
    add("bin/wine", "", false);
    EXPECT_EQ(platform::installed_wine_rules(), platform::default_wine_rules);
    add_program("bin/wine");
    add("lib/wine/wineserver32", "", false);
    add("lib/x86_64-linux-gnu/wine/x86_64-unix/ntdll.so", elf_file(64, ".rodata", "no version"), false);
    EXPECT_EQ(platform::installed_wine_rules(), platform::default_wine_rules);
    EXPECT_EQ(platform::look_up_server_width(), platform::default_server_width);
}

// The Wine installed here, as its own `wine --version` names it.
TEST(InstalledWine, IsTheVersionWineReports)
{
    harness::Launch l;
    l.argv = {"wine", "--version"};
    l.env = harness::entries(harness::this_environment());
    l.stdout_kind = harness::Stdout::pipe;
    harness::Outcome reported = harness::launch(l);
    unsigned major = 0;
    if (!harness::ended_well(reported) ||
        std::sscanf(reported.out.c_str(), "wine-%u.", &major) != 1)
        GTEST_SKIP() << "no wine --version here: " << harness::describe_end(reported);
    EXPECT_EQ(platform::installed_wine_rules(), platform::rules_of_version(major)) << reported.out;
}

}  // namespace
