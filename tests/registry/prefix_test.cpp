// Which hive the registry reads: the prefix it takes from the environment, the checks it makes
// of the prefix and of user.reg, and files there that must not be read (or block).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/registry/support.h"

namespace {

// The home that the password database gives this process's user while a test sets it: the
// test double below answers with it, so that no test writes in the user's real home.
std::string password_home;

}  // namespace

// Stands in for the C library's lookup, which the registry asks for the home when HOME is unset:
// with password_home set, the user's entry with that home; without, the real lookup.
extern "C" passwd* getpwuid(uid_t uid)
{
    static passwd entry;
    static const auto real = reinterpret_cast<passwd* (*)(uid_t)>(dlsym(RTLD_NEXT, "getpwuid"));
    passwd* found = real != nullptr ? real(uid) : nullptr;
    if (found == nullptr || password_home.empty() || uid != geteuid())
        return found;
    entry = *found;
    entry.pw_dir = password_home.data();
    return &entry;
}

namespace {

using namespace registry;
using test::Result;

constexpr char good_body[] = "[Environment]\n\"TEMP\"=\"a\"\n";

class Prefix : public testing::Test {
protected:
    Result open_status() { return test::lookup(u"Environment", u"TEMP"); }

    void set(const char* name, const std::string& value) { EXPECT_TRUE(scratch.environment().set(name, value)); }
    void unset(const char* name) { EXPECT_TRUE(scratch.environment().unset(name)); }

