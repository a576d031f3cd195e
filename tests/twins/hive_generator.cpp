#include "tests/twins/hive_generator.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace twins {

namespace {

using Random = std::mt19937_64;
using Lines = std::vector<std::string>;

const char* const forms_hive[] = {
    "WINE REGISTRY Version 2",
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000",
    "",
    "#arch=win32",
    "",
    "[Control Panel\\\\Desktop] 1797894016",
    "#time=1dd919f0b063a54",
    "\"Wallpaper\"=\"\"",
    "\"Bin\"=hex:00,ff,10",
    "\"Multi\"=str(7):\"a\\0b\\0\"",
    "\"Count\"=dword:0000001f",
    "",
    "[Environment] 1797894016",
    "#time=1dd919f0b063a54",
    "\"TEMP\"=\"C:\\\\users\\\\me\\\\Temp\"",
    "\"TMP\"=\"C:\\\\users\\\\me\\\\Temp\"",
    "",
    "[Software\\\\Wine\\\\Long] 1797894008",
    "\"List\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00",
    "\"Cont\"=hex:41,42,\\",
    "  43,44",
    "@=\"default\"",
};

const char* const link_target_other =
    "5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,00,5c,00,55,00,73,00,65,00,72,00,5c,00,53,00,"
    "2d,00,31,00,2d,00,35,00,2d,00,32,00,31,00,2d,00,30,00,2d,00,30,00,2d,00,30,00,2d,00,31,00,30,00,"
    "30,00,30,00,5c,00,4f,00,74,00,68,00,65,00,72,00";

const char* const broken_data[] = {"dword:xyz", "dword:", "hex(2):zz,00", "hex:41,,42", "HEX:41",
                                   "str(1):\"a\"", "=\"x\"", "\"a\"junk", "hex( 2):41,00"};
const char* const hex_types[] = {"0", "3", "7", "b", "12345"};
const char* const other_headers[] = {"WINE REGISTRY Version 2\r", "WINE REGISTRY Version 2 ", "",
                                     "WINE REGISTRY Version 3"};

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

// Printable ASCII text as a quoted string writes it, with escapes now and then.
std::string quoted_text(Random& random, std::size_t length)
{
    static const char plain[] = "ABCXYZabcxyz0123456789 _.:-%,;$()";
    static const char* const escapes[] = {"\\\\", "\\\"", "\\x41", "\\101", "\\n", "\\t", "\\x4d", "\\0", "\\q"};
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        if (chance(random, 10))
            out += one_of(random, escapes);
        else
            out += plain[pick(random, sizeof plain - 1)];
    }
    return out;
}

std::string hex_list(Random& random, const std::string& bytes)
{
    std::string out;
    char item[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", static_cast<unsigned char>(bytes[i]));
        out += item;
        if (i + 1 < bytes.size())
            out += chance(random, 8) ? ",\\\n  " : ",";
    }
    return out;
}

std::string utf16_bytes(Random& random, std::size_t length, bool terminated)
{
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes += static_cast<char>('A' + pick(random, 26));
        bytes += '\0';
    }
    if (terminated)
        bytes += std::string(2, '\0');
    return bytes;
}

std::string value_name(Random& random)
{
    static const char* const names[] = {"\"TEMP\"", "\"TEMP\"", "\"TEMP\"", "\"temp\"", "\"TE\\x4dP\"", "\"Temp\"",
                                        "\"TMP\"", "@", "\"TEMPS\""};
    return one_of(random, names);
}

// The data of a value line in one of its forms, or broken.
std::string value_data(Random& random)
{
    switch (pick(random, 16)) {
    case 0:
    case 1:
    case 2:
        return "\"" + quoted_text(random, 1 + pick(random, 40)) + "\"";
    case 3:
        return "str:\"" + quoted_text(random, pick(random, 20)) + "\"";
    case 4:
        return "str(2):\"%USERPROFILE%\\\\" + quoted_text(random, pick(random, 20)) + "\"";
    case 5:
        return "str(7):\"a\\0b\\0\"";
    case 6: {
        char number[16];
        std::snprintf(number, sizeof number, "%08x", static_cast<unsigned>(random()));
        return std::string("dword:") + number;
    }
    case 7:
        return "hex:" + hex_list(random, utf16_bytes(random, pick(random, 6), false));
    case 8:
        return "hex(1):" + hex_list(random, utf16_bytes(random, pick(random, 12), chance(random, 50)));
    case 9:
        return "hex(2):" + hex_list(random, utf16_bytes(random, pick(random, 12), chance(random, 70)));
    case 10:
        // Around the tool's 1024 bytes.
        return "\"" + std::string(510 + pick(random, 4), 'a') + "\"";
    case 11:
        return "\"unterminated " + quoted_text(random, pick(random, 8));
    case 12:
        return one_of(random, broken_data);
    case 13:
        return "hex:41,\\";
    case 14:
        return "hex(" + std::string(one_of(random, hex_types)) + "):" +
               hex_list(random, utf16_bytes(random, pick(random, 4), true));
    default:
        return "\"C:\\\\users\\\\me\\\\" + quoted_text(random, 6) + "\"";
    }
}

