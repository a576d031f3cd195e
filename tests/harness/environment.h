// Environment variables: those of a child, built up before it starts.
#pragma once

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

}  // namespace harness
