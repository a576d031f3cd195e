// Writes code_page_data.cpp from Wine's code page files (c_<code page>.nls, Windows' own code
// page file format):
//   codepage_generator <nls folder> <output file>
//   codepage_generator --check <nls folder> <committed file>
// The second form fails when the committed file is not exactly what the first would write, and
// ends as a skip (tests/harness/skip.h) when the folder holds no code page files.
//
// The code pages are those that the tool can meet: the ANSI code pages that the locale tables
// give, which text is converted into and re-encoded from, and its OEM code pages, which text is
// re-encoded into and Wine's console reads, so both directions; and the character sets of
// terminals (nls/codesets.h), which the console only writes in.
//
// The file, in little-endian 16-bit words: a header (its own length in words, the code page,
// its longest character, the default character, the Unicode default character, two defaults
// for transliteration, twelve bytes of lead-byte ranges); the offset of the wide-char table;
// the 256 single-byte entries; a glyph table flag and, if set, 256 glyphs; the count of
// double-byte tables and, if not 0, 256 offsets (by lead byte, counted from the first of them)
// followed by the tables of 256 entries; then the 65,536 entries of the wide-char table, bytes
// for a single-byte code page, words (lead byte high) for a double-byte one. Wine reads it so.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "nls/code_page_layout.h"
#include "nls/codesets.h"
#include "nls/locale_table.h"
#include "tests/harness/skip.h"

namespace {

using nls::tables::block_size;
using Block = std::vector<std::uint16_t>;

constexpr std::size_t unit_count = 0x10000;

struct CodePageFile {
    std::uint16_t number = 0;
    std::uint16_t default_char = 0;
    std::uint16_t unicode_default_char = 0;
    // Decoding, keyed as in code_page_layout.h; empty blocks where no character starts.
    std::vector<Block> decoding;
    std::vector<std::uint16_t> encoding;

    // The unit that the bytes of a character decode to.
    std::uint16_t unit_of(std::uint16_t bytes) const
    {
        const Block& block = decoding[bytes >> 8];
        return block.empty() ? unicode_default_char : block[bytes & 0xFF];
    }
};

bool read_words(const std::string& path, std::vector<std::uint16_t>* words, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in || in.rdbuf()->sgetc() != EOF || bytes.size() % 2 != 0) {
        *error = path + ": cannot be read, or is not 16-bit words";
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        words->push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return true;
}

// Reads the file as Wine does, and refuses one whose parts do not fit together.
bool parse(const std::vector<std::uint16_t>& words, std::uint16_t expected, CodePageFile* file,
           std::string* error)
{
    auto fail = [&](const char* what) {
        *error = "code page " + std::to_string(expected) + ": " + what;
        return false;
    };
    if (words.size() < 13 || words[0] < 13 || words[0] >= words.size())
        return fail("no header");
    file->number = words[1];
    file->default_char = words[3];
    file->unicode_default_char = words[4];
    if (file->number != expected)
        return fail("the file names another code page");
    const std::uint16_t max_char_bytes = words[2];
    if (max_char_bytes != 1 && max_char_bytes != 2)
        return fail("characters of neither one nor two bytes");
    const bool double_byte = max_char_bytes == 2;

    std::size_t at = words[0];
    const std::size_t wide_char_table = at + words[at] + 1;
    ++at;
    if (at + 256 + 2 > words.size())
        return fail("the single-byte table is cut");
    Block single(words.begin() + at, words.begin() + at + 256);
    at += 256;
    if (words[at++] != 0)
        at += 256;  // glyphs: only MB_USEGLYPHCHARS asks for them
    if (at >= words.size())
        return fail("the glyph table is cut");
    const std::uint16_t double_byte_tables = words[at];
    if ((double_byte_tables != 0) != double_byte)
        return fail("double-byte tables do not match the longest character");
    file->decoding.assign(256, Block());
    file->decoding[0] = single;
    if (double_byte) {
        const std::size_t offsets = at + 1;
        if (offsets + 256 > words.size())
            return fail("the lead-byte offsets are cut");
        for (std::size_t lead = 1; lead < 256; ++lead) {
            const std::size_t offset = words[offsets + lead];
            if (offset == 0)
                continue;
            if (offsets + offset + 256 > wide_char_table)
                return fail("a double-byte table lies outside its part");
            file->decoding[lead].assign(words.begin() + offsets + offset,
                                        words.begin() + offsets + offset + 256);
        }
    }

    const std::size_t entries = double_byte ? unit_count : unit_count / 2;
    if (wide_char_table + entries != words.size())
        return fail("the wide-char table does not end the file");
    for (std::size_t unit = 0; unit < unit_count; ++unit) {
        std::uint16_t word = words[wide_char_table + (double_byte ? unit : unit / 2)];
        file->encoding.push_back(double_byte ? word : (unit % 2 ? word >> 8 : word & 0xFF));
    }
    return true;
}

// The shared blocks and each code page's block numbers, as the output declares them.
class Tables {
public:
    void add(const CodePageFile& file, bool decoded)
    {
        nls::CodePageTable code_page{};
        code_page.number = file.number;
        code_page.default_char = file.default_char;
        code_page.unicode_default_char = file.unicode_default_char;
        code_page.default_char_unit = file.unit_of(file.default_char);
        code_page.encoding_index = static_cast<std::uint32_t>(block_numbers_.size());
        for (std::size_t high = 0; high < 256; ++high)
            block_numbers_.push_back(number_of(Block(file.encoding.begin() + high * block_size,
                                                     file.encoding.begin() + (high + 1) * block_size)));
        code_page.decoding_index = nls::tables::no_decoding;
        if (decoded) {
            code_page.decoding_index = static_cast<std::uint32_t>(block_numbers_.size());
            for (const Block& block : file.decoding)
                block_numbers_.push_back(block.empty() ? nls::tables::no_block : number_of(block));
        }
        code_pages_.push_back(code_page);
    }

