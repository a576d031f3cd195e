// What decides whether Windows, from XP on, runs envpeek.exe as intended, read from the exe
// itself with the cross toolchain's objdump.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/environment.h"
#include "tests/harness/launch.h"

namespace {

const std::string exe_path = ENVPEEK_WINDOWS_EXE;
const std::string objdump_path = ENVPEEK_OBJDUMP;

// Exactly what the exe may import: the functions that the tool's own code calls, and the
// entry point's __wgetmainargs and exit; nothing for a start-up of the toolchain's. Each of them
// is one that the Windows XP version of its DLL exports (checked name by name before it joins).
const std::set<std::pair<std::string, std::string>> expected_imports = {
    {"advapi32.dll", "RegCloseKey"},        {"advapi32.dll", "RegOpenKeyExW"},
    {"advapi32.dll", "RegQueryValueExW"},   {"kernel32.dll", "GetConsoleCP"},
    {"kernel32.dll", "GetConsoleMode"},     {"kernel32.dll", "GetFileType"},
    {"kernel32.dll", "GetLocaleInfoW"},     {"kernel32.dll", "GetStdHandle"},
    {"kernel32.dll", "GetUserDefaultLCID"}, {"kernel32.dll", "IsValidCodePage"},
    {"kernel32.dll", "MultiByteToWideChar"}, {"kernel32.dll", "WideCharToMultiByte"},
    {"msvcrt.dll", "__wgetmainargs"},       {"msvcrt.dll", "_fileno"},
    {"msvcrt.dll", "_iob"},                 {"msvcrt.dll", "_setmode"},
    {"msvcrt.dll", "exit"},                 {"msvcrt.dll", "fwrite"},
    {"msvcrt.dll", "setvbuf"},
};

// What the goal of a small download allows.
constexpr std::size_t max_exe_bytes = 8 * 1024;

// What objdump prints of the exe with `options`; a run that fails fails the test.
std::string objdump(const std::vector<std::string>& options)
{
    harness::Launch l;
    l.argv = {objdump_path};
    l.argv.insert(l.argv.end(), options.begin(), options.end());
    l.argv.push_back(exe_path);
    l.env = harness::entries(harness::this_environment());
    l.stdout_kind = harness::Stdout::pipe;
    harness::Outcome outcome = harness::launch(l);
    EXPECT_TRUE(harness::ended_well(outcome)) << objdump_path << ": " << harness::describe_end(outcome);
    return outcome.out;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The value of a "Name<tabs>value" line of the PE header dump, or "" when there is none.
std::string header_field(const std::string& dump, const std::string& name)
{
    for (const std::string& line : lines_of(dump)) {
        std::vector<std::string> words = words_of(line);
        if (words.size() >= 2 && words[0] == name)
            return words[1];
    }
    return "";
}

struct Import {
    std::string dll;  // lower case: Windows compares DLL names without case
    std::string function;
};

// The import tables of the header dump: each "DLL Name:" line, then one tab-indented line per
// function, "<vma> <hint> <name>" ("<none>" for an import by ordinal, which XP may number
// differently: it is refused too).
std::vector<Import> imports_of(const std::string& dump)
{
    std::vector<Import> imports;
    bool in_tables = false;
    std::string dll;
    for (const std::string& line : lines_of(dump)) {
        if (starts_with(line, "The Import Tables")) {
            in_tables = true;
            continue;
        }
        if (!in_tables)
            continue;
        if (!line.empty() && line[0] != ' ' && line[0] != '\t')
            break;
        std::vector<std::string> words = words_of(line);
        if (words.size() == 3 && words[0] == "DLL" && words[1] == "Name:")
            dll = lower(words[2]);
        else if (!dll.empty() && line[0] == '\t' && words.size() >= 2 && words[0] != "vma:")
            imports.push_back({dll, words.size() >= 3 ? words[2] : line});
    }
    return imports;
}

struct Resource {
    unsigned long type = 0, id = 0, rva = 0, size = 0;
};

// The leaves of the resource directory dump. Its depth shows in the blanks after each line's
// offset: type entries at 3, name entries at 5, leaves at 8.
std::vector<Resource> resources_of(const std::string& dump)
{
    std::vector<Resource> resources;
    bool in_directory = false;
    Resource current;
    for (const std::string& line : lines_of(dump)) {
        if (starts_with(line, "The .rsrc Resource Directory section:")) {
            in_directory = true;
            continue;
        }
        if (!in_directory)
            continue;
        std::size_t offset_end = line.find(' ');
        if (line.empty() || offset_end == std::string::npos)
            break;
        std::size_t text = line.find_first_not_of(' ', offset_end);
        if (text == std::string::npos)
            break;
        std::size_t depth = text - offset_end;
        const char* entry = line.c_str() + text;
        unsigned long id, rva, size;
        if (std::sscanf(entry, "Entry: ID: %lx", &id) == 1) {
            if (depth == 3)
                current.type = id;
            else if (depth == 5)
                current.id = id;
        } else if (std::sscanf(entry, "Leaf: Addr: %lx, Size: %lx", &rva, &size) == 2) {
            current.rva = rva;
            current.size = size;
            resources.push_back(current);
        }
    }
    return resources;
}

// The bytes of a section from its hex dump: " <address> <four groups of 8 hex digits>  <text>".
std::map<unsigned long, unsigned char> section_bytes(const std::string& dump)
{
    std::map<unsigned long, unsigned char> bytes;
    for (const std::string& line : lines_of(dump)) {
        unsigned long address;
        int hex_start = 0;
        if (line.empty() || line[0] != ' ' ||
            std::sscanf(line.c_str(), " %lx %n", &address, &hex_start) != 1 || hex_start == 0)
            continue;
        std::string hex = line.substr(static_cast<std::size_t>(hex_start), 4 * 9 - 1);
        std::string digits;
        for (char c : hex)
            if (c != ' ')
                digits += c;
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes[address++] =
                static_cast<unsigned char>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16));
    }
    return bytes;
}

