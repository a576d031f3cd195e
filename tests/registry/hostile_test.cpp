// Hives built to hurt a reader: lines of hundreds of MiB (holes of a sparse file, or real
// bytes), lists and continuations that go on and on, headers that never close, strings of
// nothing but escapes, and values cut off at every byte. Each must read as Wine would read it,
// without a crash or a hang; what they cost is the benchmark's business.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "tests/registry/support.h"

namespace {

using namespace registry;
using test::Result;

// Builds user.reg piece by piece without holding it in memory.
class HiveWriter {
public:
    explicit HiveWriter(const std::string& path)
        : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
        append(test::header);
    }
    ~HiveWriter() { close(fd_); }
    HiveWriter(const HiveWriter&) = delete;
    HiveWriter& operator=(const HiveWriter&) = delete;

    HiveWriter& append(std::string_view text)
    {
        while (!text.empty()) {
            ssize_t written = write(fd_, text.data(), text.size());
            if (written <= 0) {
                ADD_FAILURE() << "writing the hive";
                return *this;
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return *this;
    }

    HiveWriter& repeat(std::string_view pattern, std::size_t count)
    {
        std::string chunk;
        while (count > 0) {
            chunk.clear();
            for (; count > 0 && chunk.size() < (1 << 20); --count)
                chunk.append(pattern);
            append(chunk);
        }
        return *this;
    }

    // `size` bytes that read as NULs and take no room: a sparse file.
    HiveWriter& hole(off_t size)
    {
        off_t end = lseek(fd_, 0, SEEK_END);
        if (ftruncate(fd_, end + size) != 0)
            ADD_FAILURE() << "ftruncate";
        lseek(fd_, 0, SEEK_END);
        return *this;
    }

private:
    int fd_;
};

constexpr off_t mebibyte = 1 << 20;

class Hostile : public testing::Test {
protected:
    Result temp(DWORD capacity = 1024) { return test::lookup(u"Environment", u"TEMP", capacity); }

    // The size a query without a buffer reports, or 0 when it fails.
    DWORD size_of(const char16_t* value)
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return 0;
        DWORD size = 0;
        LONG status = RegQueryValueExW(key, value, nullptr, nullptr, nullptr, &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? size : 0;
    }

    test::ScratchPrefix prefix;
    HiveWriter hive{prefix.hive_path()};
};

TEST_F(Hostile, HoleInALineOutsideTheKey)
{
    hive.append("[Other]\n\"x\"=\"").hole(512 * mebibyte).append("\n[Environment]\n\"TEMP\"=\"after\"\n");
    EXPECT_EQ(temp(), test::text(u"after"));
}

// What the loader sees of a line ends at its first NUL: the string is broken, which empties the
// value; the NULs after it come as lines of a buffer's worth each, which are empty.
TEST_F(Hostile, HoleInAValueOfTheKey)
{
    hive.append("[Environment]\n\"TEMP\"=\"before\"\n\"TEMP\"=\"abc").hole(256 * mebibyte).append("\n\"TMP\"=\"t\"\n");
    EXPECT_EQ(temp(), test::typed(REG_NONE, ""));
    EXPECT_EQ(test::lookup(u"Environment", u"TMP"), test::text(u"t"));
}

TEST_F(Hostile, HoleToTheEndOfTheFile)
{
    hive.append("[Environment]\n\"TEMP\"=\"before\"\n\"TEMP\"=\"").hole(256 * mebibyte);
    EXPECT_EQ(temp(), test::typed(REG_NONE, ""));
}

TEST_F(Hostile, HugeLineToTheEndOfTheFile)
{
    hive.append("[Other]\n\"x\"=\"").repeat("a\\\\", 32 * mebibyte);
    EXPECT_EQ(temp(), test::unopened(ERROR_FILE_NOT_FOUND));
}

TEST_F(Hostile, HugeValue)
{
    hive.append("[Environment]\n\"TEMP\"=\"").repeat("a", 64 * mebibyte).append("\"\n");
    EXPECT_EQ(size_of(u"TEMP"), 128 * mebibyte + 2);
    EXPECT_EQ(temp().status, ERROR_MORE_DATA);
}

TEST_F(Hostile, OneMebibyteValue)
{
    hive.append("[Environment]\n\"TEMP\"=\"").repeat("a", mebibyte / 2).append("\"\n");
    EXPECT_EQ(temp().status, ERROR_MORE_DATA);
    EXPECT_EQ(temp(4 * mebibyte), test::text(std::u16string(mebibyte / 2, u'a')));
}

TEST_F(Hostile, ContinuationThatNeverEnds)
{
    hive.append("[Environment]\n\"TEMP\"=\"old\"\n\"TEMP\"=hex:41,\\\n").repeat("  41,42,\\\n", mebibyte);
    EXPECT_EQ(temp(), test::typed(REG_NONE, ""));
}

TEST_F(Hostile, MillionsOfHexBytes)
{
    std::string line;
    for (int i = 0; i < 25; ++i)
        line += "41,";
    hive.append("[Environment]\n\"TEMP\"=hex:").repeat(line + "\\\n  ", 120000).append("41\n");
    EXPECT_EQ(size_of(u"TEMP"), 3000001u);
    EXPECT_EQ(temp(4 * mebibyte), test::typed(3, std::string(3000001, 'A')));
}

TEST_F(Hostile, SectionHeaderThatNeverCloses)
{
    hive.append("[Environment").repeat("a\\\\", 8 * mebibyte).append("\n\"TEMP\"=\"x\"\n");
    EXPECT_EQ(temp(), test::unopened(ERROR_FILE_NOT_FOUND));
}

TEST_F(Hostile, LinesOfBrackets)
{
    hive.repeat("[", 16 * mebibyte).append("\n").repeat(" [", 8 * mebibyte);
    hive.append("\n[Environment]\n\"TEMP\"=\"a\"\n");
    EXPECT_EQ(temp(), test::text(u"a"));
}

// A backslash on the line before every section makes the reader check each one again.
TEST_F(Hostile, EverySectionAfterABackslash)
{
    hive.repeat("[Other]\n\"x\"=\"C:\\\\a\"\n", 500000).append("[Environment]\n\"TEMP\"=\"a\"\n");
    EXPECT_EQ(temp(), test::text(u"a"));
}

TEST_F(Hostile, NothingButEscapes)
{
    hive.append("[Environment]\n\"TEMP\"=\"").repeat("\\\\", mebibyte).append("\"\n");
    hive.append("\"TMP\"=\"").repeat("\\x3042\\101\\n", mebibyte / 2).append("\"\n");
    EXPECT_EQ(temp(4 * mebibyte), test::text(std::u16string(mebibyte, u'\\')));
    EXPECT_EQ(size_of(u"TMP"), 3 * mebibyte + 2);
}

// Cut before its '=', a line defines nothing and the TEMP before it stands; cut inside a string,
// the string is broken and TEMP is left empty, of type REG_NONE; once the closing quote is in,
// it is the value. Other forms read as whatever their cut-off text parses as, but never fail;
// whole, each form reads as its value.
TEST(Truncated, EveryForm)
{
    struct Form {
        std::string line;
        Result whole;
    };
    const Form forms[] = {
        {R"("TEMP"="new \x41\101\"")", test::text(u"new AA\"")},
        {R"("TEMP"=str(2):"%new%")", test::typed(REG_EXPAND_SZ, test::utf16z(u"%new%"))},
        {R"("TEMP"=str(7):"a\0b\0")",
         test::typed(REG_MULTI_SZ, test::utf16z(std::u16string_view(u"a\0b\0", 4)))},
        {R"("TEMP"=dword:0000001f)", test::typed(REG_DWORD, test::bytes({0x1f, 0, 0, 0}))},
        {R"("TEMP"=hex:00,ff,10)", test::typed(REG_BINARY, test::bytes({0, 0xff, 0x10}))},
        {"\"TEMP\"=hex(2):41,00,\\\r\n  42,00,00,00",
         test::typed(REG_EXPAND_SZ, test::bytes({0x41, 0, 0x42, 0, 0, 0}))},
        {"\"TEMP\"=\"\xe3\x81\x82\xf0\x9f\x98\x80\"", test::text(u"\u3042\U0001F600")},
    };
    test::ScratchPrefix prefix;
    const std::string before = "[Environment]\n\"TEMP\"=\"old\"\n";
    for (const Form& f : forms) {
        const std::string& form = f.line;
        std::size_t closing = form.rfind('"');
        bool string_form = form.back() == '"';
        Result whole;
        for (std::size_t cut = 0; cut <= form.size(); ++cut) {
            prefix.write_body(before + form.substr(0, cut));
            Result result = test::lookup(u"Environment", u"TEMP");
            SCOPED_TRACE(form + " cut at " + std::to_string(cut));
            ASSERT_EQ(result.status, ERROR_SUCCESS);
            const std::size_t name_and_equals = 7;
            if (cut < name_and_equals) {
                EXPECT_EQ(result, test::text(u"old"));
            } else if (string_form && cut <= closing) {
                EXPECT_EQ(result, test::typed(REG_NONE, ""));
            }
            whole = result;
        }
        EXPECT_EQ(whole, f.whole) << form;
    }
}

}  // namespace
