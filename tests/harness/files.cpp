/*
 * Wraps POSIX file calls so that failure comes back as false or an empty path. Reads and writes
 * loop until the whole file is through, resuming after signals and partial transfers. TempDir ties
 * a fresh directory to an object's lifetime and clears it through remove_tree.
 */
#include "tests/harness/files.h"

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace harness {

bool read_file(const std::string& path, std::string& bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        // Appends, so what the caller already had in bytes stays in front.
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    // Only end of file leaves 0 here; after an error n is -1 and bytes keeps the part already
    // read.
    return n == 0;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // Closing comes first so that the descriptor is released even after a short write.
    return close(fd) == 0 && done == bytes.size();
}

void remove_tree(const std::string& path)
{
    // Returning 0 keeps the walk going when a removal fails.
    auto remove_one = [](const char* p, const struct stat*, int, FTW*) {
        std::remove(p);
        return 0;
    };
    // FTW_DEPTH visits contents before their directory, which must be empty to be removed;
    // FTW_PHYS hands over a link itself, not its target.
    nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

namespace {

// The new directory's absolute path, or "" on failure. A prefix must be an absolute path, and
// the tools run in directories of their own: TMPDIR need not be absolute, so the name is made so.
std::string make_temp_dir(const std::string& tag)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/envpeek-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    char* absolute = realpath(pattern.c_str(), nullptr);
    if (absolute == nullptr) {
        remove_tree(pattern);
        return std::string();
    }
    std::string path = absolute;
    std::free(absolute);
    return path;
}

}  // namespace

TempDir::TempDir(const std::string& tag) : path_(make_temp_dir(tag))
{
}

TempDir::~TempDir()
{
    if (!path_.empty() && !kept_)
        remove_tree(path_);
}

}  // namespace harness
