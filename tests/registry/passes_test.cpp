// How much of the file a look-up reads: the open reads the hive once, and the query reads only
// the value's lines again, however the key's sections lie in the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/tool_text.h"
#include "tests/registry/memory_source.h"
#include "tests/registry/support.h"

namespace {

// The bytes of a hive in memory, and how many of them the reader has asked for.
class CountingSource final : public hive::Source {
public:
    explicit CountingSource(const std::string& file) : file_(file.data(), file.size()) {}

    long read(std::uint64_t offset, void* into, std::size_t size) const override
    {
        long count = file_.read(offset, into, size);
        if (count > 0)
            bytes_ += static_cast<std::uint64_t>(count);
        return count;
    }

    std::uint64_t bytes() const { return bytes_; }

private:
    hive::MemorySource file_;
    mutable std::uint64_t bytes_ = 0;
};

const std::string filler = "\"f\"=\"" + std::string(200, 'y') + "\"\n";

struct PassCase {
    const char* name;
    std::string body;
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

const PassCase pass_cases[] = {
    {"KeyFirstAndLastOverALongSectionOfItsOwn",
     test::lines({"[Environment]", R"("TEMP"="first")"}) + "[Environment]\n" + harness::repeated(filler, 4000) +
         test::lines({"[Environment]", R"("TEMP"="last")"})},
    {"KeyFirstAfterALongOtherKey", "[Other]\n" + harness::repeated(filler, 4000) + test::lines({"[Environment]", R"("TEMP"="last")"})},
    {"ManySectionsOfTheKey", harness::repeated("[Environment]\n" + filler, 400) + test::lines({"[Environment]", R"("TEMP"="last")"})},
    {"ValueDefinedEarlyThenALongTail",
     test::lines({"[Environment]", R"("TEMP"="last")"}) + "[Environment]\n" + harness::repeated(filler, 4000)},
};

class Passes : public testing::TestWithParam<PassCase> {};

TEST_P(Passes, TheFileIsReadOnce)
{
    const std::string file = test::header + GetParam().body;
    std::vector<std::uint8_t> storage(hive::tool_buffer_size);
    const hive::Buffer buffer{storage.data(), storage.size()};
    std::uint8_t data[1024];
    CountingSource source(file);
    hive::Reading reading = hive::read_value(source, buffer, hive::Arch::win32, hive::text_of(u"Environment"),
                                             hive::text_of(u"TEMP"), data, sizeof data);
    ASSERT_EQ(reading.query, hive::Status::ok);
    ASSERT_EQ(reading.value.size, test::utf16z(u"last").size());
    // The query's own reading of the value's lines reads at most one buffer's worth.
    EXPECT_LE(source.bytes(), file.size() + buffer.size);
}

INSTANTIATE_TEST_SUITE_P(Hives, Passes, testing::ValuesIn(pass_cases),
                         [](const testing::TestParamInfo<PassCase>& info) { return info.param.name; });

}  // namespace