std::string file_contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t little_endian_32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

constexpr std::uint32_t no_pe_header = 0xffffffff;

// The COFF header's TimeDateStamp: 8 bytes into the header that "PE\0\0" starts, whose offset
// stands at 0x3c.
std::uint32_t time_date_stamp(const std::string& exe)
{
    if (exe.size() < 0x40)
        return no_pe_header;
    std::size_t pe_header = little_endian_32(exe, 0x3c);
    if (pe_header > exe.size() - 12 || exe.compare(pe_header, 4, std::string("PE\0\0", 4)) != 0)
        return no_pe_header;
    return little_endian_32(exe, pe_header + 8);
}

class WindowsExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        header = objdump({"-p"});
        ASSERT_NE(header.find("file format pei-i386"), std::string::npos)
            << "objdump cannot read " << exe_path << ":\n" << header;
    }

    std::string header;
};

TEST_F(WindowsExe, IsA32BitConsoleProgram)
{
    EXPECT_EQ(header_field(header, "Magic"), "010b") << "not PE32";
    EXPECT_EQ(header_field(header, "Subsystem"), "00000003") << "not the console subsystem";
}

// Windows XP refuses an exe whose subsystem version is above its own, 5.01.
TEST_F(WindowsExe, TargetsWindowsXp)
{
    EXPECT_EQ(header_field(header, "MajorSubsystemVersion"), "5");
    EXPECT_EQ(header_field(header, "MinorSubsystemVersion"), "1");
    EXPECT_EQ(header_field(header, "MajorOSystemVersion"), "5");
    EXPECT_EQ(header_field(header, "MinorOSystemVersion"), "1");
}

// The import table is also what virus scanners' heuristics weigh in an unsigned exe: a name
// too many is a fault as much as one that XP lacks.
TEST_F(WindowsExe, ImportsExactlyWhatTheToolCalls)
{
    std::vector<Import> imports = imports_of(header);
    ASSERT_FALSE(imports.empty()) << "no import tables found in:\n" << header;
    std::set<std::pair<std::string, std::string>> found;
    for (const Import& import : imports)
        found.emplace(import.dll, import.function);
    std::string unexpected, missing;
    for (const auto& import : found)
        if (expected_imports.count(import) == 0)
            unexpected += "  " + import.first + " " + import.second + "\n";
    for (const auto& import : expected_imports)
        if (found.count(import) == 0)
            missing += "  " + import.first + " " + import.second + "\n";
    EXPECT_EQ(unexpected, "") << "imports beyond the tool's own calls";
    EXPECT_EQ(missing, "") << "expected imports not found (drop them from the list if the code "
                              "no longer calls them)";
}

