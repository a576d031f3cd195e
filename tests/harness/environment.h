// Environment variables: those of a child, built up before it starts, and changes to this
// process's own that are undone again.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// Variables in the order they were set, as a child is given them.
using Variables = std::vector<std::pair<std::string, std::string>>;

// Sets `name` in place of any value it had in `vars`.
void set_variable(Variables& vars, const std::string& name, const std::string& value);
void unset_variable(Variables& vars, const std::string& name);
// As NAME=VALUE, the form that a child's environment takes (Launch::env).
std::vector<std::string> entries(const Variables& vars);
// This process's environment.
Variables this_environment();

// Changes to this process's environment, undone when the object goes: each variable gets back
// the value it had, or its absence, before its first change here.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Both return false when the C library refuses the change (a name with "=" in it).
    bool set(const std::string& name, const std::string& value);
    bool unset(const std::string& name);

private:
    void save(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace harness
