/*
 * Reads a text table of test cases into Case records, line by line, and stops at the first error.
 * load_table feeds each line to a Reader, which gathers the fields of the current case in a Draft;
 * the draft is checked and appended only when the next "case:" or the end of the table comes.
 * Texts go through decode_text, which expands {...} escapes and calls itself for the text inside a
 * repeat. Failure is false plus a message in the shared `error`, to which the outer callers add
 * the case, path and line.
 */
#include "tests/cases/case_table.h"

#include <cctype>
#include <fstream>

namespace cases {

namespace {

using Defines = std::vector<std::pair<std::string, std::string>>;

// Large enough for a many-MiB hive line, small enough that a slip in a count fails at once.
constexpr std::size_t max_text_bytes = std::size_t(64) << 20;

// NUL is built by count, since a string made from the literal "\0" would end before it and be
// empty.
const Defines builtin_names = {
    {"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}, {"nul", std::string(1, '\0')}, {"tab", "\t"},
};

// Returns false so that a caller can fail in one expression, as in "parsed || fail(error, ...)".
bool fail(std::string& error, const std::string& message)
{
    error = message;
    return false;
}

bool is_name(const std::string& s)
{
    // The cast matters: isalpha is undefined for a negative char, which a byte above 0x7f may be.
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '_')
            return false;
    return true;
}

// An 'x' and then hex digits or spaces, at least one character in all: "x7d" and "x0d 0a" are such
// escapes, while "x" alone is left to be a name.
bool is_hex_escape(const std::string& inner)
{
    if (inner.size() < 2 || inner[0] != 'x')
        return false;
    for (std::size_t i = 1; i < inner.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(inner[i])) && inner[i] != ' ')
            return false;
    return true;
}

// Only for characters that is_hex_escape has passed; it checks nothing itself. 'B' gives 'b' - 'a'
// + 10 = 11.
int hex_value(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
}

bool decode_hex(const std::string& inner, std::string& out, std::string& error)
{
    // Spaces go before the digits are paired, so they may stand anywhere: "x4 142" makes the bytes
    // 0x41 and 0x42.
    std::string digits;
    for (std::size_t i = 1; i < inner.size(); ++i)
        if (inner[i] != ' ')
            digits += inner[i];
    if (digits.size() % 2 != 0)
        return fail(error, "odd number of hex digits in {" + inner + "}");
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out += static_cast<char>(hex_value(digits[i]) * 16 + hex_value(digits[i + 1]));
    return true;
}

// The pointer is into `defines` and holds only until that vector grows.
const std::string* find_define(const Defines& defines, const std::string& name)
{
    for (const auto& d : defines)
        if (d.first == name)
            return &d.second;
    return nullptr;
}

// The index of the '}' that closes the '{' at `open`, or npos.
std::size_t matching_brace(const std::string& text, std::size_t open)
{
    int depth = 0;
    // The scan starts on the '{' itself, which takes the depth to 1. In "{2*{lf}}" from 0 the
    // depth goes 1, 2, 1, 0, and the result is 7, the outer brace.
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// Declared ahead because decode_text, decode_escape and decode_repeat call one another in a ring.
bool decode_text(const std::string& text, const Defines& defines, std::string& out,
                 std::string& error);

// {N*TEXT}: TEXT decoded once and written N times.
bool decode_repeat(const std::string& inner, std::size_t star, const Defines& defines,
                   std::string& out, std::string& error)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < star; ++i) {
        count = count * 10 + static_cast<std::size_t>(inner[i] - '0');
        // Checked at each digit, so that a long run of digits is refused before `count` can
        // overflow: it is at most 64 Mi when it is next multiplied by 10.
        if (count > max_text_bytes)
            return fail(error, "repeat count too large in {" + inner.substr(0, star + 1) + "...}");
    }
    std::string body;
    // The body may hold escapes of its own, repeats too: {3*{2*a}} decodes the body to "aa" and
    // writes six letters. With a count of 0 it must still decode, though nothing is written.
    if (!decode_text(inner.substr(star + 1), defines, body, error))
        return false;
    if (body.size() * count > max_text_bytes)
        return fail(error, "repeat makes more than 64 MiB");
    out.reserve(out.size() + body.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += body;
    return true;
}

// Tries the forms in a fixed order: hex, repeat, built-in name, defined name. `inner` is what
// stands between the braces.
bool decode_escape(const std::string& inner, const Defines& defines, std::string& out,
                   std::string& error)
{
    if (is_hex_escape(inner))
        return decode_hex(inner, out, error);
    std::size_t star = inner.find('*');
    // A repeat needs digits alone before its first '*': in "3*ab" the first non-digit is the star
    // at 1. "*ab" and "n*ab" fall through to the names and fail there.
    if (star != std::string::npos && star > 0 && inner.find_first_not_of("0123456789") == star)
        return decode_repeat(inner, star, defines, out, error);
    const std::string* named = find_define(builtin_names, inner);
    if (!named)
        named = find_define(defines, inner);
    if (!named)
        return fail(error, "unknown escape {" + inner + "}");
    // A define's text was decoded when it was defined, so it is copied as it is; braces in it are
    // not expanded again.
    out += *named;
    return true;
}

// Appends to `out` rather than replacing it, which hive lines rely on to build up one hive. On
// failure, what was decoded before the error stays in `out`.
bool decode_text(const std::string& text, const Defines& defines, std::string& out,
                 std::string& error)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '}')
            return fail(error, "a lone '}' (write {x7d})");
        if (text[i] != '{') {
            out += text[i];
            continue;
        }
        std::size_t close = matching_brace(text, i);
        if (close == std::string::npos)
            return fail(error, "a '{' without its '}' (write {x7b} for the character)");
        if (!decode_escape(text.substr(i + 1, close - i - 1), defines, out, error))
            return false;
        // The loop's own step then moves past the closing brace.
        i = close;
    }
    return true;
}