TEST_F(WindowsExe, IsAtMost8KiB)
{
    EXPECT_LE(file_contents(exe_path).size(), max_exe_bytes);
}

// Address space layout randomisation needs the relocations kept, not only the flag; and data
// pages that cannot run code.
TEST_F(WindowsExe, IsRelocatableWithNonExecutableData)
{
    EXPECT_NE(header.find("\tDYNAMIC_BASE"), std::string::npos) << "no DYNAMIC_BASE";
    EXPECT_NE(header.find("\tNX_COMPAT"), std::string::npos) << "no NX_COMPAT";
    EXPECT_NE(objdump({"-h"}).find(" .reloc "), std::string::npos) << "no .reloc section";
}

// No start-up code runs static constructors or destructors: a global object that needs one would
// silently stay unconstructed. The linker lays out both lists in .text, each -1, its entries and
// a closing 0; empty, they are these 16 bytes in a row.
TEST_F(WindowsExe, HasNoStaticConstructorsOrDestructors)
{
    const std::string empty_lists("\xff\xff\xff\xff\0\0\0\0\xff\xff\xff\xff\0\0\0\0", 16);
    EXPECT_NE(file_contents(exe_path).find(empty_lists), std::string::npos)
        << "the constructor or destructor list has entries";
}

// A time stamp would make every build's bytes (and the checksum over them) differ.
TEST_F(WindowsExe, CarriesNoTimeStamp)
{
    EXPECT_EQ(time_date_stamp(file_contents(exe_path)), 0u);
}

// The manifest, byte for byte as platform/start-win32.manifest holds it, and asking for the
// caller's rights: Wine does not read the part that Windows XP is particular about
// (platform/start-win32.rc says why it has this form), so nothing else would notice a change.
TEST_F(WindowsExe, EmbedsTheAsInvokerManifestAsResource24Id1)
{
    const Resource* manifest = nullptr;
    std::vector<Resource> resources = resources_of(header);
    for (const Resource& resource : resources)
        if (resource.type == 24 && resource.id == 1)
            manifest = &resource;
    ASSERT_NE(manifest, nullptr) << "no RT_MANIFEST resource with id 1";

    unsigned long image_base = std::strtoul(header_field(header, "ImageBase").c_str(), nullptr, 16);
    std::map<unsigned long, unsigned char> rsrc = section_bytes(objdump({"-s", "-j", ".rsrc"}));
    std::string text;
    for (unsigned long i = 0; i < manifest->size; ++i) {
        auto byte = rsrc.find(image_base + manifest->rva + i);
        ASSERT_NE(byte, rsrc.end()) << "manifest outside .rsrc";
        text += static_cast<char>(byte->second);
    }
    std::string source = file_contents(ENVPEEK_MANIFEST);
    ASSERT_FALSE(source.empty()) << ENVPEEK_MANIFEST;
    EXPECT_EQ(text, source);
    const std::string as_invoker = R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)";
    EXPECT_NE(text.find(as_invoker), std::string::npos);
}

TEST_F(WindowsExe, IsStripped)
{
    std::string flags = objdump({"-f"});
    EXPECT_EQ(flags.find("HAS_SYMS"), std::string::npos) << flags;
    EXPECT_EQ(flags.find("HAS_DEBUG"), std::string::npos) << flags;
    EXPECT_EQ(objdump({"-h"}).find(".debug"), std::string::npos);
}

// The build has neither exceptions nor RTTI; any of these means a piece of the C++ runtime
// came in after all, with the size and the DLLs it may need.
TEST_F(WindowsExe, CarriesNoCxxExceptionOrRttiMachinery)
{
    EXPECT_EQ(objdump({"-h"}).find(".gcc_except_table"), std::string::npos);
    std::string contents = file_contents(exe_path);
    ASSERT_FALSE(contents.empty());
    for (const char* marker : {"__gxx_personality", "_Unwind_Resume", "__cxa_", "__cxxabiv1",
                               "St9type_info", "St9exception"})
        EXPECT_EQ(contents.find(marker), std::string::npos) << marker;
}

}  // namespace