std::string value_line(Random& random)
{
    static const char* const equals[] = {"=", "=", "=", " = ", "\t="};
    return std::string(chance(random, 10) ? "  " : "") + value_name(random) + one_of(random, equals) +
           value_data(random);
}

std::string metadata_line(Random& random)
{
    static const char* const lines[] = {
        "#arch=win32", "#arch=win32", "#arch=win64", "#arch=", "  #arch=win32", "#arch=WIN32", "#arch=win32 ",
        "#link", "#linkage", "#Link", "#time=1dd919f0b063a54", "#class=\"x\"", ";; comment", "; x", "junk",
    };
    return one_of(random, lines);
}

std::string section_line(Random& random)
{
    static const char* const lines[] = {
        "[Environment]", "[environment] 1797894016", "[\\\\Environment]", "[Environment\\\\Sub]", "[Other]",
        "[Broken", "[ Environment ]", "[Environment] junk", "[Software\\\\Wine]", "[]", "[ENVIRONMENT\\\\]",
    };
    if (chance(random, 8))
        return "[Other\\\\" + std::string(256 + pick(random, 2), 'a') + "]";
    return one_of(random, lines);
}

// A construct that needs more than one line.
Lines construct(Random& random)
{
    switch (pick(random, 4)) {
    case 0:
        return {"\"X\"=hex:00,\\", "[Environment]", "\"TEMP\"=\"after a line of no section\""};
    case 1:
        return {"\"" + std::string(16383 + pick(random, 2), 'b') + "\"=hex:41,\\", "[Other]", "\"TEMP\"=\"o\""};
    case 2:
        return {"[Environment]", "\"TEMP\"=\"first\"", "[Software]", "\"TEMP\"=\"other key\"", "[environment]",
                value_line(random)};
    default:
        return {section_line(random), value_line(random), value_line(random)};
    }
}

void mutate(Random& random, Lines& lines)
{
    std::size_t at = pick(random, lines.size() + 1);
    // The header stays first, most of the time.
    std::size_t inside = lines.size() > 1 ? 1 + pick(random, lines.size() - 1) : lines.size();
    switch (pick(random, 13)) {
    case 0:
    case 1:
        lines.insert(lines.begin() + inside, value_line(random));
        break;
    case 2:
        lines.insert(lines.begin() + inside, metadata_line(random));
        break;
    case 3:
        lines.insert(lines.begin() + inside, section_line(random));
        break;
    case 4: {
        Lines more = construct(random);
        lines.insert(lines.begin() + inside, more.begin(), more.end());
        break;
    }
    case 5:
        // Replace a TEMP line, where there is one.
        for (std::string& line : lines) {
            if (line.find("\"TEMP\"") != std::string::npos && chance(random, 70)) {
                line = "\"TEMP\"=" + value_data(random);
                break;
            }
        }
        break;
    case 6:
        if (lines.size() > 1)
            lines.erase(lines.begin() + inside - (inside == lines.size() ? 1 : 0));
        break;
    case 7:
        if (inside < lines.size())
            lines.insert(lines.begin() + inside, lines[inside]);
        break;
    case 8:
        if (inside + 1 < lines.size())
            std::swap(lines[inside], lines[inside + 1]);
        break;
    case 9:
        // A byte of the grammar somewhere in a line.
        if (inside < lines.size()) {
            static const char bytes[] = "\"\\[]=,@#:; \t\r";
            std::string& line = lines[inside];
            line.insert(pick(random, line.size() + 1), 1, bytes[pick(random, sizeof bytes - 1)]);
        }
        break;
    case 10:
        for (std::string& line : lines)
            if (chance(random, 50))
                line += '\r';
        break;
    case 11:
        if (chance(random, 20) && !lines.empty())
            lines[0] = one_of(random, other_headers);
        break;
    default:
        lines.insert(lines.begin() + at, "");
        break;
    }
}

}  // namespace

// A symbolic link, last: Wine's loader resolves each section line through the links made
// before it, so a section of the key after its link would load into the target, which the
// native build does not follow (a difference that this run would report).
void append_link(Random& random, Lines& lines)
{
    lines.push_back("[Environment]");
    lines.push_back(chance(random, 80) ? "#link" : "#linkage");
    if (chance(random, 75))
        lines.push_back(std::string("\"SymbolicLinkValue\"=hex(6):") + link_target_other);
    lines.push_back("\"TEMP\"=\"the link's own\"");
    if (chance(random, 75)) {
        lines.push_back("[Other]");
        lines.push_back("\"TEMP\"=\"C:\\\\linked\"");
    }
}

std::string generate_hive(std::uint64_t seed, std::uint64_t index, const std::string& example)
{
    Random random(seed * 0x9E3779B97F4A7C15ull + index);
    Lines lines = chance(random, 40) ? split_lines(example) : Lines(std::begin(forms_hive), std::end(forms_hive));
    std::size_t mutations = 1 + pick(random, 4);
    for (std::size_t i = 0; i < mutations; ++i)
        mutate(random, lines);
    if (chance(random, 8))
        append_link(random, lines);
    std::string hive;
    for (const std::string& line : lines)
        hive += line + '\n';
    if (chance(random, 5))
        hive.resize(pick(random, hive.size() + 1));
    return hive;
}

}  // namespace twins