    test::ScratchPrefix scratch;  // sets WINEPREFIX; HOME and WINEPREFIX are restored with it
};

TEST_F(Prefix, WinePrefixNamesTheHive)
{
    scratch.write_body(good_body);
    EXPECT_EQ(open_status(), test::text(u"a"));
}

TEST_F(Prefix, HomeWineWithoutWinePrefix)
{
    std::string home = scratch.path() + "/home";
    std::filesystem::create_directories(home + "/.wine");
    set("HOME", home);
    scratch.write_body(good_body);
    std::filesystem::rename(scratch.hive_path(), home + "/.wine/user.reg");

    unset("WINEPREFIX");
    EXPECT_EQ(open_status(), test::text(u"a"));
    set("WINEPREFIX", "");
    EXPECT_EQ(open_status(), test::text(u"a"));
}

// With HOME unset the home is the password database's: here a directory of the test's own, so
// that the user's real home is never written.
TEST_F(Prefix, PasswordHomeWithoutHome)
{
    harness::TempDir home("password-home");
    const std::string prefix = home.path(".wine");
    ASSERT_EQ(mkdir(prefix.c_str(), 0700), 0) << prefix << ": " << std::strerror(errno);
    const std::string body = "[Environment]\n\"TEMP\"=\"from the password database\"\n";
    ASSERT_TRUE(harness::write_file(prefix + "/user.reg", test::header + body));
    unset("HOME");
    unset("WINEPREFIX");
    password_home = home.path();
    Result result = open_status();
    password_home.clear();
    EXPECT_EQ(result, test::text(u"from the password database"));
}

TEST_F(Prefix, RelativePrefixIsRefused)
{
    scratch.write_body(good_body);
    std::filesystem::path parent = std::filesystem::path(scratch.path()).parent_path();
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(parent);
    set("WINEPREFIX", std::filesystem::path(scratch.path()).filename());
    EXPECT_EQ(open_status().status, ERROR_FILE_NOT_FOUND);
    std::filesystem::current_path(saved);
}

TEST_F(Prefix, MissingPrefix)
{
    set("WINEPREFIX", (scratch.path() + "/absent"));
    EXPECT_EQ(open_status().status, ERROR_FILE_NOT_FOUND);
}

TEST_F(Prefix, PrefixNotADirectory)
{
    scratch.write_body(good_body);
    set("WINEPREFIX", scratch.hive_path());
    EXPECT_EQ(open_status().status, ERROR_FILE_NOT_FOUND);
    std::string fifo = scratch.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    set("WINEPREFIX", fifo);
    EXPECT_EQ(open_status().status, ERROR_FILE_NOT_FOUND);
}

TEST_F(Prefix, ForeignOwnedPrefixIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the prefix to another user needs root";
    scratch.write_body(good_body);
    const passwd* nobody = getpwnam("nobody");
    uid_t other = nobody ? nobody->pw_uid : 65534;
    ASSERT_EQ(chown(scratch.path().c_str(), other, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(open_status().status, ERROR_ACCESS_DENIED);
}

TEST_F(Prefix, MissingHive)
{
    EXPECT_EQ(open_status().status, ERROR_FILE_NOT_FOUND);
}

TEST_F(Prefix, DirectoryAsHive)
{
    std::filesystem::create_directory(scratch.hive_path());
    EXPECT_EQ(open_status().status, ERROR_BADDB);
}

TEST_F(Prefix, DeviceAsHive)
{
    std::filesystem::create_symlink("/dev/zero", scratch.hive_path());
    EXPECT_EQ(open_status().status, ERROR_BADDB);
}

// A FIFO without a writer would block a plain open; one that holds a good hive shows that it
// is not read.
TEST_F(Prefix, FifoAsHive)
{
    ASSERT_EQ(mkfifo(scratch.hive_path().c_str(), 0600), 0);
    EXPECT_EQ(open_status().status, ERROR_BADDB);

    int both_ends = open(scratch.hive_path().c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(both_ends, 0);
    std::string hive = test::header + std::string(good_body);
    ASSERT_EQ(write(both_ends, hive.data(), hive.size()), static_cast<ssize_t>(hive.size()));
    EXPECT_EQ(open_status().status, ERROR_BADDB);
    close(both_ends);
}

TEST_F(Prefix, SymlinkToHiveIsFollowed)
{
    std::string elsewhere = scratch.path() + "/elsewhere.reg";
    scratch.write_body(good_body);
    std::filesystem::rename(scratch.hive_path(), elsewhere);
    std::filesystem::create_symlink(elsewhere, scratch.hive_path());
    EXPECT_EQ(open_status(), test::text(u"a"));
}

// A file system mounted on `dir` while the object lives.
class ScopedMount {
public:
    ScopedMount(const char* source, const std::string& dir, const char* type, const std::string& options)
        : dir_(dir), error_(mount(source, dir.c_str(), type, 0, options.c_str()) == 0 ? 0 : errno)
    {
    }
    ~ScopedMount()
    {
        if (error_ == 0)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    int error() const { return error_; }

private:
    std::string dir_;
    int error_;
};

// A prefix on a file system whose inode numbers need more than 32 bits reads as any other: the
// 32-bit builds once failed to fstat it. Overlayfs gives such numbers where its layers lie on
// two file systems (xino puts the layer in the top bits). Mounting needs root; the mounts are
// made in a mount namespace of the test's own, which ends with its process.
TEST_F(Prefix, PrefixWithLargeInodeNumbers)
{
    if (unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "cannot mount in a namespace of the test's own (needs root): " << std::strerror(errno);
    // Private, so that no mount of the test's reaches the machine's namespace. In a chroot the root
    // is no mount point, and there is none of the test's to make private.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot keep the test's mounts to itself (the root is no mount point): "
                     << std::strerror(errno);
    const std::string lower = scratch.path() + "/lower", upper = scratch.path() + "/upper",
                      work = scratch.path() + "/work", merged = scratch.path() + "/merged";
    for (const std::string& dir : {lower, upper, work, merged})
        std::filesystem::create_directory(dir);
    ScopedMount lower_layer("tmpfs", lower, "tmpfs", "mode=0700");
    ASSERT_EQ(lower_layer.error(), 0) << "tmpfs: " << std::strerror(lower_layer.error());
    std::filesystem::create_directory(lower + "/prefix");
    std::ofstream(lower + "/prefix/user.reg", std::ios::binary) << test::header << good_body;
    ScopedMount overlay("overlay", merged, "overlay",
                        "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work + ",xino=on");
    if (overlay.error() != 0)
        GTEST_SKIP() << "no overlayfs with xino here: " << std::strerror(overlay.error());
    const std::string prefix = merged + "/prefix";
    struct stat status;
    ASSERT_EQ(stat((prefix + "/user.reg").c_str(), &status), 0) << std::strerror(errno);
    if (static_cast<std::uint64_t>(status.st_ino) <= UINT32_MAX)
        GTEST_SKIP() << "overlayfs gives inode numbers of 32 bits here (" << status.st_ino << ")";

    set("WINEPREFIX", prefix);
    EXPECT_EQ(open_status(), test::text(u"a"));
}

}  // namespace
