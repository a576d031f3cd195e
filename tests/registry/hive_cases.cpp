#include "tests/registry/hive_cases.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "registry/fold.h"
#include "registry/source.h"
#include "registry/wine_limits.h"
#include "tests/harness/tool_text.h"

namespace hive_cases {

namespace {

using namespace registry;
using harness::repeated;
using test::bytes;
using test::lines;
using test::status;
using test::text;
using test::typed;
using test::unopened;

// The Environment section with `texts` as its lines.
std::string env(std::initializer_list<std::string_view> texts)
{
    return "[Environment]\n" + lines(texts);
}

// A good TEMP, then `line`: a line that must not replace it leaves "old".
std::string after_old(std::string_view line) { return env({R"("TEMP"="old")", line}); }

constexpr wine::ServerWidth bits32 = wine::ServerWidth::bits32;

const Result old = text(u"old");
const Result none = typed(REG_NONE, "");

}  // namespace

void PrintTo(const HiveCase& c, std::ostream* out) { *out << c.name; }

const std::vector<HiveCase>& data_forms()
{
    static const std::vector<HiveCase> cases = {
        {"Text", env({R"("TEMP"="C:\\users\\me\\Temp")"}), text(u"C:\\users\\me\\Temp")},
        {"EmptyText", env({R"("TEMP"="")"}), text(u"")},
        {"ExpandString", env({R"("TEMP"=str(2):"%USERPROFILE%\\AppData\\Local\\Temp")"}),
         typed(REG_EXPAND_SZ, test::utf16z(u"%USERPROFILE%\\AppData\\Local\\Temp"))},
        {"MultiString", env({R"("TEMP"=str(7):"a\0b\0")"}), typed(7, test::utf16z(std::u16string(u"a\0b\0", 4)))},
        {"TextAfterClosingQuoteIgnored", env({R"("TEMP"="a"junk)"}), text(u"a")},
        {"TextAfterExpandStringIgnored", env({R"("TEMP"=str(2):"a" junk)"}), typed(REG_EXPAND_SZ, test::utf16z(u"a"))},
        {"Dword", env({R"("TEMP"=dword:0000001f)"}), typed(4, bytes({0x1f, 0, 0, 0}))},
        {"DwordAsStrtoulReadsIt", env({R"("TEMP"=dword: 0x1F zz)"}), typed(4, bytes({0x1f, 0, 0, 0}))},
        {"DwordNegative", env({R"("TEMP"=dword:-ffffffff)"}), typed(4, bytes({1, 0, 0, 0}))},
        // strtoul of a 64-bit server, of which the low 32 bits count.
        {"DwordOverEightDigits", env({R"("TEMP"=dword:123456789)"}), typed(4, bytes({0x89, 0x67, 0x45, 0x23}))},
        {"DwordOutOfRange", env({R"("TEMP"=dword:12345678901234567)"}), typed(4, bytes({0xff, 0xff, 0xff, 0xff}))},
        {"Binary", env({R"("TEMP"=hex:00,ff,10)"}), typed(3, bytes({0x00, 0xff, 0x10}))},
        {"BinaryEmpty", env({R"("TEMP"=hex:)"}), typed(3, "")},
        {"BinaryEmptyWithBlanks", env({"\"TEMP\"=hex: \r"}), typed(3, "")},
        {"HexTypedOddCount", env({R"("TEMP"=hex(2):41,00,42)"}), typed(2, bytes({0x41, 0x00, 0x42}))},
        {"HexTypeInHex", env({R"("TEMP"=hex(b):41)"}), typed(11, bytes({0x41}))},
        {"HexTypeLarge", env({R"("TEMP"=hex(12345):)"}), typed(0x12345, "")},
        {"HexTypeEmptyIsZero", env({R"("TEMP"=hex():41)"}), typed(0, bytes({0x41}))},
        {"HexTypeAsStrtoulReadsIt", env({R"("TEMP"=hex( 0x2):41)"}), typed(2, bytes({0x41}))},
        {"HexTypeNegative", env({R"("TEMP"=hex(-1):41)"}), typed(0xffffffff, bytes({0x41}))},
        {"HexTypeOverEightDigits", env({R"("TEMP"=hex(100000001):41)"}), typed(1, bytes({0x41}))},
        {"HexItemOverEightDigits", env({R"("TEMP"=hex:100000041,0000000000ff)"}), typed(3, bytes({0x41, 0xff}))},
        // A 32-bit server's strtoul stops at 2^32 - 1 (Wine with only its 32-bit half, or on a 32-bit
        // machine): past it a DWORD is all ones, so is a type, and a hex item is too large.
        {"DwordOverEightDigitsIn32BitServer", env({R"("TEMP"=dword:123456789)"}), typed(4, bytes({0xff, 0xff, 0xff, 0xff})),
         u"Environment", u"TEMP", "win32", bits32},
        {"DwordNegativeIn32BitServer", env({R"("TEMP"=dword:-ffffffff)"}), typed(4, bytes({1, 0, 0, 0})), u"Environment",
         u"TEMP", "win32", bits32},
        {"HexTypeOverEightDigitsIn32BitServer", env({R"("TEMP"=hex(100000001):41)"}), typed(0xffffffff, bytes({0x41})),
         u"Environment", u"TEMP", "win32", bits32},
        {"HexItemOverEightDigitsIn32BitServer", env({R"("TEMP"=hex:100000041,ff)"}), none, u"Environment", u"TEMP",
         "win32", bits32},
        {"HexItemsAsStrtoulReadsThem", env({R"("TEMP"=hex:4,041,0x41 42 ,ab,FF)"}),
         typed(3, bytes({0x04, 0x41, 0x41, 0x42, 0xab, 0xff}))},
        {"HexBlanksAfterCommas", env({"\"TEMP\"=hex:41, 42,\t43 ,  44"}), typed(3, bytes({0x41, 0x42, 0x43, 0x44}))},
        {"HexContinued", env({"\"TEMP\"=hex:41,\\", "  42,\\\r", "\t43"}), typed(3, bytes({0x41, 0x42, 0x43}))},
        {"HexContinuedWithoutComma", env({"\"TEMP\"=hex:41 \\", "42"}), typed(3, bytes({0x41, 0x42}))},
        {"HexContinuedFirstItem", env({"\"TEMP\"=hex: \\", "  41"}), typed(3, bytes({0x41}))},
        {"HexContinuedWhateverFollowsBackslash", env({"\"TEMP\"=hex:41,\\junk", "  42"}), typed(3, bytes({0x41, 0x42}))},
        {"HexContinuedOverBlankLine", env({"\"TEMP\"=hex:41,\\", "  \\", "  42"}), typed(3, bytes({0x41, 0x42}))},
        {"HexEndedByEmptyContinuation", env({"\"TEMP\"=hex:41,\\", "", R"("X"="x")"}), typed(3, bytes({0x41}))},
        {"HexAtEndOfFile", "[Environment]\n\"TEMP\"=hex:41,42", typed(3, bytes({0x41, 0x42}))},
        {"CrLfLines", "[Environment]\r\n\"TEMP\"=\"a\"\r\n", text(u"a")},
        {"BlanksAroundEquals", env({" \t\v\"TEMP\"\t= \f\"a\""}), text(u"a")},
    };
    return cases;
}

// Wine creates the value as soon as its name and '=' are read: data that does not parse then
// leaves it empty, of type REG_NONE, whatever stood before. A line whose name does not parse,
// or one that a hex list swallows, defines nothing: the earlier TEMP stands.
const std::vector<HiveCase>& broken_lines()
{
    static const std::vector<HiveCase> cases = {
        {"HexNotHex", after_old(R"("TEMP"=hex(2):zz,00)"), none},
        {"HexItemOver255", after_old(R"("TEMP"=hex:412)"), none},
        {"HexDoubleComma", after_old(R"("TEMP"=hex:41,,42)"), none},
        {"HexBlankBeforeFirstItem", after_old(R"("TEMP"=hex: 41)"), none},
        {"HexTrailingJunk", after_old(R"("TEMP"=hex:41,42 junk)"), none},
        {"HexSignedItem", after_old(R"("TEMP"=hex:41,-1)"), none},
        // Wine's own form is read sixteen bytes at a time: a bad digit in the second such block.
        {"HexNotHexAmongWinesItems", after_old(R"("TEMP"=hex(2):43,00,3a,00,5c,00,4g,00,41,00,00,00)"), none},
        {"HexContinuedPastEnd", after_old("\"TEMP\"=hex:41,\\"), none},
        {"HexBrokenContinuation", after_old("\"TEMP\"=hex:41,\\\n  zz"), none},
        {"HexContinuationSwallowsValue", after_old("\"x\"=hex:41,\\\n\"TEMP\"=\"swallowed\""), old},
        {"HexTypeBlankAfterNumber", after_old(R"("TEMP"=hex(2 ):41)"), none},
        {"HexTypeBlankOnly", after_old(R"("TEMP"=hex( ):41)"), none},
        {"HexTypeSignOnly", after_old(R"("TEMP"=hex(-):41)"), none},
        {"HexTypePrefixOnly", after_old(R"("TEMP"=hex(0x):41)"), none},
        {"HexTypeBlankBeforeColon", after_old(R"("TEMP"=hex(2) :41)"), none},
        {"HexTypeUnclosed", after_old(R"("TEMP"=hex(2)"), none},
        {"DwordNotHex", after_old(R"("TEMP"=dword:xyz)"), typed(REG_DWORD, bytes({0, 0, 0, 0}))},
        {"DwordEmpty", after_old(R"("TEMP"=dword:)"), typed(REG_DWORD, bytes({0, 0, 0, 0}))},
        {"KeywordCase", after_old(R"("TEMP"=HEX:41)"), none},
        {"DwordKeywordCase", after_old(R"("TEMP"=DWORD:1)"), none},
        {"StrOfOtherType", after_old(R"("TEMP"=str(1):"a")"), none},
        {"StrBlankBeforeQuote", after_old(R"("TEMP"=str(2): "a")"), none},
        {"UnterminatedText", after_old(R"("TEMP"="new)"), none},
        {"EscapedClosingQuote", after_old(R"("TEMP"="new\")"), none},
        {"TextDoesNotContinue", after_old("\"TEMP\"=\"new\\\n  more\""), none},
        {"NulInsideText", after_old(std::string("\"TEMP\"=\"ne\0w\"", 12)), none},
        {"BareWord", after_old(R"("TEMP"=new)"), none},
        {"NoData", after_old(R"("TEMP"=)"), none},
        {"NoEquals", after_old(R"("TEMP" "new")"), old},
        {"JunkBeforeEquals", after_old("\"TEMP\"\xff=\"new\""), old},
        {"UnterminatedName", after_old(R"("TEMP=hex:41)"), old},
    };
    return cases;
}

const std::vector<HiveCase>& escapes()
{
    static const std::vector<HiveCase> cases = {
        {"Named", env({R"("TEMP"="\a\b\e\f\v\n\r\t\\\"")"}), text(u"\a\b\x1B\f\v\n\r\t\\\"")},
        {"Octal", env({R"("TEMP"="\101\0\777\1234\08")"}), text(std::u16string(u"A\0\u01FFS4\0" u"8", 7))},
        {"HexOneToFourDigits", env({R"("TEMP"="\x41z\x3042\x3044\x414243")"}), text(u"Az\u3042\u3044\u414243")},
        {"HexUpperCaseDigits", env({R"("TEMP"="\x4D\x4d")"}), text(u"MM")},
        {"HexWithoutDigits", env({R"("TEMP"="\xg")"}), text(u"xg")},
        {"HexSurrogatePair", env({R"("TEMP"="\xd83d\xde00")"}), text(u"\U0001F600")},
        {"UnknownDropsBackslash", env({R"("TEMP"="\q\8\X41\]")"}), text(u"q8X41]")},
        {"BackslashBeforeUtf8", env({"\"TEMP\"=\"\\\xc3\xa9\""}), text(u"\u00e9")},
        {"Utf8", env({"\"TEMP\"=\"\xc3\xa4\xe3\x81\x82\xf0\x9f\x98\x80\""}), text(u"\u00e4\u3042\U0001F600")},
        {"Utf8Bounds", env({"\"TEMP\"=\"\xc2\x80\xe0\xa0\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf\""}),
         text(u"\u0080\u0800\uffff\U0010FFFF")},
        {"Utf8EncodedSurrogateKept", env({"\"TEMP\"=\"a\xed\xa0\x80" "b\""}), text(u"a\xD800" u"b")},
        {"Utf8InvalidBytesDropped", env({"\"TEMP\"=\"a\xff\x80" "b\xc0\xaf" "c\xf4\x90\x80\x80" "d\xf8\x88\x80\x80\x80\""}),
         text(u"abcd")},
        {"Utf8OverlongDropped", env({"\"TEMP\"=\"<\xe0\x80\x80\xe0\x9f\xbf\xf0\x8f\xbf\xbf\xc1\xbf>\""}), text(u"<>")},
        {"Utf8CutShortKeepsNextByte", env({"\"TEMP\"=\"\xe3" "A\xe3\x81" "B\xf0\x9f\x98" "C\xc3\xc3\xa4\""}),
         text(u"ABC\u00e4")},
        {"Utf8CutShortByQuote", env({"\"TEMP\"=\"a\xe3\x81\""}), text(u"a")},
    };
    return cases;
}

// A name's units as the hive's escapes write them, four hex digits each.
std::string escaped(std::u16string_view units)
{
    std::string text;
    for (char16_t unit : units) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%04x", static_cast<unsigned>(unit));
        text += escape;
    }
    return text;
}

// The units of every case pair beyond ASCII, each pair's other unit at the same place in the
// second.
const std::pair<std::u16string, std::u16string>& case_pairs()
{
    static std::pair<std::u16string, std::u16string> pairs;
    if (!pairs.first.empty())
        return pairs;
    for (std::size_t r = 0; r < hive::fold_range_count; ++r) {
        const hive::FoldRange& range = hive::fold_ranges[r];
        for (unsigned unit = range.first; unit <= range.last; unit += range.step) {
            pairs.first += static_cast<char16_t>(unit);
            pairs.second += static_cast<char16_t>(range.folded + (unit - range.first));
        }
    }
    return pairs;
}

const std::vector<HiveCase>& names_and_sections()
{
    static const std::vector<HiveCase> cases = {
        {"ValueNameCase", env({R"("temp"="a")"}), text(u"a")},
        {"ValueNameEscaped", env({R"("TE\x4dP"="a")"}), text(u"a")},
        {"ValueNameInvalidUtf8Dropped", env({"\"TE\xffMP\"=\"a\""}), text(u"a")},
        {"ValueNameEmbeddedNul", env({R"("TEMP\0X"="a")"}), status(ERROR_FILE_NOT_FOUND)},
        {"ValueNameLonger", env({R"("TEMPS"="a")"}), status(ERROR_FILE_NOT_FOUND)},
        {"ValueNameNonAsciiCase", env({"\"\xc3\xa4\xce\xa3\xd0\x96\xef\xbc\xa1\"=\"a\""}), text(u"a"), u"Environment",
         u"\u00c4\u03c3\u0436\uff41"},
        // Wine pairs only simple case mappings, never a non-ASCII unit with an ASCII one.
        {"KelvinSignIsNotK", env({"\"\xe2\x84\xaa\"=\"a\""}), status(ERROR_FILE_NOT_FOUND), u"Environment", u"K"},
        {"FinalSigmaIsNotSigma", env({"\"\xcf\x82\"=\"a\""}), status(ERROR_FILE_NOT_FOUND), u"Environment", u"\u03a3"},
        {"DefaultValue", env({R"(@="d")"}), text(u"d"), u"Environment", nullptr},
        {"DefaultValueByEmptyName", env({R"(@="d")", R"(""="e")"}), text(u"e"), u"Environment", u""},
        {"AtSignNameIsNotDefault", env({R"("@"="d")"}), status(ERROR_FILE_NOT_FOUND), u"Environment", nullptr},
        {"KeyNameCase", "[eNVIRONMENT]\n\"TEMP\"=\"a\"\n", text(u"a")},
        {"KeyNameNonAsciiCase", "[\xc3\x9c" "ber\\\\\xd0\x96]\n\"TEMP\"=\"a\"\n", text(u"a"), u"\u00fc" u"BER\\\u0436"},
        {"KeyPathEscapedSeparator", "[A\\x005cB]\n\"TEMP\"=\"a\"\n", text(u"a"), u"a\\b"},
        {"KeyPathSingleBackslashIsEscape", "[Environment\\Sub]\n\"TEMP\"=\"a\"\n", text(u"a"), u"EnvironmentSub"},
        {"KeyPathEmptyComponentsIgnored", "[\\\\Environment\\\\\\\\Sub\\\\]\n\"TEMP\"=\"a\"\n", text(u"a"),
         u"Environment\\\\Sub\\"},
        {"SectionLeadingBlanks", " \t[Environment]\n\"TEMP\"=\"a\"\n", text(u"a")},
        {"SectionTimestampAndJunk", "[Environment] 1797894016 junk\n\"TEMP\"=\"a\"\n", text(u"a")},
        {"SectionBlanksInsideBrackets", "[ Environment ]\n\"TEMP\"=\"a\"\n", unopened(ERROR_FILE_NOT_FOUND)},
        {"SectionLongerName", "[EnvironmentX]\n\"TEMP\"=\"a\"\n", unopened(ERROR_FILE_NOT_FOUND)},
        {"SectionUnclosed", "[Environment\n\"TEMP\"=\"a\"\n", unopened(ERROR_FILE_NOT_FOUND)},
        {"SectionNulInName", std::string("[Envi\0ronment]\n\"TEMP\"=\"a\"\n", 27), unopened(ERROR_FILE_NOT_FOUND)},
        {"UnclosedKeyBelowImpliesNothing", "[Foo\\\\Sub\n\"TEMP\"=\"a\"\n", unopened(ERROR_FILE_NOT_FOUND), u"Foo"},
        {"ImpliedByKeyBelow", "[Environment\\\\Sub]\n\"TEMP\"=\"sub\"\n", status(ERROR_FILE_NOT_FOUND)},
        {"KeyBelowThenKey", "[Environment\\\\Sub]\n\"TEMP\"=\"sub\"\n[Environment]\n\"TEMP\"=\"key\"\n", text(u"key")},
        {"MergedAcrossSections",
         lines({"[Environment]", R"("TEMP"="1")", "[Other]", R"("TEMP"="o")", "[ENVIRONMENT] 5", R"("temp"="2")",
                "[Environment\\\\Sub]", R"("TEMP"="sub")"}),
         text(u"2")},
        {"RepeatedLineReplaces", env({R"("TEMP"="1")", R"("TEMP"=dword:2)"}), typed(4, bytes({2, 0, 0, 0}))},
        {"EarlierSectionKeepsValue", lines({"[Environment]", R"("TEMP"="1")", "[Environment]", R"("TMP"="2")"}),
         text(u"1")},
        {"BrokenSectionEndsKey", env({R"("A"="1")", "[Broken", R"("TEMP"="x")"}), status(ERROR_FILE_NOT_FOUND)},
        {"ValueBeforeAnySection", "\"TEMP\"=\"x\"\n[Environment]\n", status(ERROR_FILE_NOT_FOUND)},
        {"CommentsAndMetadataSkipped", env({";; c", "#time=1dd919f0b063a54", "; x", "junk", R"("TEMP"="a")"}), text(u"a")},
        {"NulStartsNoSection", env({R"("TEMP"="a")", std::string_view("\0[Other]", 8), R"("TEMP"="b")"}), text(u"b")},
        // Wine's line buffer is 28 bytes here: the NUL's line loses the rest of those, and what is
        // left of the line after them is a line of its own.
        {"NulSplitsTheLineAtTheBuffer", env({R"("TEMP"="a")", "\"X\"=\"" + std::string(1, '\0') + std::string(21, 'y') +
                                                                    R"("TEMP"="rest")"}),
         text(u"rest")},
        {"NulWithinTheBufferSplitsNothing", env({R"("TEMP"="a")", "\"X\"=\"" + std::string(1, '\0') + std::string(20, 'y') +
                                                                        R"("TEMP"="rest")"}),
         text(u"a")},
        {"ContinuationLineIsNoSection", lines({"[Other]", "\"x\"=hex:41,\\", "[Environment]", R"("TEMP"="bad")"}),
         unopened(ERROR_FILE_NOT_FOUND)},
        {"ContinuationAfterBlankIsNoSection", lines({"[Other]", "\"x\"=hex:41, 42,\\", "[Environment]", R"("TEMP"="bad")"}),
         unopened(ERROR_FILE_NOT_FOUND)},
        {"ContinuationInsideKeyIsNoSection",
         env({R"("TEMP"="good")", "\"x\"=hex:41,\\", "[Other]", R"("TEMP"="still environment")"}),
         text(u"still environment")},
        {"BackslashInStringContinuesNothing",
         lines({"[Other]", R"("x"="C:\\path\\")", "[Environment]", R"("TEMP"="a")"}), text(u"a")},
        {"BackslashAfterStringContinuesNothing", lines({"[Other]", "\"x\"=\"a\"\\", "[Environment]", R"("TEMP"="a")"}),
         text(u"a")},
        {"BrokenHexContinuesNothing", lines({"[Other]", "\"x\"=hex:zz,\\", "[Environment]", R"("TEMP"="a")"}), text(u"a")},
        {"BrokenWineHexContinuesNothing",
         lines({"[Other]", "\"x\"=hex:43,00,3a,00,5c,00,4g,00,41,00,\\", "[Environment]", R"("TEMP"="a")"}), text(u"a")},
        {"NulBeforeBackslashContinuesNothing",
         lines({"[Other]", std::string_view("\"x\"=hex:41,\0\\", 13), "[Environment]", R"("TEMP"="a")"}), text(u"a")},
        {"NulAfterBackslashStillContinues",
         lines({"[Other]", std::string_view("\"x\"=hex:41,\\\0", 13), "[Environment]", R"("TEMP"="a")"}),
         unopened(ERROR_FILE_NOT_FOUND)},
        {"RootValues", lines({"[]", R"(@="root")", "[Environment]", R"(@="env")"}), text(u"root"), u"", nullptr},
        // Every case pair beyond ASCII: a value name of each pair's one unit, asked for by the other.
        {"ValueNameOfEveryCasePair", env({"\"" + escaped(case_pairs().first) + "\"=\"folded\""}), text(u"folded"),
         u"Environment", case_pairs().second.c_str()},
        {"RootOpensWithoutSections", "", status(ERROR_FILE_NOT_FOUND), nullptr, nullptr},
    };
    return cases;
}

// "#arch=" outside any section must name the prefix's architecture, as its system.reg does,
// or Wine loads nothing after it; "#link" makes a key a symbolic link to the key that its
// value SymbolicLinkValue names.
std::string link_to(std::u16string_view path, const char* type = "hex(6)")
{
    std::string line = std::string("\"SymbolicLinkValue\"=") + type + ":";
    for (char16_t unit : path) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x,%02x,", unit & 0xFF, unit >> 8);
        line += hex;
    }
    line.pop_back();
    return line;
}

