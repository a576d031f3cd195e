// The file operations that the test programs need, as results rather than exceptions, and the
// temporary directory that each of them works in.
#pragma once

#include <string>

namespace harness {

bool read_file(const std::string& path, std::string& bytes);
bool write_file(const std::string& path, const std::string& bytes);
// A new directory under $TMPDIR (or /tmp), by its absolute path, or "" on failure.
std::string make_temp_dir(const std::string& tag);
// Removes the tree without following symbolic links out of it.
void remove_tree(const std::string& path);

// A new directory under $TMPDIR (or /tmp), removed with all it holds when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& tag) : path_(make_temp_dir(tag)) {}
    ~TempDir()
    {
        if (!path_.empty())
            remove_tree(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Its absolute path, or "" when it could not be made.
    const std::string& path() const { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace harness
