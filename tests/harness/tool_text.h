// Small pieces of text that the test tools share: their "--name=value" options, and bytes shown
// as hexadecimal in their messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// Takes the value of `arg` when it is "--<name>=<value>"; false, leaving `value`, when not.
bool take_option(const std::string& arg, const char* name, std::string& value);

// The bytes as two upper-case hexadecimal digits each, with nothing between them.
std::string hex_bytes(const std::string& bytes);

// `text`, `times` times over.
std::string repeated(std::string_view text, std::size_t times);

}  // namespace harness
