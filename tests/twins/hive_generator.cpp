#include "tests/twins/hive_generator.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/harness/tool_text.h"
#include "tests/harness/wine_leg.h"

namespace twins {

namespace {

// The engine's output is fixed by the standard, and every draw below takes it as it is (no
// distribution, whose results the standard leaves to the library), so a seed makes the same
// hives everywhere.
using Random = std::mt19937_64;
using Lines = std::vector<std::string>;

using harness::hive_header;
using harness::repeated;
// The current user's key as a link's target names it: Wine's user is always this one.
constexpr char user_key[] = R"(\Registry\User\S-1-5-21-0-0-0-1000)";

std::size_t pick(Random& random, std::size_t n) { return static_cast<std::size_t>(random() % n); }
bool chance(Random& random, int percent) { return pick(random, 100) < static_cast<std::size_t>(percent); }

template <std::size_t N>
const char* one_of(Random& random, const char* const (&choices)[N])
{
    return choices[pick(random, N)];
}

Lines split_lines(const std::string& text)
{
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Names and data

// What a quoted string holds: printable ASCII, escapes (some unknown or cut short), and UTF-8,
// valid (up to a pair of surrogates' worth) and not (a stray byte, a sequence cut short, an
// overlong form, a lone surrogate).
std::string quoted_text(Random& random, std::size_t length)
{
    static const char plain[] = "ABCXYZabcxyz0123456789 _.:-%,;$()";
    static const char* const others[] = {
        R"(\\)", R"(\")", R"(\x41)", R"(\101)", R"(\n)", R"(\t)", R"(\x3042)", R"(\0)", R"(\q)", R"(\x)",
        "\xc3\xa9", "\xe3\x81\x82", "\xf0\x9f\x98\x80", "\xff", "\xc3", "\xe0\x80\xaf", "\xed\xa0\x80",
    };
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        if (chance(random, 12))
            out += one_of(random, others);
        else
            out += plain[pick(random, sizeof plain - 1)];
    }
    return out;
}

// UTF-16LE units of letters, now and then one that code page 932 writes in two bytes (あ) or
// lacks (€), and a NUL unit at the end where asked.
std::string utf16_bytes(Random& random, std::size_t units, bool terminated)
{
    std::string bytes;
    for (std::size_t i = 0; i < units; ++i) {
        if (chance(random, 10)) {
            bytes += chance(random, 50) ? std::string("\x42\x30", 2) : std::string("\xac\x20", 2);
            continue;
        }
        bytes += static_cast<char>('A' + pick(random, 26));
        bytes += '\0';
    }
    if (terminated)
        bytes += std::string(2, '\0');
    return bytes;
}

// The bytes as a hex list, going on to the next line now and then as Wine writes long ones, and
// now and then spaced as a hand may write it.
std::string hex_list(Random& random, const std::string& bytes)
{
    static const char* const spaced[] = {", ", " ,", ",\t", " ", ",  \\\n"};
    std::string out;
    char item[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", static_cast<unsigned char>(bytes[i]));
        out += item;
        if (i + 1 < bytes.size())
            out += chance(random, 8) ? ",\\\n  " : chance(random, 5) ? one_of(random, spaced) : ",";
    }
    return out;
}

// TEMP as a value line may name it, or a name that is not TEMP though it looks so. Wine drops
// an invalid UTF-8 byte from a name, so "TE\xffMP" is TEMP.
std::string temp_name(Random& random)
{
    static const char* const names[] = {
        R"("TEMP")", R"("TEMP")", R"("TEMP")", R"("TEMP")", R"("temp")", R"("Temp")", R"("TE\x4dP")",
        R"("\x54EMP")", R"("TEM\120")", "\"TE\xffMP\"", "\"T\xc3" "EMP\"", R"("TEMP\0")", R"("TEMP ")",
        "\"T\xc3\x89MP\"", R"("TMP")", "@",
    };
    // A name longer than a value name may be: Wine drops the line before it reads the data.
    if (chance(random, 2))
        return "\"" + std::string(16383 + pick(random, 2), 'T') + "\"";
    return one_of(random, names);
}

// Data that Wine's loader takes, in each form; a few of them only where strtoul is 64 bits wide,
// as the 64-bit wineserver's is (a type or a number of more than 8 hex digits).
std::string good_data(Random& random)
{
    static const char* const hex_types[] = {"0", "3", "7", "b", "12345", "100000002", "0x2", " 2", "+1", "", "-1"};
    static const char* const odd_items[] = {"100000041", "0000000041", "000041"};
    switch (pick(random, 13)) {
    case 0:
    case 1:
        return "\"" + quoted_text(random, 1 + pick(random, 40)) + "\"";
    case 2:
        return "str:\"" + quoted_text(random, pick(random, 20)) + "\"";
    case 3:
        return R"(str(2):"%USERPROFILE%\\)" + quoted_text(random, pick(random, 20)) + "\"";
    case 4:
        return R"(str(7):"a\0b\0")";
    case 5: {
        char number[16];
        std::snprintf(number, sizeof number, "%08x", static_cast<unsigned>(random()));
        return std::string("dword:") + number;
    }
    case 6:
        return "hex:" + hex_list(random, utf16_bytes(random, pick(random, 6), false));
    case 7:
        return "hex(1):" + hex_list(random, utf16_bytes(random, pick(random, 12), chance(random, 50)));
    case 8:
        return "hex(2):" + hex_list(random, utf16_bytes(random, pick(random, 12), chance(random, 70)));
    case 9:
        // Around the tool's limit of 1024 bytes.
        return "\"" + std::string(510 + pick(random, 4), 'a') + "\"";
    case 10:
        return "hex(" + std::string(one_of(random, hex_types)) + "):" +
               hex_list(random, utf16_bytes(random, pick(random, 4), true));
    case 11:
        return "hex(2):" + std::string(one_of(random, odd_items)) + ",00,00,00";
    default:
        return R"("C:\\users\\me\\)" + quoted_text(random, 6) + "\"";
    }
}

