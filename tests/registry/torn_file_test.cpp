// The registry calls, made as the tool makes them, on a user.reg that a writer turns from one
// version into another while they read it. The program reads through a pread of its own (it is
// linked with --wrap=pread), after whose chosen read of the file the writer acts, at each read in
// turn. Whatever the writer, the value is never one made of two versions: the calls answer as one
// version does, or fail (the tool then prints one of its two messages).
// - A writer that renames a new file over user.reg, as Wine's server saves it: the calls read the
//   file they opened to its end. They may fail, since the rename stamps the change time of that
//   file, which they compare.
// - A writer that rewrites the file in place. Linux stamps a file's times when a write() starts,
//   and the bytes it lands later leave them as they are; the test's writer lands its bytes with
//   write()s of its own, so the program's fstat (it is linked with --wrap=fstat too) reports the
//   times that the write stamped at its start. A write whose stamp the open did not see fails the
//   query, whatever was read; one whose stamp it saw is told only by the bytes read again.
// A write held open across the whole read has no test: a reader that takes no lock cannot see
// it, and nothing it may answer then is right.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "envpeek/lookup.h"
#include "registry/source.h"
#include "tests/registry/support.h"

namespace {

using namespace registry;

enum class Writer {
    renames,            // a new file renamed over user.reg
    stamps_while_read,  // in place, its start stamping times other than those the open saw
    stamped_before,     // in place, its start stamping the times before the open looked
};

// The file the open opens, its reads so far, and the writer that acts after read `at` of it.
struct Tear {
    ino_t inode = 0;
    std::string path;
    std::size_t reads = 0;
    std::size_t at = 0;
    Writer writer = Writer::renames;
    std::string after;
    bool done = false;
    // In place: the times the write stamped at its start.
    bool stamped = false;
    timespec stamp{};
} tear;

void write_whole(const std::string& path, const std::string& bytes, int flags)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    bool written =
        fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written)
        ADD_FAILURE() << "writing " << path;
}

void rename_over()
{
    const std::string fresh = tear.path + ".new";
    write_whole(fresh, tear.after, O_CREAT | O_TRUNC);
    if (rename(fresh.c_str(), tear.path.c_str()) != 0)
        ADD_FAILURE() << "renaming over " << tear.path;
}

}  // namespace

extern "C" {
int __real_fstat(int fd, struct stat* status);
int __real_fstat64(int fd, struct stat64* status);
ssize_t __real_pread(int fd, void* into, size_t size, off_t offset);
ssize_t __real_pread64(int fd, void* into, size_t size, off64_t offset);
}

namespace {

bool is_watched(int fd)
{
    struct stat status;
    return tear.inode != 0 && __real_fstat(fd, &status) == 0 && status.st_ino == tear.inode;
}

// The times that an in-place write stamps at its start: the file's own and `seconds` on. A stamp
// after the open's look is a second on, wherever the clock's tick: one within the tick of the
// look is one that the look saw.
void stamp(long seconds)
{
    struct stat status;
    if (stat(tear.path.c_str(), &status) != 0) {
        ADD_FAILURE() << "stat " << tear.path;
        return;
    }
    tear.stamp = {status.st_mtim.tv_sec + seconds, status.st_mtim.tv_nsec};
    tear.stamped = true;
}

void land_in_place()
{
    if (tear.writer == Writer::stamps_while_read)
        stamp(1);
    write_whole(tear.path, tear.after, 0);
}

ssize_t after_read(int fd, ssize_t count)
{
    if (!is_watched(fd) || ++tear.reads != tear.at)
        return count;
    if (tear.writer == Writer::renames)
        rename_over();
    else
        land_in_place();
    tear.done = true;
    return count;
}

void restamp(int fd, timespec* modified, timespec* changed)
{
    if (tear.stamped && is_watched(fd))
        *modified = *changed = tear.stamp;
}

}  // namespace

extern "C" {
int __wrap_fstat(int fd, struct stat* status)
{
    int result = __real_fstat(fd, status);
    if (result == 0)
        restamp(fd, &status->st_mtim, &status->st_ctim);
    return result;
}
int __wrap_fstat64(int fd, struct stat64* status)
{
    int result = __real_fstat64(fd, status);
    if (result == 0)
        restamp(fd, &status->st_mtim, &status->st_ctim);
    return result;
}
ssize_t __wrap_pread(int fd, void* into, size_t size, off_t offset)
{
    return after_read(fd, __real_pread(fd, into, size, offset));
}
ssize_t __wrap_pread64(int fd, void* into, size_t size, off64_t offset)
{
    return after_read(fd, __real_pread64(fd, into, size, offset));
}
}

