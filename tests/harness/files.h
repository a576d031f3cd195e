// The file operations that the test programs need, as results rather than exceptions, and the
// temporary directory that each of them works in.
#pragma once

#include <string>

namespace harness {

bool read_file(const std::string& path, std::string& bytes);
bool write_file(const std::string& path, const std::string& bytes);

// Removes the file, or the directory with all it holds, without following symbolic links out of
// it; what cannot be removed is left behind.
void remove_tree(const std::string& path);

// A new directory under $TMPDIR (or /tmp), removed with all it holds when the object goes,
// unless it is kept for a look at what went wrong.
class TempDir {
public:
    explicit TempDir(const std::string& tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Its absolute path, or "" when it could not be made.
    const std::string& path() const { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

    // Leaves the directory and what it holds in place.
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

}  // namespace harness