// Data that does not parse after a name that does (Wine then leaves the value empty, of type
// 0), and "dword:" forms, which parse to some number whatever follows the colon.
std::string broken_data(Random& random)
{
    static const char* const forms[] = {
        "hex(2):zz,00", "hex(g):41,00", "hex(2): 41,00", "hex(2):41,-0,00", "hex(2):141,00,00,00",
        "hex(2):fffffffff41,00", "hex:41,,42", "HEX:41", R"(str(1):"a")", "str(2)\"a\"", "", "junk",
        "hex(2):41,00 junk", "dword:xyz", "dword:", "dword:123456789", "dword:100000041", "dword:-1",
        "dword: 1f",
    };
    switch (pick(random, 4)) {
    case 0:
        return "\"unterminated " + quoted_text(random, pick(random, 8));
    case 1:
        return "str(2):\"unterminated";
    default:
        return one_of(random, forms);
    }
}

std::string temp_line(Random& random, bool good)
{
    static const char* const equals[] = {"=", "=", "=", " = ", "\t="};
    return std::string(chance(random, 10) ? "  " : "") + temp_name(random) + one_of(random, equals) +
           (good ? good_data(random) : broken_data(random));
}

std::string any_temp_line(Random& random) { return temp_line(random, chance(random, 65)); }

// ---------------------------------------------------------------------------------------------
// Keys and sections

// A key's path as a section line writes it, mostly one that the tool opens or that a link
// leads to. Escapes and UTF-8 may spell Environment (Wine drops an invalid byte) or a key that
// only looks like it or like Link: Wine's case folding takes neither U+0130 (İ) for 'i' nor
// U+212A (the Kelvin sign) for 'k'.
std::string key_path(Random& random)
{
    static const char* const paths[] = {
        "Environment", "Environment", "Environment", "Environment", "environment", "ENVIRONMENT",
        R"(\\Environment)", R"(Environment\\)", R"(Env\x69ronment)", R"(Environm\145nt)", "Envi\xff" "ronment",
        "Envi\xc3" "ronment", "Env\xc4\xb0ronment", "\xc3\x89nvironment", "Other", "Other", "Other", "Link",
        "Lin\xe2\x84\xaa", R"(Link\\Sub)", R"(Link\\Environment)", R"(Other\\Sub)", R"(Environment\\Sub)",
        R"(Wow6432Node\\Environment)", R"(Environment\\Wow6432Node)",
    };
    // The longest component Wine takes.
    if (chance(random, 3))
        return R"(Other\\)" + std::string(256, 'a');
    return one_of(random, paths);
}

std::string section_line(Random& random, const std::string& path)
{
    return std::string(chance(random, 5) ? " " : "") + "[" + path + "]" + (chance(random, 30) ? " 1797894016" : "");
}