    std::string source() const
    {
        std::ostringstream out;
        out << "// Generated by nls/gen/codepage_generator.cpp from Wine's c_<code page>.nls files; do not edit.\n"
               "// "
            << blocks_.size() << " blocks of " << block_size << " entries ("
            << blocks_.size() * block_size * 2 << " bytes), " << block_numbers_.size()
            << " block numbers (" << block_numbers_.size() * 2 << " bytes).\n"
               "#include \"nls/code_page_layout.h\"\n\n"
               "namespace nls::tables {\n\n"
               "const CodePageTable code_pages[] = {\n";
        for (const nls::CodePageTable& c : code_pages_)
            out << "    {" << c.number << ", " << hex(c.default_char) << ", " << hex(c.unicode_default_char)
                << ", " << hex(c.default_char_unit) << ", " << c.encoding_index << ", "
                << (c.decoding_index == nls::tables::no_decoding ? "no_decoding"
                                                                 : std::to_string(c.decoding_index))
                << "},\n";
        out << "};\n\nconst std::size_t code_page_count = " << code_pages_.size() << ";\n\n"
            << "const std::uint16_t block_numbers[] = {\n";
        write_numbers(out, block_numbers_);
        out << "};\n\nconst std::uint16_t blocks[][block_size] = {\n";
        for (const Block& block : blocks_) {
            out << "{\n";
            write_numbers(out, block);
            out << "},\n";
        }
        out << "};\n\n}  // namespace nls::tables\n";
        return out.str();
    }

private:
    std::uint16_t number_of(const Block& block)
    {
        auto [entry, added] = numbers_.emplace(block, static_cast<std::uint16_t>(blocks_.size()));
        if (added)
            blocks_.push_back(block);
        return entry->second;
    }

    static std::string hex(unsigned value)
    {
        char text[8];
        std::snprintf(text, sizeof text, "0x%X", value);
        return text;
    }

    static void write_numbers(std::ostringstream& out, const std::vector<std::uint16_t>& numbers)
    {
        for (std::size_t i = 0; i < numbers.size(); ++i)
            out << hex(numbers[i]) << (i % 16 == 15 || i + 1 == numbers.size() ? ",\n" : ",");
    }

    std::vector<nls::CodePageTable> code_pages_;
    std::vector<std::uint16_t> block_numbers_;
    std::vector<Block> blocks_;
    std::map<Block, std::uint16_t> numbers_;
};

// The code pages that the tool can meet, each with whether it is decoded.
std::map<nls::CodePage, bool> code_pages_met()
{
    std::map<nls::CodePage, bool> decoded;
    for (const nls::LocaleTable* table : nls::locale_tables) {
        for (std::size_t i = 0; i < table->count; ++i) {
            for (nls::CodePage number : {nls::CodePage{table->entries[i].code_page},
                                         nls::CodePage{table->entries[i].oem_code_page}}) {
                if (number != 0 && number != nls::utf8_code_page)
                    decoded[number] = true;
            }
        }
    }
    for (std::size_t i = 0; i < nls::codeset_count; ++i) {
        if (nls::codesets[i].code_page != nls::utf8_code_page)
            decoded.emplace(nls::codesets[i].code_page, false);
    }
    return decoded;
}

bool read_code_page(const std::string& folder, nls::CodePage number, bool decoded, Tables* tables,
                    std::string* error)
{
    std::vector<std::uint16_t> words;
    CodePageFile file;
    if (number > 0xFFFF) {
        *error = "not a code page number: " + std::to_string(number);
        return false;
    }
    // Wine's file names give the number at least three digits (c_037.nls).
    char name[32];
    std::snprintf(name, sizeof name, "/c_%03u.nls", static_cast<unsigned>(number));
    if (!read_words(folder + name, &words, error) ||
        !parse(words, static_cast<std::uint16_t>(number), &file, error))
        return false;
    tables->add(file, decoded);
    return true;
}

bool is_folder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line where two texts part, counted from 1.
std::size_t first_different_line(const std::string& a, const std::string& b)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        line += a[i] == '\n';
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (argc != 3 && !check) {
        std::fprintf(stderr, "usage: %s [--check] <nls folder> <output file>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 2];
    const std::string output = argv[argc - 1];
    if (check && !is_folder(folder)) {
        return harness::skip_because("no Wine code page files in " + folder +
                                     " (Debian: apt-get install wine32)");
    }
    Tables tables;
    std::string error;
    for (auto [number, decoded] : code_pages_met()) {
        if (!read_code_page(folder, number, decoded, &tables, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    const std::string source = tables.source();
    if (check) {
        const std::string committed = read_text(output);
        if (committed == source)
            return 0;
        std::fprintf(stderr, "%s differs from what %s gives, from line %zu: regenerate it (the build's target code_page_data)\n",
                     output.c_str(), folder.c_str(), first_different_line(committed, source));
        return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
