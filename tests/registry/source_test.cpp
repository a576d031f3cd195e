// When the file fails the reader: a read that fails at some offset, and a file that changes
// between the two readings of a query (the one that finds the last definition of the value and
// the one that copies its data). Either way the lookup must fail, so that the tool prints its
// message and nothing of a value read in part. Each case runs through the tool's buffer and
// through small ones, with which the copy must read the file again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/memory_source.h"
#include "tests/registry/support.h"

namespace {

constexpr char16_t key_name[] = u"Environment";
constexpr char16_t value_name[] = u"TEMP";
constexpr hive::Text key{key_name, 11};
constexpr hive::Text value{value_name, 4};

// What the tool's open and query come to: the first status that is not ok, or ok with the data.
struct Answer {
    hive::Status status;
    std::string data;

    bool operator==(const Answer& other) const { return status == other.status && data == other.data; }
};

void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << "{status " << static_cast<int>(answer.status) << ", " << answer.data.size() << " bytes}";
}

Answer look_up(const hive::Source& source, std::size_t buffer_size)
{
    std::vector<std::uint8_t> storage(buffer_size);
    const hive::Buffer buffer{storage.data(), storage.size()};
    hive::Section section;
    hive::Status status = hive::find_key(source, buffer, key, hive::Arch::unknown, &section);
    if (status != hive::Status::ok)
        return {status, {}};
    std::string data(1024, '\0');
    hive::Value found{};
    status = hive::find_value(source, buffer, section, key, value, reinterpret_cast<std::uint8_t*>(data.data()),
                              data.size(), &found);
    if (status != hive::Status::ok)
        return {status, {}};
    return {status, data.substr(0, found.size)};
}

const Answer failed{hive::Status::read_failed, {}};
const Answer abc{hive::Status::ok, test::utf16z(u"abc")};

const std::size_t buffer_sizes[] = {2, 7, 16, hive::tool_buffer_size};

// The bytes of the file, and then an error from the read that reaches offset `failing_at`
// (a read that starts before it stops short of it).
class FailingSource final : public hive::Source {
public:
    FailingSource(const std::string& file, std::uint64_t failing_at) : file_(file), failing_at_(failing_at) {}

    long read(std::uint64_t offset, void* into, std::size_t size) const override
    {
        if (offset >= failing_at_)
            return -1;
        std::size_t before = static_cast<std::size_t>(std::min<std::uint64_t>(size, failing_at_ - offset));
        return hive::MemorySource(file_.data(), file_.size()).read(offset, into, before);
    }

private:
    const std::string& file_;
    std::uint64_t failing_at_;
};

const std::string hive_file = std::string(test::header) +
                              "[Other]\n\"x\"=\"y\"\n[Environment] 1\n\"TEMP\"=\"abc\"\n[Later]\n\"z\"=\"w\"\n";

struct FailingCase {
    const char* name;
    std::uint64_t failing_at;
    Answer expected;
};

const FailingCase failing_cases[] = {
    {"AtTheStart", 0, failed},
    {"InTheHeader", 10, failed},
    {"InASectionBefore", hive_file.find("\"y\""), failed},
    {"AtTheSectionLine", hive_file.find("[Environment]"), failed},
    {"InsideTheData", hive_file.find("abc") + 1, failed},
    // A later line may define the value again: the reader cannot know the value until the end.
    {"InALaterSection", hive_file.find("[Later]") + 3, failed},
    {"AtTheEnd", hive_file.size(), failed},
    {"Never", hive_file.size() + 1, abc},
};

void PrintTo(const FailingCase& c, std::ostream* out) { *out << c.name; }

class FailingRead : public testing::TestWithParam<FailingCase> {};

TEST_P(FailingRead, FailsTheLookup)
{
    const FailingSource source(hive_file, GetParam().failing_at);
    for (std::size_t size : buffer_sizes) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + " bytes");
        EXPECT_EQ(look_up(source, size), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, FailingRead, testing::ValuesIn(failing_cases),
                         [](const testing::TestParamInfo<FailingCase>& info) { return info.param.name; });

// One file until the reader, having read to its end, goes back to read again what it had
// passed (the copy: the query reads to the end of the hive to find the last definition), the
// other one from then on.
class ChangingSource final : public hive::Source {
public:
    ChangingSource(const std::string& before, const std::string& after) : before_(before), after_(after) {}

    long read(std::uint64_t offset, void* into, std::size_t size) const override
    {
        if (reached_end_ && offset < furthest_)
            changed_ = true;
        const std::string& file = changed_ ? after_ : before_;
        long count = hive::MemorySource(file.data(), file.size()).read(offset, into, size);
        reached_end_ = reached_end_ || count == 0;
        furthest_ = std::max<std::uint64_t>(furthest_, offset + static_cast<std::uint64_t>(std::max(count, 0L)));
        return count;
    }

private:
    const std::string& before_;
    const std::string& after_;
    mutable std::uint64_t furthest_ = 0;
    mutable bool reached_end_ = false;
    mutable bool changed_ = false;
};

struct ChangingCase {
    const char* name;
    std::string after;  // the lines of the Environment section, when the copy reads them
    Answer expected;
};

const std::string section_line = std::string(test::header) + "[Environment]\n";

const ChangingCase changing_cases[] = {
    {"Unchanged", "\"TEMP\"=\"abc\"\n", abc},
    {"Longer", "\"TEMP\"=\"abcdef\"\n", failed},
    {"Shorter", "\"TEMP\"=\"ab\"\n", failed},
    {"SameSizeOtherText", "\"TEMP\"=\"abd\"\n", failed},
    {"OtherType", "\"TEMP\"=dword:1\n", failed},
    {"CutInsideTheData", "\"TEMP\"=\"ab", failed},
    {"CutBeforeTheData", "\"TE", failed},
};

void PrintTo(const ChangingCase& c, std::ostream* out) { *out << c.name; }

class ChangingFile : public testing::TestWithParam<ChangingCase> {};

TEST_P(ChangingFile, FailsTheLookup)
{
    const std::string before = section_line + "\"TEMP\"=\"abc\"\n";
    const std::string after = section_line + GetParam().after;
    // Through the tool's buffer this small file is read once: the copy comes from the buffer.
    for (std::size_t size : {2, 7, 16}) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + " bytes");
        const ChangingSource source(before, after);
        EXPECT_EQ(look_up(source, size), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangingFile, testing::ValuesIn(changing_cases),
                         [](const testing::TestParamInfo<ChangingCase>& info) { return info.param.name; });

}  // namespace