// Section lines that Wine refuses: the values after them belong to no key, and a "#" line after
// them is global again. A long component under a key that did not exist still makes that key.
std::string refused_section_line(Random& random)
{
    static const char* const lines[] = {
        "[Environment", R"([Environment\])", "[Environment\\", "[", "[\"Environment\"",
    };
    switch (pick(random, 5)) {
    case 0:
        return R"([Other\\)" + std::string(257, 'a') + "]";
    case 1:
        // 257 units in twice as many bytes.
        return "[Environment" + repeated("\xc3\xa9", 257) + "]";
    case 2:
        // 129 surrogate pairs: 258 units.
        return R"([Nowhere\\)" + repeated("\xf0\x9f\x98\x80", 129) + "]";
    default:
        return one_of(random, lines);
    }
}

// The text with each backslash escaped, as a section line or a quoted string writes it.
std::string escaped_backslashes(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\\' ? std::string(R"(\\)") : std::string(1, c);
    return out;
}

// Keys of the user's that a link may lead to, as a path below the user's key: the user's key
// itself, keys that other pieces define or not, a chain, a self-link, a trailing backslash.
const char* const targets_below_user[] = {
    R"(\Other)", R"(\Other)", R"(\Environment)", R"(\Link)", R"(\Nowhere)", R"(\Other\Sub)", "",
    R"(\Nowhere\Deeper)", R"(\Other\)", R"(\Wow6432Node\Environment)",
};

// Targets elsewhere: another case, relative, nowhere. None in the other hives, which the native
// build does not read: it refuses such a link with an error of its own (README, "Linux"), as the
// hive tables check.
const char* const targets_elsewhere[] = {
    R"(\REGISTRY\USER\s-1-5-21-0-0-0-1000\OTHER)", R"(Registry\User\S-1-5-21-0-0-0-1000\Other)",
    R"(\Registry\Nowhere)", "",
};

// The line that gives a link its target: mostly UTF-16 in hex(6), now and then with a NUL unit
// after it, an odd byte count, in another type, or as a string.
std::string link_target_line(Random& random, const std::string& path)
{
    std::string name = chance(random, 90) ? R"("SymbolicLinkValue")" : R"("symboliclinkvalue")";
    if (chance(random, 5))
        return name + "=\"" + escaped_backslashes(path) + "\"";
    std::string bytes;
    for (char c : path) {
        bytes += c;
        bytes += '\0';
    }
    if (chance(random, 8))
        bytes += std::string(2, '\0');
    else if (chance(random, 5) && !bytes.empty())
        bytes.pop_back();
    static const char* const types[] = {"hex(6):", "hex(6):", "hex(6):", "hex(6):", "hex(1):", "hex:"};
    return name + "=" + one_of(random, types) + hex_list(random, bytes);
}

// "#link" makes the section's key a link: Wine opens its target instead, and creates each later
// section's key through the links made so far.
std::string link_option(Random& random)
{
    static const char* const options[] = {"#link", "#link", "#link", "#link", "#linkage", "  #link", "#Link"};
    return one_of(random, options);
}

std::string arch_line(Random& random)
{
    static const char* const indents[] = {"", "", "", "  ", "\t"};
    static const char* const words[] = {"win32", "win32", "win64", "win64", "", "WIN32", "win32 ", "win3", "win64x", "win32\r"};
    return std::string(one_of(random, indents)) + "#arch=" + one_of(random, words);
}

// ---------------------------------------------------------------------------------------------
// Pieces, each a few lines that try one rule

// A link: one key of Environment, Other and Link made a link, its option and its target in one
// section or two, with a value of the link's own now and then, and a section of its target,
// with values, before or after it.
std::string link_piece(Random& random)
{
    static const char* const keys[] = {"Environment", "Environment", "Environment", "Other", "Link"};
    std::string key = one_of(random, keys);
    bool below_user = chance(random, 85);
    std::string below = below_user ? one_of(random, targets_below_user) : "";
    std::string path = below_user ? user_key + below : one_of(random, targets_elsewhere);
    std::string option = link_option(random), target = link_target_line(random, path);
    std::string out = section_line(random, key) + "\n";
    bool target_first = chance(random, 25);
    out += (target_first ? target : option) + "\n";
    if (chance(random, 25))
        out += section_line(random, key) + "\n";
    if (chance(random, 90))
        out += (target_first ? option : target) + "\n";
    if (chance(random, 40))
        out += any_temp_line(random) + "\n";
    if (below.size() > 1 && chance(random, 50)) {
        std::string section =
            section_line(random, escaped_backslashes(below.substr(1))) + "\n" + temp_line(random, chance(random, 80)) + "\n";
        out = chance(random, 50) ? section + out : out + section;
    }
    return out;
}

