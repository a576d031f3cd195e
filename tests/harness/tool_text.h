// Small pieces of text that the test tools share: bytes shown as hexadecimal in their messages,
// and two outputs compared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// The bytes as two upper-case hexadecimal digits each, with nothing between them.
std::string hex_bytes(const std::string& bytes);

// The rows `from` to `to` (16 bytes each) as a hex dump with the printable bytes beside them.
std::string hex_dump(const std::string& bytes, std::size_t from, std::size_t to);

// Where `actual` parts from `expected`: both sizes, the first byte that differs, and a hex dump
// of each around it.
std::string describe_difference(const std::string& expected, const std::string& actual);

// `text`, `times` times over.
std::string repeated(std::string_view text, std::size_t times);

}  // namespace harness
