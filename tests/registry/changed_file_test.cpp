// The registry calls on a user.reg that a writer changes in place while they read it. The
// program reads through a pread of its own (it is linked with --wrap=pread), which changes the
// file right after a chosen read of it: a section appended, the modification time put back, so
// that only the file's size and change time tell. What the open found holds only for the file
// it read: a change after any of the open's reads fails the open, one after any of the query's
// the query, with ERROR_BADDB, and never gives a value or "not found" of the file the open read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/registry/support.h"

namespace {

using namespace registry;

// The reads of the watched file so far, and the read after which it changes (0: none).
struct Watch {
    ino_t inode = 0;
    std::size_t reads = 0;
    std::size_t change_after = 0;
    std::string path;
} watch;

const std::string appended = "[Environment]\n\"TEMP\"=\"new\"\n";

void change_in_place()
{
    struct stat before;
    int fd = open(watch.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    bool changed = fd >= 0 && fstat(fd, &before) == 0 &&
                   write(fd, appended.data(), appended.size()) == static_cast<ssize_t>(appended.size());
    const timespec times[2] = {before.st_atim, before.st_mtim};
    changed = changed && futimens(fd, times) == 0;
    if (fd >= 0)
        close(fd);
    if (!changed)
        ADD_FAILURE() << "changing " << watch.path;
}

ssize_t after_read(int fd, ssize_t count)
{
    struct stat status;
    if (watch.inode == 0 || fstat(fd, &status) != 0 || status.st_ino != watch.inode)
        return count;
    if (++watch.reads == watch.change_after)
        change_in_place();
    return count;
}

}  // namespace

extern "C" {
ssize_t __real_pread(int fd, void* into, size_t size, off_t offset);
ssize_t __wrap_pread(int fd, void* into, size_t size, off_t offset)
{
    return after_read(fd, __real_pread(fd, into, size, offset));
}
ssize_t __real_pread64(int fd, void* into, size_t size, off64_t offset);
ssize_t __wrap_pread64(int fd, void* into, size_t size, off64_t offset)
{
    return after_read(fd, __real_pread64(fd, into, size, offset));
}
}

namespace {

class ChangedFile : public testing::Test {
protected:
    // Writes user.reg and watches its reads from now on, to change it after read `change_after`.
    void write(const std::string& body, std::size_t change_after)
    {
        prefix.write_system("win32");
        prefix.write_body(body);
        struct stat status;
        ASSERT_EQ(stat(prefix.hive_path().c_str(), &status), 0);
        watch = Watch{status.st_ino, 0, change_after, prefix.hive_path()};
    }

    void TearDown() override { watch = Watch{}; }

    test::ScratchPrefix prefix;
};

// Environment's section, and then more than the tool's buffer holds, so that the open reads the
// file in several reads.
const std::string long_hive =
    test::lines({"[Environment]", R"("TEMP"="abc")", "[Other]", "\"x\"=\"" + std::string(150 * 1024, 'x') + "\""});

TEST_F(ChangedFile, AfterAnyReadFailsTheCallThatRead)
{
    write(long_hive, 0);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::size_t open_reads = watch.reads;
    RegCloseKey(key);
    ASSERT_EQ(test::lookup(u"Environment", u"TEMP"), test::text(u"abc"));
    std::size_t reads = watch.reads - open_reads;
    ASSERT_GT(open_reads, 2u);
    for (std::size_t n = 1; n <= reads; ++n) {
        SCOPED_TRACE("changed after read " + std::to_string(n) + " of " + std::to_string(reads) + ", " +
                     std::to_string(open_reads) + " of them the open's");
        write(long_hive, n);
        EXPECT_EQ(test::lookup(u"Environment", u"TEMP"),
                  n <= open_reads ? test::unopened(ERROR_BADDB) : test::status(ERROR_BADDB));
    }
}

// The value is there once the open has read the file: "not found" would be the answer of a
// file that is no longer there.
TEST_F(ChangedFile, BetweenTheOpenAndTheQueryFailsTheQuery)
{
    write(test::lines({"[Environment]", R"("TMP"="t")"}), 0);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key), ERROR_SUCCESS);
    change_in_place();
    std::vector<BYTE> data(64);
    DWORD size = static_cast<DWORD>(data.size());
    EXPECT_EQ(RegQueryValueExW(key, u"TEMP", nullptr, nullptr, data.data(), &size), ERROR_BADDB);
    RegCloseKey(key);
}

}  // namespace