// A section of a key, with values.
std::string section_piece(Random& random)
{
    std::string out = section_line(random, key_path(random)) + "\n";
    for (std::size_t i = pick(random, 3); i > 0; --i)
        out += any_temp_line(random) + "\n";
    return out;
}

// A good definition of TEMP and a bad one after it, the same section or a later one.
std::string good_then_bad_piece(Random& random)
{
    std::string out = "[Environment]\n" + temp_line(random, true) + "\n";
    if (chance(random, 30))
        out += "\"TMP\"=\"between\"\n";
    if (chance(random, 30))
        out += "[Environment]\n";
    out += temp_line(random, false) + "\n";
    if (chance(random, 20))
        out += temp_line(random, true) + "\n";
    return out;
}

// A section line that Wine refuses, then what would have been its values and a global option.
std::string refused_piece(Random& random)
{
    std::string out = refused_section_line(random) + "\n";
    if (chance(random, 50))
        out += any_temp_line(random) + "\n";
    if (chance(random, 40))
        out += arch_line(random) + "\n";
    return out;
}

// A hex list that goes on to a line that looks like something else: Wine reads that line as
// more of the list, whatever it looks like, and leaves the value empty where it is no list.
std::string continued_piece(Random& random)
{
    static const char* const lookalikes[] = {
        "[Other]", "[Environment]", "#arch=win64", "#arch=win32", "#link", R"("TEMP"="swallowed")", "  42,00",
        "  42,00,\\", "", "  zz", ";; comment", R"(@="x")", "  42,00 junk",
    };
    std::string out = chance(random, 60) ? "[Environment]\n" : "";
    out += chance(random, 50) ? R"("X"=hex:00,\)" : R"("TEMP"=hex(2):41,00,\)";
    // A backslash ends the line's items whatever follows it.
    if (chance(random, 20))
        out += " junk";
    out += "\n" + std::string(one_of(random, lookalikes)) + "\n";
    if (chance(random, 70))
        out += any_temp_line(random) + "\n";
    return out;
}

// Raw NUL bytes. Wine reads a line with fgets into a buffer that starts at 4 bytes and grows by
// half, never shrinking, and takes it up to its first NUL: the rest of the chunk that fgets read
// is gone, and what the chunk did not reach is read as a line of its own. So a long line after
// shorter ones, with a NUL early and a value line behind blanks, may define the value or not.
std::string nul_piece(Random& random)
{
    const std::string nul(1, '\0');
    std::string out;
    if (chance(random, 40))
        out += "\"Pad\"=\"" + std::string(pick(random, 400), 'p') + "\"\n";
    switch (pick(random, 5)) {
    case 0:
        out += R"("TEMP"=")" + quoted_text(random, pick(random, 10)) + nul + quoted_text(random, 5) + "\"";
        break;
    case 1:
        out += R"("X"=")" + std::string(pick(random, 300), 'a') + nul + std::string(pick(random, 100), ' ') +
               R"("TEMP"="after a NUL")";
        break;
    case 2:
        out += R"("TEMP"=")" + std::string(pick(random, 300), 'a') + nul + std::string(pick(random, 100), ' ') +
               "[Other]";
        break;
    case 3:
        out += nul + (chance(random, 50) ? "[Environment]" : R"("TEMP"="x")");
        break;
    default:
        out += "[Environment" + nul + "]";
        break;
    }
    return out + "\n";
}

std::string piece(Random& random)
{
    switch (pick(random, 10)) {
    case 0:
    case 1:
        return link_piece(random);
    case 2:
    case 3:
        return section_piece(random);
    case 4:
        return good_then_bad_piece(random);
    case 5:
        return refused_piece(random);
    case 6:
        return arch_line(random) + "\n";
    case 7:
        return continued_piece(random);
    case 8:
        return nul_piece(random);
    default:
        return any_temp_line(random) + "\n";
    }
}

// ---------------------------------------------------------------------------------------------
// The hive

