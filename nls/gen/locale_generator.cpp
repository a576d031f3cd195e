// Writes nls/locale_table_wine<N>.cpp from the locale database of Wine N, its locale.nls: for
// every locale name that Wine knows, its ANSI and OEM code pages and whether it is a custom locale
// (one without a default LCID of its own). The native build then picks the user's locale, and
// the code page of the console, from the same data as the user's Wine does.
//
//   locale_generator N LOCALE_NLS OUTPUT          writes OUTPUT, the table of Wine N
//   locale_generator --check N LOCALE_NLS OUTPUT  fails when OUTPUT is not what it would write;
//                                                 ends as a skip when LOCALE_NLS is not there or
//                                                 the Wine installed here is not version N
//
// The file, as Wine 8 reads it (all numbers little-endian): a header of 32-bit offsets, the one
// at 0x10 leading to the locale table. That table starts with "NSDS" at 0x0c; at 0x1e the number
// of LCIDs, 0x20 the number of locale records, 0x22 the size of one record, 0x24 the offset of
// the records, 0x28 the number of names, 0x30 the offset of the name index, 0x40 the offset of
// the strings (offsets from the table's start). A name index entry is a 16-bit string offset,
// a 16-bit record number and the 32-bit LCID; a string is its length in UTF-16 units, then the
// units. In a record, the default LCID of the language is the 16-bit word at 0x6c (0x1000 for a
// custom locale: Wine then takes en-US as the system locale), the ANSI code page the one at
// 0x6e, where UTF-8 means that there is none (GetLocaleInfo reports 0 for it), and the OEM code
// page the one at 0x70, which Wine's console takes as it stands, UTF-8 included.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nls/code_page_number.h"
#include "nls/locale_table.h"
#include "platform/wine-posix.h"
#include "tests/harness/skip.h"

namespace {

struct Locale {
    std::string name;  // folded
    unsigned code_page;
    unsigned oem_code_page;
    bool custom;
};

class NlsFile {
public:
    explicit NlsFile(std::string bytes) : bytes_(std::move(bytes)) {}

