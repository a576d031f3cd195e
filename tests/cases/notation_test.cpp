// The table's own notation builds both a case's hive and its expected bytes, so a slip in it
// would move both alike and pass unseen: here its escapes are checked against bytes written out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cases/case_table.h"
#include "tests/harness/files.h"

namespace {

using cases::Case;

// Loads `table` as a cases.txt; `error` holds what the loader said when it refused it.
bool load(const std::string& table, std::vector<Case>& loaded, std::string& error)
{
    harness::TempDir dir("notation");
    EXPECT_FALSE(dir.path().empty());
    std::string path = dir.path("cases.txt");
    return harness::write_file(path, table) && cases::load_table(path, loaded, error);
}

struct Notation {
    const char* text;
    std::string bytes;
};

TEST(CaseTableNotation, EscapesGiveTheirBytesInBothTheHiveAndTheExpectedOutput)
{
    const Notation rows[] = {
        {"plain, text", "plain, text"},
        {"{x41 42}{x7b}{x7d}{x0d0a}", "AB{}\r\n"},
        {"{crlf}{cr}{lf}{nul}{tab}", std::string("\r\n\r\n\0\t", 6)},
        {"{3*ab}", "ababab"},
        {"{2*{x41}{nul}}", std::string("A\0A\0", 4)},
        {"{0*a}", ""},
        {"{DEF}{DEF}", "dd"},
        {"\xE3\x82\xA2", "\xE3\x82\xA2"},
    };
    for (const Notation& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<Case> loaded;
        std::string error;
        ASSERT_TRUE(load(std::string("define: DEF d\ncase: c\nhive:\n+ ") + row.text +
                             "\nout: " + row.text + "\nstatus: 0\n",
                         loaded, error))
            << error;
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].hive, row.bytes);
        EXPECT_EQ(loaded[0].native.out, row.bytes);
    }
}

// The 1024-byte boundary of the tool's buffer is written with repeats: they must count exactly.
TEST(CaseTableNotation, RepeatsCountExactlyAtTheBufferBoundary)
{
    std::vector<Case> loaded;
    std::string error;
    ASSERT_TRUE(
        load("case: c\nhive:\n| \"TEMP\"=hex(1):{1024*00,}\nout: {511*a}{512*b}\nstatus: 0\n",
             loaded, error))
        << error;
    ASSERT_EQ(loaded.size(), 1u);
    std::string hex;
    for (int i = 0; i < 1024; ++i)
        hex += "00,";
    EXPECT_EQ(loaded[0].hive, "\"TEMP\"=hex(1):" + hex + "\n");
    EXPECT_EQ(loaded[0].native.out, std::string(511, 'a') + std::string(512, 'b'));
}

TEST(CaseTableNotation, MalformedEscapeIsRefusedWithItsLine)
{
    const char* rows[] = {"{x4}", "{xzz}", "{unknown}", "{3*a", "a}", "{*a}"};
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        std::vector<Case> loaded;
        std::string error;
        EXPECT_FALSE(
            load(std::string("case: c\nhive:\n| x\nout: ") + row + "\nstatus: 0\n", loaded, error));
        EXPECT_NE(error.find("cases.txt:4:"), std::string::npos) << error;
    }
}

}  // namespace