const char* const forms_hive[] = {
    hive_header,
    R"(;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000)",
    "",
    "#arch=win32",
    "",
    R"([Control Panel\\Desktop] 1797894016)",
    "#time=1dd919f0b063a54",
    R"("Wallpaper"="")",
    R"("Bin"=hex:00,ff,10)",
    R"("Multi"=str(7):"a\0b\0")",
    R"("Count"=dword:0000001f)",
    "",
    "[Environment] 1797894016",
    "#time=1dd919f0b063a54",
    R"("TEMP"="C:\\users\\me\\Temp")",
    R"("TMP"="C:\\users\\me\\Temp")",
    "",
    R"([Software\\Wine\\Long] 1797894008)",
    R"("List"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00)",
    R"("Cont"=hex:41,42,\)",
    "  43,44",
    R"(@="default")",
};

// Short lines only, so that Wine's line buffer stays at the header's size until a piece grows it.
const char* const short_hive[] = {hive_header, "[Environment]", R"("TEMP"="C:\\tmp")"};

// The lines to start from, their "#arch=" line naming either architecture or gone, so that each
// leg of the run gets hives that load whole.
Lines base_lines(Random& random, const std::string& example)
{
    Lines lines;
    switch (pick(random, 3)) {
    case 0:
        lines = split_lines(example);
        break;
    case 1:
        lines.assign(std::begin(forms_hive), std::end(forms_hive));
        break;
    default:
        lines.assign(std::begin(short_hive), std::end(short_hive));
        break;
    }
    for (std::size_t i = 0; i < lines.size() && lines[i].rfind('[', 0) != 0; ++i) {
        if (lines[i].rfind("#arch=", 0) != 0)
            continue;
        if (chance(random, 30))
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        else
            lines[i] = chance(random, 50) ? "#arch=win32" : "#arch=win64";
        break;
    }
    return lines;
}

// Small changes to single lines: a byte of the grammar or a NUL put in, a line repeated,
// swapped with the next or dropped, a blank line.
void mutate(Random& random, Lines& lines)
{
    if (lines.size() < 2)
        return;
    std::size_t at = 1 + pick(random, lines.size() - 1);
    switch (pick(random, 6)) {
    case 0: {
        static const char bytes[] = "\"\\[]=,@#:; \t\r";
        std::string& line = lines[at];
        line.insert(pick(random, line.size() + 1), 1, chance(random, 20) ? '\0' : bytes[pick(random, sizeof bytes - 1)]);
        break;
    }
    case 1:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
        break;
    case 2:
        if (at + 1 < lines.size())
            std::swap(lines[at], lines[at + 1]);
        break;
    case 3:
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    default:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), "");
        break;
    }
}

// First lines that Wine refuses, and one that it takes where a line feed follows (a CR before
// it is dropped).
const char* const other_headers[] = {
    "WINE REGISTRY Version 2 ", "", "WINE REGISTRY Version 3", " WINE REGISTRY Version 2",
    "\xef\xbb\xbfWINE REGISTRY Version 2", "wine registry version 2", "WINE REGISTRY Version 2\r",
};

std::string joined(Random& random, const Lines& lines)
{
    int crlf = chance(random, 10) ? 100 : chance(random, 10) ? 30 : 0;
    std::string hive;
    for (const std::string& line : lines)
        hive += line + (chance(random, crlf) ? "\r\n" : "\n");
    return hive;
}

}  // namespace

std::string generate_hive(std::uint64_t seed, std::uint64_t index, const std::string& example)
{
    Random random(seed * 0x9E3779B97F4A7C15ull + index);
    Lines lines = base_lines(random, example);
    for (std::size_t pieces = 1 + pick(random, 5); pieces > 0; --pieces) {
        Lines more = split_lines(piece(random));
        std::size_t at = 1 + pick(random, lines.size());
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
    }
    for (std::size_t mutations = pick(random, 3); mutations > 0; --mutations)
        mutate(random, lines);
    if (chance(random, 4))
        lines[0] = one_of(random, other_headers);
    else if (chance(random, 2))
        lines[0] = std::string(hive_header) + '\0' + "junk";  // a NUL ends the line where the header does
    std::string hive = joined(random, lines);
    // The file's end: a hex list that goes on past it, no last line feed, or cut anywhere.
    if (chance(random, 5))
        hive += chance(random, 50) ? "[Environment]\n\"TEMP\"=hex(2):41,00,\\\n" : "\"TEMP\"=hex(2):41,00,\\";
    if (chance(random, 5) && !hive.empty())
        hive.pop_back();
    if (chance(random, 4))
        hive.resize(pick(random, hive.size() + 1));
    return hive;
}

}  // namespace twins
