// The calls' own rules: their arguments, their handles and the size protocol of a query.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/registry/support.h"

namespace {

using namespace registry;

// L511 and L512 straddle a 1024-byte buffer: 511 characters and the NUL are 512 units, or 1024
// bytes, while 512 characters need 1026. [Other] is there so that a refused second open cannot be
// put down to a missing key.
const std::string query_hive = "[Environment]\n\"TEMP\"=\"abc\"\n\"L511\"=\"" + std::string(511, 'a') +
                               "\"\n\"L512\"=\"" + std::string(512, 'a') + "\"\n[Other]\n\"TEMP\"=dword:7\n";

// Holds Environment open from SetUp to TearDown. The registry allows one open key at a time, so a
// test on this fixture queries through `key` and cannot open another beside it.
class Query : public testing::Test {
protected:
    void SetUp() override
    {
        prefix.write_body(query_hive);
        // When this fails, the test body is skipped but TearDown still runs; `key` is then 0,
        // which RegCloseKey refuses as an invalid handle.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key), ERROR_SUCCESS);
    }

    void TearDown() override { RegCloseKey(key); }

    test::ScratchPrefix prefix;
    HKEY key = 0;
};

// The size protocol of a query: which outputs it writes for which buffer.
struct SizeCase {
    const char* name;
    const char16_t* value;
    bool with_data;  // a buffer of `capacity` bytes, or none
    bool with_size;  // the size argument, holding `capacity`, or none
    DWORD capacity;
    LONG status;
    // Where no size argument is passed, this is simply `capacity` again, since the local variable
    // is never handed over.
    DWORD size;         // what the size argument holds afterwards
    DWORD type;         // what the type argument holds afterwards (it starts as 99)
    // Empty where the buffer was too short: its contents are then left unchecked.
    std::string bytes;  // the buffer's first bytes afterwards, where that is promised
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class SizeProtocol : public Query, public testing::WithParamInterface<SizeCase> {};

TEST_P(SizeProtocol, WritesTheOutputs)
{
    const SizeCase& c = GetParam();
    // The extra byte keeps data() non-null at capacity 0, so that NoRoom passes a real buffer of
    // no size and not a size query. It also gives SizeWithoutData a byte to compare.
    std::vector<BYTE> data(c.capacity + 1, 0xEE);
    DWORD type = 99;
    DWORD size = c.capacity;
    EXPECT_EQ(RegQueryValueExW(key, c.value, nullptr, &type, c.with_data ? data.data() : nullptr,
                               c.with_size ? &size : nullptr),
              c.status);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size);
    // Compares as many bytes as the case promises. RoomToSpare promises nine: the eight of the
    // value, then one that must still be 0xEE, so a write past the value shows.
    EXPECT_EQ(std::string(data.begin(), data.begin() + c.bytes.size()), c.bytes);
}

// Defined above size_cases, as `untouched` is, because the table copies both during static
// initialization, which runs in order of definition.
const std::string abc = test::utf16z(u"abc");  // 8 bytes
const std::string untouched(1, '\xEE');

// A short buffer still reports the type and the full size needed, so a caller can retry: 7 bytes
// for "abc" give ERROR_MORE_DATA and 8. An absent value changes neither output, hence type 99.
const SizeCase size_cases[] = {
    {"ExactFit", u"TEMP", true, true, 8, ERROR_SUCCESS, 8, REG_SZ, abc},
    {"RoomToSpare", u"TEMP", true, true, 64, ERROR_SUCCESS, 8, REG_SZ, abc + untouched},
    {"OneByteShort", u"TEMP", true, true, 7, ERROR_MORE_DATA, 8, REG_SZ, ""},
    {"NoRoom", u"TEMP", true, true, 0, ERROR_MORE_DATA, 8, REG_SZ, ""},
    {"SizeWithoutData", u"TEMP", false, true, 0, ERROR_SUCCESS, 8, REG_SZ, untouched},
    {"NeitherDataNorSize", u"TEMP", false, false, 8, ERROR_SUCCESS, 8, REG_SZ, untouched},
    {"AbsentValueLeavesTheOutputs", u"TMP", true, true, 8, ERROR_FILE_NOT_FOUND, 8, 99, untouched},
    // The tool's own buffer: 511 characters and their NUL fit in 1024 bytes, 512 do not.
    {"ToolBufferFull", u"L511", true, true, 1024, ERROR_SUCCESS, 1024, REG_SZ, test::utf16z(std::u16string(511, u'a'))},
    {"ToolBufferOneUnitShort", u"L512", true, true, 1024, ERROR_MORE_DATA, 1026, REG_SZ, ""},
};

INSTANTIATE_TEST_SUITE_P(Sizes, SizeProtocol, testing::ValuesIn(size_cases),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST_F(Query, RefusesBadArguments)
{
    BYTE data[8];
    DWORD size = 8;
    DWORD reserved = 0;
    // A buffer without a size is refused, since nothing tells the call how much it may write.
    EXPECT_EQ(RegQueryValueExW(key, u"TEMP", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
    // The reserved argument must be null; a pointer to a zero is refused too.
    EXPECT_EQ(RegQueryValueExW(key, u"TEMP", &reserved, nullptr, data, &size), ERROR_INVALID_PARAMETER);
}

// The tool opens one key at a time, and so may a caller: a second open is refused, and the
// key already open reads on as before.
TEST_F(Query, ASecondKeyWaitsForTheFirst)
{
    // Starts nonzero so that the check below shows the refused open clearing it.
    HKEY other = 7;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Other", 0, KEY_READ, &other), ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(other, 0u);
    BYTE data[8];
    DWORD type = 0;
    DWORD size = 8;
    ASSERT_EQ(RegQueryValueExW(key, u"TEMP", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(data, data + size), abc);
}

// Opens no key itself, so each test starts with the single slot free and must close what it opens.
class Handles : public testing::Test {
protected:
    void SetUp() override { prefix.write_body("[Environment]\n\"TEMP\"=\"a\"\n"); }

    test::ScratchPrefix prefix;
};

TEST_F(Handles, OnlyTheCurrentUserOpens)
{
    HKEY key = 1;
    constexpr HKEY local_machine = 0x80000002u;
    EXPECT_EQ(RegOpenKeyExW(local_machine, u"Environment", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Handles, AnOpenedKeyIsNoPredefinedOne)
{
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_NE(key, 0u);
    // Predefined handles such as HKEY_CURRENT_USER have the top bit set, so a handle below
    // 0x80000000 cannot be mistaken for one.
    EXPECT_LT(key, 0x80000000u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Handles, UnknownOrClosedHandlesAreRefused)
{
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"TEMP", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    // The predefined key serves as a root to open from, but is not itself accepted for a query.
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"TEMP", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(12345), ERROR_INVALID_HANDLE);
}

// Wine's answers for names it will not take.
TEST_F(Handles, NamesPastWinesLimits)
{
    HKEY key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Environment", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    std::u16string component(257, u'a');
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (u"Environment\\" + component).c_str(), 0, KEY_READ, &key),
              ERROR_INVALID_PARAMETER);
    // "Environment" takes 11 units and backslashes fill the rest, up to 32768 units, which is
    // refused. One backslash fewer, 32767, opens the key, so the refusal comes from the length and
    // not from the trailing backslashes.
    std::u16string path(32768, u'\\');
    path.replace(0, 11, u"Environment");
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_INVALID_PARAMETER);
    path.pop_back();
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);

    // The longest value name found is 16383 characters; the one of 16384 stands in the file but
    // reads as absent.
    prefix.write_body("[Environment]\n\"" + std::string(16383, 'a') + "\"=\"1\"\n\"" + std::string(16384, 'b') +
                      "\"=\"2\"\n");
    EXPECT_EQ(test::lookup(u"Environment", std::u16string(16383, u'a').c_str()), test::text(u"1"));
    EXPECT_EQ(test::lookup(u"Environment", std::u16string(16384, u'b').c_str()).status, ERROR_FILE_NOT_FOUND);
}

int lowest_free_descriptor()
{
    // dup returns the lowest free descriptor, and closing it at once leaves the table as it was.
    // Descriptor 0 must be open.
    int fd = dup(0);
    close(fd);
    return fd;
}

TEST_F(Handles, TableFullUntilAKeyCloses)
{
    std::vector<HKEY> keys;
    HKEY key;
    LONG status;
    // The bound of 100 ends the loop if opens never get refused; status is then ERROR_SUCCESS and
    // the check below fails. With one slot, the second open ends it.
    while ((status = RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key)) == ERROR_SUCCESS &&
           keys.size() < 100)
        keys.push_back(key);
    EXPECT_FALSE(keys.empty());
    EXPECT_EQ(status, ERROR_TOO_MANY_OPEN_FILES);
    ASSERT_EQ(RegCloseKey(keys.back()), ERROR_SUCCESS);
    keys.pop_back();
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key), ERROR_SUCCESS);
    keys.push_back(key);
    for (HKEY opened : keys)
        RegCloseKey(opened);
}

TEST_F(Handles, FailedOpensKeepNothing)
{
    int free_before = lowest_free_descriptor();
    HKEY key = 7;
    // Repeated so that anything kept by a failure adds up: a slot kept would turn the next status
    // into ERROR_TOO_MANY_OPEN_FILES, and a file left open would raise the lowest free descriptor.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(lowest_free_descriptor(), free_before);
    EXPECT_EQ(test::lookup(u"Environment", u"TEMP"), test::text(u"a"));
}

}  // namespace