bool parse_status(const std::string& value, int& status)
{
    // At most three digits, so stoi cannot throw: the largest it sees is 999, which the range
    // check below refuses.
    if (value.empty() || value.size() > 3 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    status = std::stoi(value);
    return status <= 255;
}

// The match is exact and case-sensitive; `prefix` is left alone when no name matches.
bool parse_prefix(const std::string& value, Prefix& prefix)
{
    static const std::pair<const char*, Prefix> names[] = {
        {"wineprefix", Prefix::wineprefix},   {"home", Prefix::home},
        {"missing", Prefix::missing},         {"relative", Prefix::relative},
        {"foreign", Prefix::foreign},         {"no-hive", Prefix::no_hive},
        {"hive-fifo", Prefix::hive_fifo},     {"hive-dir", Prefix::hive_dir},
        {"hive-device", Prefix::hive_device},
    };
    for (const auto& n : names)
        if (value == n.first) {
            prefix = n.second;
            return true;
        }
    return false;
}

bool parse_stdout(const std::string& value, Stdout& kind)
{
    static const std::pair<const char*, Stdout> names[] = {
        {"file", Stdout::file},     {"pipe", Stdout::pipe}, {"terminal", Stdout::terminal},
        {"closed", Stdout::closed}, {"full", Stdout::full}, {"broken", Stdout::broken},
    };
    for (const auto& n : names)
        if (value == n.first) {
            kind = n.second;
            return true;
        }
    return false;
}

// What a case said, before the checks that need all of it.
struct Draft {
    // The flags tell a field that was given empty or as 0 from one that was not given: an empty
    // "out:" expects no output, while a missing one is an error.
    Case c;
    bool has_hive = false;
    bool has_out = false;
    bool has_status = false;
    bool has_wine_out = false;
    bool has_wine_status = false;
};

// Like the two checks after it, takes `error` as empty on entry and reports by whether it still
// is.
bool check_hive(const Draft& d, std::string& error)
{
    // case_field refuses an empty path, so a hive_file that is not empty means that the field was
    // given.
    bool given = d.has_hive || !d.c.hive_file.empty();
    if (d.has_hive && !d.c.hive_file.empty())
        error = "both hive: and hive-file:";
    else if (prefix_holds_hive(d.c.prefix) && !given)
        error = "this prefix holds a hive: give hive: or hive-file:";
    else if (!prefix_holds_hive(d.c.prefix) && given)
        error = "this prefix has no hive to give";
    return error.empty();
}

bool check_expectation(const Draft& d, std::string& error)
{
    if (!d.has_status)
        error = "no status:";
    else if (stdout_is_captured(d.c.stdout_kind) && !d.has_out)
        error = "no out: (write an empty out: for no output)";
    else if (!stdout_is_captured(d.c.stdout_kind) && (d.has_out || d.has_wine_out))
        error = "this stdout keeps nothing to compare: drop out:";
    return error.empty();
}

bool check_wine(const Draft& d, std::string& error)
{
    bool differs = d.has_wine_out || d.has_wine_status;
    // Both or neither: an outcome declared for Wine needs its reason, and a reason needs an
    // outcome that it explains.
    if (differs != !d.c.wine_why.empty())
        error = "wine-out:/wine-status: and wine-why: go together";
    else if (!d.c.wine_skip.empty() && differs)
        error = "a case that the Wine leg skips declares no Wine outcome";
    else if (d.c.wine_skip.empty() && d.c.prefix != Prefix::wineprefix &&
             d.c.prefix != Prefix::no_hive)
        error = "the Wine leg has only its own prefix: add wine-skip:";
    return error.empty();
}

bool finish_case(Draft& d, std::vector<Case>& cases, std::string& error)
{
    // Only finished cases are in `cases`, so the draft is never compared with itself.
    for (const Case& other : cases)
        if (other.name == d.c.name)
            error = "a second case named " + d.c.name;
    if (!error.empty() || !check_hive(d, error) || !check_expectation(d, error) ||
        !check_wine(d, error))
        return fail(error,
                    "case " + d.c.name + " (line " + std::to_string(d.c.line) + "): " + error);
    // Wine is expected to do as the native run does, field by field: a case with only
    // "wine-status: 2" still expects the native output.
    if (!d.has_wine_out)
        d.c.wine.out = d.c.native.out;
    if (!d.has_wine_status)
        d.c.wine.status = d.c.native.status;
    // Leaves the draft moved from; start_case replaces it whole before it is used again.
    cases.push_back(std::move(d.c));
    return true;
}

// Holds the state between lines. `in_hive` is true only from a "hive:" line to the next field, and
// `cases` is the caller's own vector, so the cases finished before an error stay in it.
struct Reader {
    std::vector<Case>& cases;
    Defines defines;
    Draft draft;
    bool in_case = false;
    bool in_hive = false;

    // Sees only the defines read so far, so a define may use earlier ones but not later ones.
    bool text(const std::string& value, std::string& out, std::string& error)
    {
        return decode_text(value, defines, out, error);
    }

    bool define(const std::string& value, std::string& error)
    {
        std::size_t space = value.find(' ');
        std::string name = value.substr(0, space);
        std::string bytes;
        // A name such as "xad" is refused because {xad} would be read as hex first, and a built-in
        // name would hide the define in the same way.
        if (!is_name(name) || is_hex_escape(name) || find_define(builtin_names, name))
            return fail(error, "define: wants a NAME of its own, then its TEXT");
        // No space means an empty text. "eol {crlf}" defines eol as the two bytes CR and LF.
        if (!text(space == std::string::npos ? "" : value.substr(space + 1), bytes, error))
            return false;
        defines.emplace_back(name, bytes);
        return true;
    }

    bool start_case(const std::string& name, int line, std::string& error)
    {
        // The case before ends here. Its errors surface at the line of the new "case:", which is
        // why finish_case names the line where the faulty case began.
        if (in_case && !finish_case(draft, cases, error))
            return false;
        if (!is_name(name))
            return fail(error, "a case name is letters, digits and '_'");
        draft = Draft();
        draft.c.name = name;
        draft.c.line = line;
        in_case = true;
        in_hive = false;
        return true;
    }

    // '|' ends the line with a line feed and '+' does not, which lets a hive hold other line
    // endings or one long line pieced together from several.
    bool hive_line(const std::string& line, std::string& error)
    {
        bool with_lf = line[0] == '|';
        if (!in_hive)
            return fail(error, "a hive line outside hive:");
        if (line.size() > 1 && line[1] != ' ')
            return fail(error, "a hive line is '| TEXT' or '+ TEXT'");
        // "|" alone, or with just its space, is an empty hive line.
        if (!text(line.size() > 2 ? line.substr(2) : "", draft.c.hive, error))
            return false;
        if (with_lf)
            draft.c.hive += '\n';
        return true;
    }

    bool case_field(const std::string& key, const std::string& value, std::string& error)
    {
        Case& c = draft.c;
        // Any other field closes the hive, so that a stray hive line after it is an error rather
        // than more of the hive.
        in_hive = key == "hive";
        if (key == "hive") {
            draft.has_hive = true;
            return value.empty() || fail(error, "hive: takes its lines below it");
        }
        if (key == "hive-file") {
            c.hive_file = value;
            return !value.empty() || fail(error, "hive-file: wants a path");
        }
        if (key == "prefix")
            return parse_prefix(value, c.prefix) || fail(error, "unknown prefix: " + value);
        if (key == "stdout")
            return parse_stdout(value, c.stdout_kind) || fail(error, "unknown stdout: " + value);
        if (key == "env")
            return env_field(value, error);
        if (key == "arg") {
            // Added before decoding, so each "arg:" is an argument of its own and an empty one
            // counts.
            c.args.emplace_back();
            return text(value, c.args.back(), error);
        }
        if (key == "uninstalled") {
            c.uninstalled.push_back(value);
            return !value.empty() || fail(error, "uninstalled: wants a locale name");
        }
        if (key == "out") {
            draft.has_out = true;
            return text(value, c.native.out, error);
        }
        if (key == "wine-out") {
            draft.has_wine_out = true;
            return text(value, c.wine.out, error);
        }
        if (key == "status") {
            draft.has_status = true;
            return parse_status(value, c.native.status) || fail(error, "status: wants 0 to 255");
        }
        if (key == "wine-status") {
            draft.has_wine_status = true;
            return parse_status(value, c.wine.status) || fail(error, "wine-status: wants 0 to 255");
        }
        if (key == "wine-skip")
            return text(value, c.wine_skip, error) &&
                   (!c.wine_skip.empty() || fail(error, "wine-skip: wants a reason"));
        if (key == "wine-why")
            return text(value, c.wine_why, error) &&
                   (!c.wine_why.empty() || fail(error, "wine-why: wants a reason"));
        return fail(error, "unknown key " + key);
    }

    bool env_field(const std::string& value, std::string& error)
    {
        std::string decoded;
        if (!text(value, decoded, error))
            return false;
        // Split after decoding and at the first '=', so the value may hold more of them: "A=b=c"
        // sets A to "b=c".
        std::size_t eq = decoded.find('=');
        if (eq == std::string::npos || !is_name(decoded.substr(0, eq)))
            return fail(error, "env: wants NAME=VALUE");
        draft.c.env.emplace_back(decoded.substr(0, eq), decoded.substr(eq + 1));
        return true;
    }

    bool line(const std::string& line, int number, std::string& error)
    {
        // '#' makes a comment only as the first character; elsewhere it belongs to the value. An
        // empty line does not end a hive.
        if (line.empty() || line[0] == '#')
            return true;
        // Taken before the search for a key, since hive text may hold colons of its own.
        if (line[0] == '|' || line[0] == '+')
            return hive_line(line, error);
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || (colon + 1 < line.size() && line[colon + 1] != ' '))
            return fail(error, "expected 'key: value'");
        std::string key = line.substr(0, colon);
        // "out:" with nothing after it has no position colon + 2, where substr would throw; it
        // means an empty value.
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        // Defines come before the first case, so every case sees all of them.
        if (key == "define")
            return !in_case ? define(value, error) : fail(error, "define: stands before the cases");
        if (key == "case")
            return start_case(value, number, error);
        if (!in_case)
            return fail(error, "a field before the first case:");
        return case_field(key, value, error);
    }
};

}  // namespace

bool prefix_holds_hive(Prefix prefix)
{
    return prefix == Prefix::wineprefix || prefix == Prefix::home || prefix == Prefix::relative ||
           prefix == Prefix::foreign || prefix == Prefix::hive_fifo;
}

bool stdout_is_captured(Stdout kind)
{
    return kind == Stdout::file || kind == Stdout::pipe || kind == Stdout::terminal;
}

bool load_table(const std::string& path, std::vector<Case>& cases, std::string& error)
{
    // Binary, so that no line ending is translated: getline removes the line feed alone, and a CR
    // before it stays in the line.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, path + ": cannot be read");
    Reader reader{cases, {}, {}, false, false};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!reader.line(line, number, error))
            return fail(error, path + ":" + std::to_string(number) + ": " + error);
    }
    // No "case:" follows the last case, so it is finished here. A table without cases succeeds and
    // adds nothing.
    if (reader.in_case && !finish_case(reader.draft, cases, error))
        return fail(error, path + ": " + error);
    return true;
}

}  // namespace cases