const std::u16string user_root = u"\\Registry\\User\\S-1-5-21-0-0-0-1000";

std::u16string wide(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Environment a link to L1, each Ln a link to the next, the last to T, which holds TEMP: `links`
// links on the way, each followed within the one before.
std::string link_chain(int links)
{
    auto name = [links](int i) { return i == links ? std::string("T") : "L" + std::to_string(i); };
    std::string hive;
    for (int i = 0; i < links; ++i)
        hive += lines({"[" + (i == 0 ? std::string("Environment") : name(i)) + "]", "#link",
                       link_to(user_root + u"\\" + wide(name(i + 1)))});
    return hive + lines({"[T]", R"("TEMP"="deep")"});
}

// The case pairs' units from `from` on, in key names of Wine's longest, `count` of them at most:
// a section line of the one unit of each pair, and a link to it that names the other.
std::string section_of_case_pairs(std::size_t from, std::size_t count)
{
    std::u16string_view units = std::u16string_view(case_pairs().first).substr(from, count * wine::key_name_limit);
    std::string line = "[";
    for (std::size_t at = 0; at < units.size(); at += wine::key_name_limit)
        line += (at ? "\\\\" : "") + escaped(units.substr(at, wine::key_name_limit));
    return line + "]";
}

std::string link_to_case_pairs(std::size_t from, std::size_t count)
{
    std::u16string_view units = std::u16string_view(case_pairs().second).substr(from, count * wine::key_name_limit);
    std::u16string target = user_root;
    for (std::size_t at = 0; at < units.size(); at += wine::key_name_limit)
        target += u"\\" + std::u16string(units.substr(at, wine::key_name_limit));
    return link_to(target);
}

// Every pair, three keys of 256 units at a time (a link's target holds 1024 units at most).
std::string linked_case_pairs(std::size_t from)
{
    return lines({section_of_case_pairs(from, 3), R"("TEMP"="folded")", "[Environment]", "#link",
                  link_to_case_pairs(from, 3)});
}

const std::vector<HiveCase>& metadata()
{
    static const std::vector<HiveCase> cases = {
        {"ArchOfThePrefix", lines({"#arch=win32", "[Environment]", R"("TEMP"="a")"}), text(u"a")},
        {"ArchIndentedCrLfOrNul", lines({" \t#arch=win32\r", std::string_view("#arch=win32\0junk", 16), "[Environment]",
                                         R"("TEMP"="a")"}),
         text(u"a")},
        {"ArchOtherStopsLoading", lines({"#arch=win64", "[Environment]", R"("TEMP"="a")"}), unopened(ERROR_FILE_NOT_FOUND)},
        {"ArchTrailingBlank", lines({"#arch=win32 ", "[Environment]", R"("TEMP"="a")"}), unopened(ERROR_FILE_NOT_FOUND)},
        {"ArchUpperCase", lines({"#arch=WIN32", "[Environment]", R"("TEMP"="a")"}), unopened(ERROR_FILE_NOT_FOUND)},
        {"ArchEmpty", lines({"#arch=", "[Environment]", R"("TEMP"="a")"}), unopened(ERROR_FILE_NOT_FOUND)},
        {"ArchStrayCr", lines({"#arch=win32\r\r", "[Environment]", R"("TEMP"="a")"}), unopened(ERROR_FILE_NOT_FOUND)},
        {"ArchNotAnOption", lines({"#arch", "#archx=win64", "[Environment]", R"("TEMP"="a")"}), text(u"a")},
        {"ArchInsideSectionIgnored", env({"#arch=win64", R"("TEMP"="a")"}), text(u"a")},
        // Outside any section again after a section line that Wine refused: what came before stays.
        {"ArchAfterRefusedSection",
         lines({"[Other]", R"("TEMP"="o")", "[Environment", "#arch=win64", "[Environment]", R"("TEMP"="a")"}),
         unopened(ERROR_FILE_NOT_FOUND)},
        {"SectionsBeforeTheStopStay",
         lines({"[Other]", R"("TEMP"="o")", "[Environment", "#arch=win64", "[Environment]", R"("TEMP"="a")"}),
         text(u"o"), u"Other"},
        {"ArchAfterTooLongComponent",
         lines({"[Environment\\\\" + std::string(257, 'a') + "]", "#arch=win64", "[Environment]", R"("TEMP"="a")"}),
         status(ERROR_FILE_NOT_FOUND)},
        {"ArchOfAWin64Prefix", lines({"#arch=win64", "[Environment]", R"("TEMP"="a")"}), text(u"a"), u"Environment",
         u"TEMP", "win64"},
        {"ArchWin32InAWin64Prefix", lines({"#arch=win32", "[Environment]", R"("TEMP"="a")"}),
         unopened(ERROR_FILE_NOT_FOUND), u"Environment", u"TEMP", "win64"},
        // Without system.reg the prefix is what Wine's 64-bit server makes it: win64 (WINEARCH=win32
        // makes it win32: see WineArchWithoutSystemReg).
        {"ArchWithoutSystemReg", lines({"#arch=win64", "[Environment]", R"("TEMP"="a")"}), text(u"a"), u"Environment",
         u"TEMP", nullptr},
        {"ArchChangedWithoutSystemReg", lines({"#arch=win64", "#arch=win32", "[Environment]", R"("TEMP"="a")"}),
         unopened(ERROR_FILE_NOT_FOUND), u"Environment", u"TEMP", nullptr},
        {"ArchUnknownWordWithoutSystemReg", lines({"#arch=x86", "[Environment]", R"("TEMP"="a")"}),
         unopened(ERROR_FILE_NOT_FOUND), u"Environment", u"TEMP", nullptr},
        {"Win32WithoutSystemReg", lines({"#arch=win32", "[Environment]", R"("TEMP"="a")"}), unopened(ERROR_FILE_NOT_FOUND),
         u"Environment", u"TEMP", nullptr},
        // ...and a 32-bit server makes it win32.
        {"Win32WithoutSystemRegIn32BitServer", lines({"#arch=win32", "[Environment]", R"("TEMP"="a")"}), text(u"a"),
         u"Environment", u"TEMP", nullptr, bits32},
        {"Win64WithoutSystemRegIn32BitServer", lines({"#arch=win64", "[Environment]", R"("TEMP"="a")"}),
         unopened(ERROR_FILE_NOT_FOUND), u"Environment", u"TEMP", nullptr, bits32},
        {"ArchAfterUnclosedSection", lines({"[Environment]", R"("TEMP"="a")", "[Other", "#arch=win64", "[Environment]",
                                            R"("TEMP"="b")"}),
         text(u"a")},
        // A 32-bit program in a win64 prefix: Wine opens a key's Wow6432Node in its place, and
        // HKEY_CURRENT_USER's own.
        {"Win64ViewOpensWow6432Node",
         lines({"#arch=win64", "[Environment]", R"("TEMP"="a")", "[Environment\\\\Wow6432Node]", R"("TEMP"="wow")"}),
         text(u"wow"), u"Environment", u"TEMP", "win64"},
        {"Win64ViewOfTheRoot", lines({"#arch=win64", "[Environment]", R"("TEMP"="a")", "[wow6432node\\\\Environment]",
                                      R"("TEMP"="root wow")"}),
         text(u"root wow"), u"Environment", u"TEMP", "win64"},
        // HKEY_CURRENT_USER opens as its Wow6432Node, a link that is not followed there; the
        // sub-key is looked up below it, through the link. The target's own Wow6432Node is not
        // taken in its place; the key that the lookup ends at is.
        {"Win64ViewOfTheRootThroughItsLink",
         lines({"#arch=win64", "[Wow6432Node\\\\Environment]", R"("TEMP"="link's own")", "[Wow6432Node]", "#link",
                link_to(user_root + u"\\R"), R"("TEMP"="root wow")", "[R\\\\Environment]", R"("TEMP"="r")",
                "[R\\\\Wow6432Node\\\\Environment]", R"("TEMP"="r wow")"}),
         text(u"r"), u"Environment", u"TEMP", "win64"},
        {"Win64ViewOfTheRootsLinkEndsAtItsWow6432Node",
         lines({"#arch=win64", "[Wow6432Node]", "#link", link_to(user_root + u"\\R"), "[R\\\\Environment]",
                R"("TEMP"="r")", "[R\\\\Environment\\\\Wow6432Node]", R"("TEMP"="r env wow")"}),
         text(u"r env wow"), u"Environment", u"TEMP", "win64"},
        {"Win64ViewOfTheRootsLinkItself",
         lines({"#arch=win64", "[Wow6432Node]", "#link", link_to(user_root + u"\\R"), R"("TEMP"="root wow")", "[R]",
                R"("TEMP"="r")"}),
         text(u"root wow"), u"", u"TEMP", "win64"},
        {"Win32PrefixHasNoSuchView",
         lines({"[Environment]", R"("TEMP"="a")", "[Environment\\\\Wow6432Node]", R"("TEMP"="wow")"}), text(u"a")},

        {"LinkWithoutTarget", env({"#link", R"("TEMP"="a")"}), unopened(ERROR_FILE_NOT_FOUND)},
        {"LinkOpensItsTarget", env({"#link", link_to(user_root + u"\\Other"), R"("TEMP"="link")", "[Other]",
                                    R"("TEMP"="linked")"}),
         text(u"linked")},
        {"LinkTargetOfAnyTypeAndCase", env({"#link", link_to(u"\\REGISTRY\\user\\s-1-5-21-0-0-0-1000\\\\other\\", "hex(1)"),
                                            "[Other]", R"("TEMP"="linked")"}),
         text(u"linked")},
        {"LinkInAnySectionByPrefix", env({R"("TEMP"="a")", "[Other]", R"("TEMP"="linked")", "[environment]", "  #linkage",
                                          link_to(user_root + u"\\Other", "hex")}),
         text(u"linked")},
        {"LinkIsCaseSensitive", env({"#Link", link_to(user_root + u"\\Other"), R"("TEMP"="own")", "[Other]",
                                     R"("TEMP"="linked")"}),
         text(u"own")},
        {"LinkToTheRoot", env({"#link", link_to(user_root), "[]", R"("TEMP"="root")"}), text(u"root")},
        // Under Wine the target then exists: every process makes HKEY_CURRENT_USER\Environment.
        {"LinkToMissingKey", env({"#link", link_to(user_root + u"\\Missing")}), unopened(ERROR_FILE_NOT_FOUND)},
        {"LinkOutsideTheUsersHive", env({"#link", link_to(u"\\Registry\\User\\S-1-5-21-0-0-0-1001\\Other"), "[Other]",
                                         R"("TEMP"="linked")"}),
         unopened(ERROR_FILE_NOT_FOUND)},
        {"LinkRelativeTarget", env({"#link", link_to(u"Registry\\User\\S-1-5-21-0-0-0-1000\\Other"), "[Other]",
                                    R"("TEMP"="linked")"}),
         unopened(ERROR_FILE_NOT_FOUND)},
        {"LinkTargetOddByteIgnored", env({"#link", link_to(user_root + u"\\Other") + ",00", "[Other]", R"("TEMP"="odd")"}),
         text(u"odd")},
        {"LinkChain", env({"#link", link_to(user_root + u"\\Mid"), "[Mid]", "#link", link_to(user_root + u"\\Other"),
                           "[Other]", R"("TEMP"="chained")"}),
         text(u"chained")},
        {"LinkLoop", env({"#link", link_to(user_root + u"\\Environment"), R"("TEMP"="loop")"}),
         unopened(ERROR_INVALID_PARAMETER)},
        {"ThirtyTwoLinksNest", link_chain(32), text(u"deep")},
        {"ThirtyThreeLinksNestTooDeep", link_chain(33), unopened(ERROR_INVALID_PARAMETER)},
        {"LinkTargetFoldsEveryCasePair", linked_case_pairs(0), text(u"folded")},
        {"LinkTargetFoldsEveryCasePairRest", linked_case_pairs(3 * wine::key_name_limit), text(u"folded")},
        // Links act while the file loads: each section line goes through the links made before it.
        {"LaterSectionOfALinkLoadsIntoItsTarget",
         env({"#link", link_to(user_root + u"\\Other"), "[Other]", R"("TEMP"="t1")", "[Environment]", R"("TEMP"="t2")"}),
         text(u"t2")},
        {"TargetsSectionsBeforeTheLinkCount",
         lines({"[Other]", R"("TEMP"="before")", "[Environment]", "#link", link_to(user_root + u"\\Other")}),
         text(u"before")},
        // Other is taken up by the section line that goes through the link: its earlier section,
        // which that load did not keep, holds TEMP.
        {"KeyTakenUpLateKeepsItsEarlierSections",
         lines({"[Other]", R"("TEMP"="before")", "[Environment]", "#link", link_to(user_root + u"\\Other"),
                "[Environment]", R"("X"="through")"}),
         text(u"before")},
        {"SectionBelowALinkLoadsBelowItsTarget",
         lines({"[Lnk]", "#link", link_to(user_root), "[Lnk\\\\Environment]", R"("TEMP"="through")"}), text(u"through")},
        {"SectionThroughALinkMakesItsMissingTarget",
         env({"#link", link_to(user_root + u"\\Made"), "[Environment]", R"("TEMP"="made")"}), text(u"made"), u"Made"},
        {"MissingKeyBeforeTheTargetsLastRefusesTheSection",
         env({"#link", link_to(user_root + u"\\No\\Made"), "[Environment]", R"("TEMP"="lost")"}),
         unopened(ERROR_FILE_NOT_FOUND), u"No"},
        // Every lookup, the link's own target's too, goes through the root: it loops, and
        // HKEY_CURRENT_USER does not open, which Windows reports as a bad handle; before it looks
        // at the sub-key, and for none only when the key is used.
        {"LinkOnTheRootLoopsThroughItself",
         lines({"[]", "#link", link_to(user_root + u"\\Other"), "[Other]", "[Environment]", R"("TEMP"="via root")"}),
         unopened(ERROR_INVALID_HANDLE)},
        {"UnopenedRootBeforeABadSubKey", lines({"[]", "#link", link_to(user_root + u"\\Other")}),
         unopened(ERROR_INVALID_HANDLE), u"\\Environment"},
        {"UnopenedRootWithoutSubKey", lines({"[]", "#link", link_to(user_root + u"\\Other")}),
         status(ERROR_INVALID_HANDLE), u""},
        {"LinkIntoAnotherHiveIsBeyondTheReader",
         env({"#link", link_to(u"\\Registry\\Machine\\Software"), R"("TEMP"="own")"}), unopened(ERROR_BADDB)},
        {"StringTargetEndsInItsNul",
         env({"#link", "\"SymbolicLinkValue\"=\"\\\\Registry\\\\User\\\\S-1-5-21-0-0-0-1000\\\\Other\"", "[Other]",
              R"("TEMP"="other")"}),
         unopened(ERROR_FILE_NOT_FOUND)},
        // The target is known only from the second load on (its value comes before "#link"), and
        // it leads through a key that only that load takes up: the third load knows it is missing.
        {"TargetKnownLateLeadsThroughAKeyTakenUpLate",
         lines({"[Other]", link_to(user_root + u"\\New\\Made"), "#link", "[Other]", R"("TEMP"="lost")", "[Environment]",
                R"("TEMP"="a")"}),
         text(u"a")},
        // Wine's loader puts a section below a link under the link's target, and opening a key
        // below a link follows it: the later section's lines are the ones read either way.
        {"KeyBelowALinkIsItsOwn", env({"#link", link_to(user_root + u"\\Other"), "[Other\\\\Sub]", R"("TEMP"="other")",
                                       "[Environment\\\\Sub]", R"("TEMP"="own")"}),
         text(u"own"), u"Environment\\Sub"},
        {"LinkThroughALinkOnItsPath", env({"#link", link_to(user_root + u"\\Mid\\Sub"), "[Mid]", "#link",
                                           link_to(user_root + u"\\Other"), "[Other\\\\Sub]", R"("TEMP"="through")",
                                           "[Mid\\\\Sub]", R"("TEMP"="direct")"}),
         text(u"direct")},
    };
    return cases;
}

// Lines that belong to no section (before the first, or after a section line that Wine
// refused) and Wine's limits on names.
const std::string a257 = std::string(257, 'a');
const std::u16string key_256 = u"Foo\\" + std::u16string(256, u'a');
const std::u16string key_256_escaped = u"Foo\\" + std::u16string(255, u'a') + u"\u3042";
// Sections of their own that hold only "#link": each key is tracked, a link that leads nowhere.
std::string link_only_sections(int count)
{
    std::string hive;
    for (int i = 0; i < count; ++i)
        hive += lines({"[K" + std::to_string(i) + "]", "#link"});
    return hive;
}

// `count` value lines, each naming a value of its own.
std::string numbered_values(int count)
{
    std::string values;
    for (int i = 0; i < count; ++i)
        values += "\"v" + std::to_string(i) + "\"=\"x\"\n";
    return values;
}

// A link to a key four levels down whose target is `units` long.
std::string link_of_length(std::size_t units)
{
    std::size_t last = units - user_root.size() - 3 * 247 - 1;
    std::u16string names[] = {std::u16string(246, u'a'), std::u16string(246, u'b'), std::u16string(246, u'c'),
                              std::u16string(last, u'd')};
    std::u16string target = user_root;
    std::string section = "[";
    for (const std::u16string& name : names) {
        target += u"\\" + name;
        section += (section.size() > 1 ? "\\\\" : "") + std::string(name.begin(), name.end());
    }
    return lines({section + "]", R"("TEMP"="far")", "[Environment]", "#link", link_to(target)});
}

const std::vector<HiveCase>& outside_and_limits()
{
    static const std::vector<HiveCase> cases = {
        {"StrColonIsText", env({R"("TEMP"=str:"a" junk)"}), text(u"a")},
        {"ValueLineBeforeAnySectionContinuesNothing", lines({"\"X\"=hex:00,\\", "[Environment]", R"("TEMP"="a")"}),
         text(u"a")},
        {"ValueLineAfterUnclosedSectionContinuesNothing",
         lines({"[Broken", "\"X\"=hex:00,\\", "[Environment]", R"("TEMP"="a")"}), text(u"a")},
        {"TooLongComponentRefusesTheLine",
         lines({"[Environment\\\\" + a257 + "]", R"("TEMP"="long")", "\"X\"=hex:00,\\", "[Other]", R"("TEMP"="a")"}),
         text(u"a"), u"Other"},
        // Wine has made the keys before that component.
        {"TooLongComponentMakesTheKeyAbove", lines({"[Foo\\\\" + a257 + "]", R"("TEMP"="long")"}),
         status(ERROR_FILE_NOT_FOUND), u"Foo"},
        {"ComponentOf256Units", lines({"[Foo\\\\" + std::string(256, 'a') + "] 1", R"("TEMP"="ok")"}), text(u"ok"),
         key_256.c_str()},
        {"ComponentOf257UnitsByEscapes", lines({"[Foo\\\\" + std::string(255, 'a') + "\\x3042\\x3044]", R"("TEMP"="x")",
                                                "[Foo\\\\" + std::string(255, 'a') + "\\x3042]", R"("TEMP"="ok")"}),
         text(u"ok"), key_256_escaped.c_str()},
        {"ValueNameOf16384UnitsDroppedBeforeItsData",
         env({"\"" + std::string(16384, 'b') + "\"=hex:41,\\", "[Other]", R"("TEMP"="o")", "[Environment]", R"("TEMP"="a")"}),
         text(u"a")},
        // Passed over in a key that nothing tracks, as it is in one that a query reads.
        {"ValueNameOf16384UnitsDroppedInAnUntrackedKey",
         lines({"[Environment]", R"("TEMP"="first")", "[Other]", "\"" + std::string(16384, 'a') + "\"=hex:00,\\",
                "[Environment]", R"("TEMP"="second")"}),
         text(u"second")},
        {"ValueNameOf16383UnitsContinues",
         lines({"[Other]", "\"" + std::string(16383, 'b') + "\"=hex:41,\\", "[Environment]", R"("TEMP"="a")"}),
         text(u"a"), u"Other"},
        {"ValueNameOfMoreBytesThanUnitsContinues",
         lines({"[Other]", "\"" + repeated("\xc3\xa9", 10000) + "\"=hex:41,\\", "[Environment]", R"("TEMP"="a")"}),
         unopened(ERROR_FILE_NOT_FOUND)},
        // The reader's own bounds (keys.h, definitions.h): 64 keys tracked (five that Wine makes,
        // Environment and the links), a link's target of 1024 units, 2048 value names in the
        // tracked keys, each counted once (beyond them, a query of a key whose names did not
        // all fit fails; the keys nothing tracks count none).
        {"SixtyFourKeysTracked", link_only_sections(58) + env({R"("TEMP"="a")"}), text(u"a")},
        {"SixtyFiveKeysBeyondTheReader", link_only_sections(59) + env({R"("TEMP"="a")"}), unopened(ERROR_BADDB)},
        {"LinkTargetOf1024Units", link_of_length(1024), text(u"far")},
        {"LinkTargetOf1025UnitsBeyondTheReader", link_of_length(1025), unopened(ERROR_BADDB)},
        {"ValueNames2048Kept", env({numbered_values(2047), numbered_values(2047), R"("TEMP"="a")"}), text(u"a")},
        {"ValueNames2049BeyondTheReader", env({numbered_values(2048), R"("TEMP"="a")"}), status(ERROR_BADDB)},
        {"ValueNames2049InAKeyNothingTracks", "[Other]\n" + numbered_values(2049) + env({R"("TEMP"="a")"}),
         text(u"a")},
    };
    return cases;
}

// A '[' the scan meets near the start of its buffer, or a hex list continuing onto the first
// line of a buffer, is judged by reading the lines again: shifted a few bytes at a time around
// the buffer's end, the same hive must read the same.
const std::vector<HiveCase>& buffer_boundaries()
{
    static std::vector<HiveCase> cases;
    if (!cases.empty())
        return cases;
    for (int shift = -8; shift <= 8; ++shift) {
        std::string filler = "[Filler]\n\"f\"=\"" + std::string(hive::tool_buffer_size - 60 + shift, 'y') + "\"\n";
        cases.push_back({"Continued" + std::to_string(shift + 8),
                         filler + lines({"\"x\"=hex:41,\\", "[Environment]", R"("TEMP"="bad")", "",
                                         "[Environment]", R"("TMP"="t")"}),
                         status(ERROR_FILE_NOT_FOUND)});
        cases.push_back({"Blanks" + std::to_string(shift + 8),
                         filler + lines({R"("x"="C:\\a")", "  \t [Environment]", R"("TEMP"="ok")"}), text(u"ok")});
    }
    return cases;
}

}  // namespace hive_cases
