// When the file fails the reader: a read that fails at some offset, and a file that changes
// between two reads (Wine rewrites user.reg while its server runs): it shrinks, grows or changes
// after the reader's Nth read, whatever it was reading then. A failed read fails the lookup; a
// change fails it, or gives a value that one of the two files holds whole, never a mixture of
// the two, and never a read outside the reader's buffer (the sanitizer build runs these too).
// Each case runs through the tool's buffer and through small ones, with which every reading
// crosses a refill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/registry/memory_source.h"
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
    std::string data(1024, '\0');
    hive::Reading reading = hive::read_value(source, buffer, hive::Arch::win32, key, value,
                                             reinterpret_cast<std::uint8_t*>(data.data()), data.size());
    if (reading.open != hive::Status::ok)
        return {reading.open, {}};
    if (reading.query != hive::Status::ok)
        return {reading.query, {}};
    return {reading.query, data.substr(0, reading.value.size)};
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

// A long section whose line ends in a backslash before the key's, as a hostile writer left it,
// then the key with a later definition of the value.
const std::string long_line = "\"x\"=hex:" + std::string(100 * 1024, 'a') + "\\\n";
const std::string changing_hive = std::string(test::header) + "[Other]\n" + long_line + "[Z] 1\n" +
                                  "[Environment]\n\"TEMP\"=\"abc\"\n[Later]\n\"z\"=\"w\"\n[Environment]\n" +
                                  "\"TEMP\"=\"later\"\n";

struct ChangingCase {
    const char* name;
    std::string after;
};

void PrintTo(const ChangingCase& c, std::ostream* out) { *out << c.name; }

std::string cut(std::size_t at) { return changing_hive.substr(0, at); }

const ChangingCase changing_cases[] = {
    {"ShrinksToNothing", ""},
    {"ShrinksInsideTheLongLine", cut(changing_hive.find(long_line) + 5000)},
    {"ShrinksAfterTheLongLine", cut(changing_hive.find("[Z]"))},
    {"ShrinksInsideTheData", cut(changing_hive.find("abc") + 1)},
    {"ShrinksBeforeTheLaterDefinition", cut(changing_hive.find("[Later]"))},
    {"GrowsWithALaterDefinition", changing_hive + "[Environment]\n\"TEMP\"=\"grown\"\n"},
    {"GrowsInFront", std::string(test::header) + "[A]\n\"TEMP\"=\"front\"\n" + changing_hive.substr(24)},
    {"ChangesTheValueInPlace", changing_hive.substr(0, changing_hive.find("later")) + "LATER\"\n"},
    // The key's last section is another key's: its lines are not the key's.
    {"RenamesTheKeysLastSection", changing_hive.substr(0, changing_hive.rfind("[Environment]")) +
                                      "[Environmenu]\n\"TEMP\"=\"LATER\"\n"},
    {"LosesTheLongLinesBackslash", changing_hive.substr(0, changing_hive.find(long_line)) + "\"x\"=\"short\"\n" +
                                       changing_hive.substr(changing_hive.find("[Z]"))},
};

class ChangingFile : public testing::TestWithParam<ChangingCase> {};

// The reads of a look-up through `buffer_size` bytes: the open's, and all of them.
struct ReadCounts {
    std::size_t open;
    std::size_t all;
};

ReadCounts count_reads(const hive::MemorySource& file, std::size_t buffer_size)
{
    std::vector<std::uint8_t> storage(buffer_size);
    const hive::Buffer buffer{storage.data(), storage.size()};
    static hive::OpenKey opened;
    hive::SwitchingSource opening(file, file, 0);
    hive::open_key(opening, buffer, hive::Arch::win32, wine::ServerWidth::bits64, key, &opened);
    hive::SwitchingSource whole(file, file, 0);
    look_up(whole, buffer_size);
    return {opening.reads(), whole.reads()};
}

// A change after every one of the first reads and of the query's (all from the last of the
// open's on), and after a spread of the others, up to one past the last read a steady file needs.
std::vector<std::size_t> switch_points(ReadCounts reads)
{
    std::vector<std::size_t> points;
    std::size_t query = reads.open > 0 ? reads.open - 1 : 0;
    for (std::size_t n = 0; n <= reads.all + 1;) {
        points.push_back(n);
        n += n < 40 || n >= query ? 1 : std::min(1 + reads.all / 60, query - n);
    }
    return points;
}

TEST_P(ChangingFile, GivesOneFileOrFails)
{
    const std::string& after = GetParam().after;
    for (std::size_t size : buffer_sizes) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + " bytes");
        const hive::MemorySource steady_before(changing_hive.data(), changing_hive.size());
        const hive::MemorySource steady_after(after.data(), after.size());
        const Answer answers[] = {look_up(steady_before, size), look_up(steady_after, size)};
        ReadCounts reads = count_reads(steady_before, size);
        for (std::size_t at : switch_points(reads)) {
            // A change of size while the query reads is the registry calls' to see: they compare
            // the file's size and times before and after it (changed_file_test.cpp).
            if (at >= reads.open && after.size() != changing_hive.size())
                continue;
            const hive::SwitchingSource source(steady_before, steady_after, at);
            Answer answer = look_up(source, size);
            EXPECT_TRUE(answer.status != hive::Status::ok || answer == answers[0] || answer == answers[1])
                << "switched after read " << at << ": status " << static_cast<int>(answer.status) << ", "
                << answer.data.size() << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangingFile, testing::ValuesIn(changing_cases),
                         [](const testing::TestParamInfo<ChangingCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The bytes that the reads of a source reach, from the start of the file.
class ReachSource final : public hive::Source {
public:
    explicit ReachSource(const std::string& file) : file_(file) {}

    long read(std::uint64_t offset, void* into, std::size_t size) const override
    {
        long count = hive::MemorySource(file_.data(), file_.size()).read(offset, into, size);
        if (count > 0 && offset + static_cast<std::uint64_t>(count) > reach_)
            reach_ = offset + static_cast<std::uint64_t>(count);
        return count;
    }

    std::uint64_t reach() const { return reach_; }

private:
    const std::string& file_;
    mutable std::uint64_t reach_ = 0;
};

std::string system_reg_with(const std::string& head)
{
    std::string file = head;
    while (file.size() < (1 << 20))
        file += "[Software\\\\Key" + std::to_string(file.size()) + "] 1\n\"v\"=\"x\"\n";
    return file;
}

// system.reg is read only as far as its architecture needs: Wine's own names it in its fourth
// line, and a prefix's is megabytes long.
TEST(SystemRegArch, ReadsOnlyWhatFindingItNeeds)
{
    std::vector<std::uint8_t> storage(hive::tool_buffer_size);
    const hive::Buffer buffer{storage.data(), storage.size()};
    const std::string wines = system_reg_with(std::string(test::header) +
                                              ";; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n");
    const ReachSource source(wines);
    hive::Arch arch;
    EXPECT_EQ(hive::find_arch(source, buffer, wine::ServerWidth::bits64, &arch), hive::Status::ok);
    EXPECT_EQ(arch, hive::Arch::win64);
    EXPECT_LE(source.reach(), 4096u);

    // Further on, the reads go on as far as it takes.
    const std::string late = system_reg_with(std::string(test::header) + std::string(100000, ';') + "\n[unclosed\n" +
                                             "#arch=win64\n");
    EXPECT_EQ(hive::find_arch(ReachSource(late), buffer, wine::ServerWidth::bits64, &arch),
              hive::Status::ok);
    EXPECT_EQ(arch, hive::Arch::win64);
}

}  // namespace
