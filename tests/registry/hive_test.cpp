// What a hive's text reads back as through the registry calls: one table per concern, each
// case a hive (after its header line), the key and value asked for, and the exact result, as
// Wine 8 reads the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/registry/memory_source.h"
#include "tests/harness/files.h"
#include "tests/registry/hive_cases.h"

namespace {

using namespace registry;
using hive_cases::HiveCase;
using test::bytes;
using test::lines;
using test::Result;
using test::status;
using test::text;
using test::typed;
using test::unopened;

class Hive : public testing::TestWithParam<HiveCase> {
protected:
    test::ScratchPrefix prefix;
};

TEST_P(Hive, ReadsBack)
{
    const HiveCase& c = GetParam();
    prefix.use_server(c.server);
    if (c.system_arch)
        prefix.write_system(c.system_arch);
    prefix.write_body(c.body);
    EXPECT_EQ(test::lookup(c.key, c.value), c.expected);
}

std::string name_of(const testing::TestParamInfo<HiveCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(DataForms, Hive, testing::ValuesIn(hive_cases::data_forms()), name_of);
INSTANTIATE_TEST_SUITE_P(BrokenLines, Hive, testing::ValuesIn(hive_cases::broken_lines()), name_of);
INSTANTIATE_TEST_SUITE_P(Escapes, Hive, testing::ValuesIn(hive_cases::escapes()), name_of);
INSTANTIATE_TEST_SUITE_P(NamesAndSections, Hive, testing::ValuesIn(hive_cases::names_and_sections()), name_of);
INSTANTIATE_TEST_SUITE_P(Metadata, Hive, testing::ValuesIn(hive_cases::metadata()), name_of);
INSTANTIATE_TEST_SUITE_P(OutsideAndLimits, Hive, testing::ValuesIn(hive_cases::outside_and_limits()), name_of);
INSTANTIATE_TEST_SUITE_P(BufferBoundaries, Hive, testing::ValuesIn(hive_cases::buffer_boundaries()), name_of);

// The first line decides whether the file is a hive at all.
struct HeaderCase {
    const char* name;
    std::string first_line;
    LONG status;
};

class Header : public testing::TestWithParam<HeaderCase> {
protected:
    test::ScratchPrefix prefix;
};

TEST_P(Header, DecidesWhetherTheFileLoads)
{
    prefix.write_hive(GetParam().first_line + "[Environment]\n\"TEMP\"=\"a\"\n");
    EXPECT_EQ(test::lookup(u"Environment", u"TEMP").status, GetParam().status);
}

const HeaderCase headers[] = {
    {"Exact", "WINE REGISTRY Version 2\n", ERROR_SUCCESS},
    {"CrLf", "WINE REGISTRY Version 2\r\n", ERROR_SUCCESS},
    {"NulThenAnything", std::string("WINE REGISTRY Version 2\0junk\n", 29), ERROR_SUCCESS},
    {"CrThenNul", std::string("WINE REGISTRY Version 2\r\0\n", 26), ERROR_BADDB},
    {"CrAlone", "WINE REGISTRY Version 2\r", ERROR_BADDB},
    {"TrailingBlank", "WINE REGISTRY Version 2 \n", ERROR_BADDB},
    {"TrailingText", "WINE REGISTRY Version 2x\n", ERROR_BADDB},
    {"LowerCase", "wine registry version 2\n", ERROR_BADDB},
    {"OtherVersion", "WINE REGISTRY Version 3\n", ERROR_BADDB},
    {"ByteOrderMark", "\xef\xbb\xbfWINE REGISTRY Version 2\n", ERROR_BADDB},
    {"BlankLineFirst", "\nWINE REGISTRY Version 2\n", ERROR_BADDB},
    {"Indented", " WINE REGISTRY Version 2\n", ERROR_BADDB},
    {"Truncated", "WINE REGISTRY Vers", ERROR_BADDB},
};

// The fuzzer's way in, a hive in memory, read through buffers of every size down to 2 bytes:
// each refill, each return to a section line and each second reading of a value then crosses the
// buffer's edge somewhere, and must not change what the hive says.
class BufferSize : public testing::TestWithParam<std::size_t> {};

// What the reading must give: the open's status, the query's where the key opens, and the type
// and bytes where the value is found.
struct Lookup {
    const char16_t* key;
    const char16_t* value;
    hive::Status open;
    hive::Status query;
    Result found;
};

constexpr hive::Status ok = hive::Status::ok;
constexpr hive::Status not_found = hive::Status::not_found;

TEST_P(BufferSize, ReadsTheSame)
{
    const std::string file =
        test::header + lines({"[Other]", R"("x"="C:\\a")", "[Zeta] [Inline]", R"("TEMP"="z")", "[Environment]",
                              R"("TEMP"="a")",
                              // The section line is a continuation: TEMP is still Environment's.
                              "\"x\"=hex:41,\\", "[Environment]", R"("TEMP"="later")",
                              "[Other]", "\"y\"=hex:41,\\", "  [Environment]", R"("TMP"="hidden")", "",
                              "  [environment] 1", "\"TMP\"=hex(2):41,00,\\", "  42,00,00,00",
                              R"("ESC"="\x3042\101\\\"z")", "\"UTF\"=\"\xf0\x9f\x98\x80\xe3\x81\"",
                              "[Environment\\\\Sub]", R"("TEMP"="sub")",
                              // Refused: the #arch= after it is outside any key, and names
                              // another architecture, so loading stops there.
                              "[Refused", R"("v"="a[b")", "  [c", "#arch=win64", "[Environment]",
                              R"("LATE"="l")"});
    const Lookup lookups[] = {
        {u"Environment", u"TEMP", ok, ok, text(u"later")},
        {u"Environment", u"TMP", ok, ok, typed(REG_EXPAND_SZ, bytes({0x41, 0, 0x42, 0, 0, 0}))},
        {u"Environment", u"ESC", ok, ok, text(u"\u3042A\\\"z")},
        {u"Environment", u"UTF", ok, ok, text(u"\U0001F600")},
        {u"Environment", u"x", ok, ok, typed(REG_NONE, "")},
        {u"Other", u"TMP", ok, ok, text(u"hidden")},
        {u"Environment\\Sub", u"TEMP", ok, ok, text(u"sub")},
        {u"Environment", u"LATE", ok, not_found, {}},
        // A '[' inside a section line is no section, whichever buffer it begins.
        {u"Inline", u"TEMP", not_found, ok, {}},
    };
    std::vector<std::uint8_t> storage(GetParam());
    const hive::Buffer buffer{storage.data(), storage.size()};
    const hive::MemorySource source(file.data(), file.size());
    for (const Lookup& lookup : lookups) {
        std::u16string key = lookup.key;
        std::u16string name = lookup.value;
        SCOPED_TRACE(std::string(key.begin(), key.end()) + " " + std::string(name.begin(), name.end()));
        std::string data(64, '\0');
        hive::Reading reading = hive::read_value(source, buffer, hive::Arch::win32, {key.data(), key.size()},
                                                 {name.data(), name.size()},
                                                 reinterpret_cast<std::uint8_t*>(data.data()), data.size());
        EXPECT_EQ(reading.open, lookup.open);
        if (reading.open != ok || lookup.open != ok)
            continue;
        EXPECT_EQ(reading.query, lookup.query);
        if (reading.query == ok && lookup.query == ok) {
            EXPECT_EQ(typed(reading.value.type, data.substr(0, reading.value.size)), lookup.found);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferSize, testing::Values(2, 3, 5, 8, 13, 64, hive::tool_buffer_size));

// Without system.reg, WINEARCH=win32 is what makes Wine's server take the prefix for win32.
TEST(WineArchWithoutSystemReg, MakesThePrefixWin32)
{
    test::ScratchPrefix prefix;
    prefix.write_body(lines({"#arch=win32", "[Environment]", R"("TEMP"="a")"}));
    ASSERT_TRUE(prefix.environment().set("WINEARCH", "win32"));
    EXPECT_EQ(test::lookup(u"Environment", u"TEMP"), text(u"a"));
    ASSERT_TRUE(prefix.environment().set("WINEARCH", "win64"));
    EXPECT_EQ(test::lookup(u"Environment", u"TEMP"), unopened(ERROR_FILE_NOT_FOUND));
}

// A system.reg whose architecture depends on more keys than the reader keeps track of (links in
// 70 keys, then an "#arch=" after a refused section line) is refused, not taken for win32.
TEST(SystemRegBeyondTheReader, RefusesTheHive)
{
    test::ScratchPrefix prefix;
    std::string system = test::header;
    for (int i = 0; i < 70; ++i)
        system += "[L" + std::to_string(i) + "]\n#link\n\"SymbolicLinkValue\"=hex(6):5c,00\n";
    system += "[unclosed\n#arch=win64\n";
    ASSERT_TRUE(harness::write_file(prefix.path() + "/system.reg", system));
    prefix.write_body(lines({"#arch=win64", "[Environment]", R"("TEMP"="a")"}));
    EXPECT_EQ(test::lookup(u"Environment", u"TEMP"), unopened(ERROR_BADDB));
}

// A link on system.reg's root takes every later section through it: with no target, "[Software]"
// is refused, and the "#arch=" after it is outside any key.
TEST(SystemRegRootLink, RefusesTheSectionsAfterIt)
{
    test::ScratchPrefix prefix;
    ASSERT_TRUE(harness::write_file(prefix.path() + "/system.reg",
                                    test::header + lines({"[]", "#link", "[Software]", "#arch=win64"})));
    prefix.write_body(lines({"#arch=win64", "[Environment]", R"("TEMP"="a")"}));
    EXPECT_EQ(test::lookup(u"Environment", u"TEMP"), text(u"a"));
}

// The server's width is looked for only where it changes the answer: a number past 32 bits.
struct WidthCase {
    const char* name;
    std::string body;
    bool asked;
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.name; }

const WidthCase width_cases[] = {
    {"Text", lines({"[Environment]", R"("TEMP"="a")"}), false},
    {"DwordOf32Bits", lines({"[Environment]", "\"TEMP\"=dword:-ffffffff"}), false},
    {"DwordPast32Bits", lines({"[Environment]", "\"TEMP\"=dword:100000000"}), true},
    {"TypePast32Bits", lines({"[Environment]", "\"TEMP\"=hex(100000001):41,00"}), true},
    {"ItemPast32Bits", lines({"[Environment]", "\"TEMP\"=hex:100000041"}), true},
};

class Width : public testing::TestWithParam<WidthCase> {};

int width_asked = 0;

wine::ServerWidth count_and_answer_64_bits()
{
    ++width_asked;
    return wine::ServerWidth::bits64;
}

TEST_P(Width, IsAskedForOnlyWhereItMatters)
{
    const std::string file = test::header + GetParam().body;
    std::vector<std::uint8_t> storage(hive::tool_buffer_size);
    const hive::Buffer buffer{storage.data(), storage.size()};
    std::uint8_t data[64];
    width_asked = 0;
    const wine::Server server(count_and_answer_64_bits);
    hive::Reading reading = hive::read_value(hive::MemorySource(file.data(), file.size()), buffer, hive::Arch::win32,
                                             hive::text_of(u"Environment"), hive::text_of(u"TEMP"), data, sizeof data,
                                             server);
    EXPECT_EQ(reading.query, hive::Status::ok);
    EXPECT_EQ(width_asked, GetParam().asked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Numbers, Width, testing::ValuesIn(width_cases),
                         [](const testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

TEST(HeaderOnly, EmptyFileIsNoHive)
{
    test::ScratchPrefix prefix;
    prefix.write_hive("");
    EXPECT_EQ(test::lookup(u"", nullptr).status, ERROR_BADDB);
}

INSTANTIATE_TEST_SUITE_P(Headers, Header, testing::ValuesIn(headers),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

}  // namespace
