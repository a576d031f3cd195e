// What decides whether Windows, from XP on, runs envpeek.exe as intended, read from the exe
// itself with the cross toolchain's objdump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string exe_path = ENVPEEK_WINDOWS_EXE;
const std::string objdump_path = ENVPEEK_OBJDUMP;

// Functions that the Windows XP versions of these DLLs export, and so all that the exe may
// import. A name joins only once its presence in XP's DLL is checked.
const std::map<std::string, std::set<std::string>> xp_exports = {
    {"advapi32.dll", {"RegCloseKey", "RegOpenKeyExW", "RegQueryValueExW"}},
    {"kernel32.dll",
     {"DeleteCriticalSection", "EnterCriticalSection", "FreeLibrary", "GetConsoleCP",
      "GetConsoleMode", "GetFileType", "GetLastError", "GetLocaleInfoW", "GetModuleHandleA",
      "GetProcAddress", "GetStartupInfoW", "GetStdHandle", "GetUserDefaultLCID",
      "InitializeCriticalSection", "IsValidCodePage", "LeaveCriticalSection", "LoadLibraryA",
      "MultiByteToWideChar", "SetUnhandledExceptionFilter", "Sleep", "TlsGetValue",
      "VirtualProtect", "VirtualQuery", "WideCharToMultiByte"}},
    {"msvcrt.dll",
     {"__p__commode", "__p__fmode", "__p__wcmdln", "__set_app_type", "__setusermatherr",
      "__wgetmainargs", "__winitenv", "_amsg_exit", "_cexit", "_fileno", "_initterm", "_iob",
      "_onexit", "_setmode", "abort", "calloc", "exit", "fprintf", "free", "fwrite", "malloc",
      "memcpy", "setvbuf", "signal", "strlen", "strncmp", "vfprintf"}},
};

std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    pclose(pipe);
    return output;
}

std::string objdump(const char* options)
{
    return run(objdump_path + " " + options + " '" + exe_path + "'");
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

class WindowsExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (exe_path.empty())
            GTEST_SKIP() << ENVPEEK_WINDOWS_SKIP_REASON;
        header = objdump("-p");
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

TEST_F(WindowsExe, ImportsOnlyWhatWindowsXpsSystemDllsExport)
{
    std::vector<Import> imports = imports_of(header);
    ASSERT_FALSE(imports.empty()) << "no import tables found in:\n" << header;
    std::string refused;
    for (const Import& import : imports) {
        auto dll = xp_exports.find(import.dll);
        if (dll == xp_exports.end() || dll->second.count(import.function) == 0)
            refused += "  " + import.dll + " " + import.function + "\n";
    }
    EXPECT_EQ(refused, "") << "imports outside the list of what XP exports";
}

TEST_F(WindowsExe, EmbedsTheAsInvokerManifestAsResource24Id1)
{
    const Resource* manifest = nullptr;
    std::vector<Resource> resources = resources_of(header);
    for (const Resource& resource : resources)
        if (resource.type == 24 && resource.id == 1)
            manifest = &resource;
    ASSERT_NE(manifest, nullptr) << "no RT_MANIFEST resource with id 1";

    unsigned long image_base = std::strtoul(header_field(header, "ImageBase").c_str(), nullptr, 16);
    std::map<unsigned long, unsigned char> rsrc = section_bytes(objdump("-s -j .rsrc"));
    std::string text;
    for (unsigned long i = 0; i < manifest->size; ++i) {
        auto byte = rsrc.find(image_base + manifest->rva + i);
        ASSERT_NE(byte, rsrc.end()) << "manifest outside .rsrc";
        text += static_cast<char>(byte->second);
    }
    for (const char* part :
         {"<requestedExecutionLevel", "level=\"asInvoker\"", "uiAccess=\"false\""})
        EXPECT_NE(text.find(part), std::string::npos) << part << " missing from:\n" << text;
}

TEST_F(WindowsExe, IsStripped)
{
    std::string flags = objdump("-f");
    EXPECT_EQ(flags.find("HAS_SYMS"), std::string::npos) << flags;
    EXPECT_EQ(flags.find("HAS_DEBUG"), std::string::npos) << flags;
    EXPECT_EQ(objdump("-h").find(".debug"), std::string::npos);
}

// The build has neither exceptions nor RTTI; any of these means a piece of the C++ runtime
// came in after all, with the size and the DLLs it may need.
TEST_F(WindowsExe, CarriesNoCxxExceptionOrRttiMachinery)
{
    EXPECT_EQ(objdump("-h").find(".gcc_except_table"), std::string::npos);
    std::string contents = file_contents(exe_path);
    ASSERT_FALSE(contents.empty());
    for (const char* marker : {"__gxx_personality", "_Unwind_Resume", "__cxa_", "__cxxabiv1",
                               "St9type_info", "St9exception"})
        EXPECT_EQ(contents.find(marker), std::string::npos) << marker;
}

}  // namespace