namespace {

// Two versions of user.reg, the same size where a writer rewrites it in place.
struct Versions {
    const char* name;
    std::string before, after;
};

// A line of a value of `fill` bytes that takes the hive from `used` bytes to `at`.
std::string filler(std::size_t used, std::size_t at, char fill)
{
    const std::string empty = "\"fill\"=\"\"\n";
    return "\"fill\"=\"" + std::string(at - used - empty.size(), fill) + "\"\n";
}

constexpr std::size_t boundary = hive::tool_buffer_size;

std::string temp_line(const std::string& data) { return "\"TEMP\"=\"" + data + "\"\n"; }

// The calls as the tool makes them, on a user.reg that `writer` turns from one version into the
// other after each read of it in turn: `check` judges each answer by those of the two versions.
template <typename Check>
void tear_at_each_read(const Versions& v, Writer writer, Check check)
{
    test::ScratchPrefix prefix;
    prefix.write_system("win32");
    auto arm = [&](const std::string& before, std::size_t at) {
        prefix.write_hive(before);
        struct stat status;
        ASSERT_EQ(stat(prefix.hive_path().c_str(), &status), 0);
        tear = Tear{status.st_ino, prefix.hive_path(), 0, at, writer, v.after};
        if (writer == Writer::stamped_before)
            stamp(0);
    };
    auto lookup = [] {
        return test::lookup(envpeek::key_name, envpeek::value_name, envpeek::data_capacity);
    };
    arm(v.after, 0);
    const test::Result after = lookup();
    arm(v.before, 0);
    const test::Result before = lookup();
    const std::size_t reads = tear.reads;
    ASSERT_EQ(before.status, ERROR_SUCCESS);
    ASSERT_EQ(after.status, ERROR_SUCCESS);
    for (std::size_t at = 1; at <= reads; ++at) {
        SCOPED_TRACE(std::string(v.name) + ", written after read " + std::to_string(at) + " of " +
                     std::to_string(reads));
        arm(v.before, at);
        const test::Result result = lookup();
        ASSERT_TRUE(tear.done);
        check(result, before, after);
    }
    tear = Tear{};
}

// A failure is one of the tool's two messages.
bool is_failure(const test::Result& result) { return result.status != ERROR_SUCCESS; }

// A reading that met bytes of both versions may still answer as one version does: where the answer
// does not rest on the bytes that differ (the open passes over what the query reads again), it is
// that version's whole answer, and failing there would only turn a save into an error.
void expect_one_version_or_failure(const test::Result& result, const test::Result& before,
                                   const test::Result& after)
{
    EXPECT_TRUE(result == before || result == after || is_failure(result))
        << testing::PrintToString(result);
}

// TEMP's data from 40 bytes before the buffer's end to 40 after it: a value made of two reads as
// a run of one letter and then of the other.
const Versions straddling_the_buffer = [] {
    const std::string start = test::header + "[Environment]\n";
    const std::string fill = filler(start.size(), boundary - 40 - temp_line("").size() + 2, 'f');
    return Versions{"TEMP across the buffer's end", start + fill + temp_line(std::string(80, 'a')),
                    start + fill + temp_line(std::string(80, 'b'))};
}();

// An Environment section ahead of the buffer's end and one after it, which version A names one
// letter off: the first section's TEMP of B, or the second's of A, is the answer of neither.
const Versions section_renamed = [] {
    auto version = [](const char* second, const char* first_temp, const char* second_temp) {
        const std::string start = test::header + "[Environment]\n" + temp_line(first_temp);
        return start + filler(start.size(), boundary + 100, 'f') + second + "\n" +
               temp_line(second_temp);
    };
    return Versions{"a section renamed", version("[Environmenx]", "A1", "A2"),
                    version("[Environment]", "B1", "B2")};
}();

// The same TEMP, after a value that crosses the buffer's end in A and ahead of it in B: a reading
// made of two finds it twice or not at all.
const Versions value_moved = [] {
    const std::string start = test::header + "[Environment]\n";
    const std::string temp = temp_line(std::string(60, 'm'));
    const std::string fill = filler(start.size(), boundary + 100, 'f');
    return Versions{"TEMP moved", start + fill + temp, start + temp + fill};
}();

// The file the calls read is never written, and the rename only takes its name (which stamps its
// change time): the calls answer as one of the two versions, whole.
TEST(TornFile, RenamedOverAnswersAsOneVersion)
{
    for (const Versions& v : {straddling_the_buffer, section_renamed, value_moved})
        tear_at_each_read(
            v, Writer::renames,
            [](const test::Result& result, const test::Result& before, const test::Result& after) {
                EXPECT_TRUE(result == before || result == after) << testing::PrintToString(result);
            });
}

// The times that the write stamped are not those that the open saw: whatever was read, the open
// or the query fails as on a hive that cannot be read, never with "not found".
TEST(TornFile, InPlaceStampedWhileReadFails)
{
    for (const Versions& v : {straddling_the_buffer, section_renamed, value_moved})
        tear_at_each_read(v, Writer::stamps_while_read,
                          [](const test::Result& result, const test::Result&, const test::Result&) {
                              EXPECT_TRUE(result == test::status(ERROR_BADDB) || result == test::unopened(ERROR_BADDB))
                                  << testing::PrintToString(result);
                          });
}

// The times tell nothing; only the bytes read again do: the value's data, and the lines of the
// sections that the open found.
TEST(TornFile, InPlaceStampedBeforeTheOpenAnswersAsOneVersion)
{
    for (const Versions& v : {straddling_the_buffer, section_renamed, value_moved})
        tear_at_each_read(v, Writer::stamped_before, expect_one_version_or_failure);
}

}  // namespace