    bool has(std::size_t offset, std::size_t length) const
    {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    unsigned word(std::size_t offset) const
    {
        return byte(offset) | byte(offset + 1) << 8;
    }
    std::uint32_t dword(std::size_t offset) const
    {
        return word(offset) | static_cast<std::uint32_t>(word(offset + 2)) << 16;
    }
    bool has_magic(std::size_t offset, const char* magic) const
    {
        return has(offset, 4) && bytes_.compare(offset, 4, magic) == 0;
    }

private:
    unsigned byte(std::size_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
    std::string bytes_;
};

constexpr unsigned custom_lcid = 0x1000;

// Reads the ASCII string at `offset` (in UTF-16 units from `strings`), folded. Names are ASCII.
bool read_name(const NlsFile& file, std::size_t strings, unsigned offset, std::string& name)
{
    std::size_t at = strings + 2 * static_cast<std::size_t>(offset);
    if (!file.has(at, 2) || !file.has(at + 2, 2 * static_cast<std::size_t>(file.word(at))))
        return false;
    name.clear();
    for (unsigned i = 0, length = file.word(at); i < length; ++i) {
        unsigned unit = file.word(at + 2 + 2 * i);
        if (unit == 0 || unit > 0x7e)
            return false;
        name += nls::folded_name_char(static_cast<char>(unit));
    }
    return true;
}

bool read_locales(const NlsFile& file, std::vector<Locale>& locales, std::string& error)
{
    if (!file.has(0x10, 4)) {
        error = "too short for a locale database";
        return false;
    }
    std::size_t table = file.dword(0x10);
    if (!file.has(table, 0x44) || !file.has_magic(table + 0x0c, "NSDS")) {
        error = "no locale table (NSDS) where the header says";
        return false;
    }
    unsigned record_count = file.word(table + 0x20);
    unsigned record_size = file.word(table + 0x22);
    std::size_t records = table + file.dword(table + 0x24);
    std::uint32_t name_count = file.dword(table + 0x28);
    std::size_t index = table + file.dword(table + 0x30);
    std::size_t strings = table + file.dword(table + 0x40);
    if (record_size < 0x72 || !file.has(records, std::size_t{record_count} * record_size) ||
        !file.has(index, std::size_t{name_count} * 8)) {
        error = "locale records or name index out of the file";
        return false;
    }
    for (std::uint32_t i = 0; i < name_count; ++i) {
        std::size_t entry = index + 8 * std::size_t{i};
        unsigned record_number = file.word(entry + 2);
        Locale locale;
        if (!read_name(file, strings, file.word(entry), locale.name) || record_number >= record_count) {
            error = "name index entry " + std::to_string(i) + " is broken";
            return false;
        }
        std::size_t record = records + std::size_t{record_number} * record_size;
        locale.custom = file.word(record + 0x6c) == custom_lcid;
        unsigned code_page = file.word(record + 0x6e);
        locale.code_page = code_page == nls::utf8_code_page ? 0 : code_page;
        locale.oem_code_page = file.word(record + 0x70);
        locales.push_back(locale);
    }
    // The invariant locale's name is empty; no Unix name can lead to it.
    locales.erase(std::remove_if(locales.begin(), locales.end(),
                                 [](const Locale& l) { return l.name.empty(); }),
                  locales.end());
    std::sort(locales.begin(), locales.end(),
              [](const Locale& a, const Locale& b) { return a.name < b.name; });
    auto twin = std::adjacent_find(locales.begin(), locales.end(),
                                   [](const Locale& a, const Locale& b) { return a.name == b.name; });
    if (twin != locales.end()) {
        error = "two names are one when folded: " + twin->name;
        return false;
    }
    return true;
}

std::string table_source(const std::vector<Locale>& locales, unsigned wine)
{
    std::ostringstream out;
    out << "// Generated by nls/gen/locale_generator.cpp from Wine " << wine
        << "'s locale.nls: do not edit. To rewrite it, with\n"
           "// that Wine installed:\n"
           "//   cmake --build --preset native --target locale_table_wine" << wine << "\n"
           "#include \"nls/locale_table.h\"\n"
           "\n"
           "namespace nls {\n"
           "namespace {\n"
           "\n"
           "// Every name, in lower case with \"-\" for \"_\", in byte order, each ended by a NUL.\n"
           "const char names[] =\n";
    for (const Locale& l : locales)
        out << "    \"" << l.name << "\\0\"\n";
    out << "    ;\n"
           "\n"
           "// In the same order: where its name starts, its ANSI code page (0: none), its OEM code\n"
           "// page, whether it is custom.\n"
           "const LocaleEntry entries[] = {\n";
    std::size_t offset = 0;
    for (const Locale& l : locales) {
        out << "    {" << offset << ", " << l.code_page << ", " << l.oem_code_page << ", "
            << (l.custom ? "true" : "false") << "},\n";
        offset += l.name.size() + 1;
    }
    out << "};\n"
           "\n"
           "}  // namespace\n"
           "\n"
           "const LocaleTable wine" << wine << "_locales = {names, entries, " << locales.size() << "};\n"
           "\n"
           "}  // namespace nls\n";
    return out.str();
}

bool read_file(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The major version of the Wine installed here, 0 where none is found.
unsigned installed_wine()
{
    unsigned major;
    return platform::installed_wine_version(&major) == platform::WineFound::found ? major : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool check = argc == 5 && std::strcmp(argv[1], "--check") == 0;
    char* end = nullptr;
    unsigned long wine = argc >= 4 ? std::strtoul(argv[argc - 3], &end, 10) : 0;
    if ((argc != 4 && !check) || wine == 0 || *end != '\0') {
        std::fprintf(stderr, "usage: locale_generator [--check] WINE_MAJOR_VERSION LOCALE_NLS OUTPUT\n");
        return 2;
    }
    if (check && installed_wine() != wine) {
        std::printf("the Wine installed here is not Wine %lu: its locale.nls cannot check this table\n", wine);
        return harness::skip_status;
    }
    std::string nls_path = argv[argc - 2];
    std::string output = argv[argc - 1];
    std::string bytes;
    if (!read_file(nls_path, bytes)) {
        std::printf("%s: cannot be read (Debian: apt-get install libwine:i386)\n", nls_path.c_str());
        return check ? harness::skip_status : 1;
    }
    std::vector<Locale> locales;
    std::string error;
    if (!read_locales(NlsFile(bytes), locales, error)) {
        std::fprintf(stderr, "%s: %s\n", nls_path.c_str(), error.c_str());
        return 1;
    }
    std::string source = table_source(locales, static_cast<unsigned>(wine));
    if (check) {
        std::string committed;
        if (!read_file(output, committed) || committed != source) {
            std::fprintf(stderr, "%s is not what %s gives: rebuild the target locale_table_wine%lu\n",
                         output.c_str(), nls_path.c_str(), wine);
            return 1;
        }
        std::printf("%s matches %s (%zu names)\n", output.c_str(), nls_path.c_str(), locales.size());
        return 0;
    }
    std::ofstream out(output, std::ios::binary);
    out << source;
    return out.good() ? 0 : 1;
}
