// Small pieces of text that the test tools share: their "--name=value" options, and bytes shown
// as hexadecimal in their messages.
#pragma once

#include <string>

namespace harness {

// Takes the value of `arg` when it is "--<name>=<value>"; false, leaving `value`, when not.
bool take_option(const std::string& arg, const char* name, std::string& value);

// The bytes as two upper-case hexadecimal digits each, with nothing between them.
std::string hex_bytes(const std::string& bytes);

}  // namespace harness
