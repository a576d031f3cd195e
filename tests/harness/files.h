// The few file operations the runner needs, as results rather than exceptions.
#pragma once

#include <string>

namespace harness {

bool read_file(const std::string& path, std::string& bytes);
bool write_file(const std::string& path, const std::string& bytes);
// A new directory under $TMPDIR (or /tmp), or "" on failure.
std::string make_temp_dir(const std::string& tag);
// Removes the tree without following symbolic links out of it.
void remove_tree(const std::string& path);

}  // namespace harness
