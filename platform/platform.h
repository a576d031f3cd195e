// What a platform supplies to the shared output rules. One file per platform implements it:
// platform-posix.cpp or platform-win32.cpp, chosen by the build.
#pragma once

#include <cstddef>

#include "nls/code_page_number.h"

namespace platform {

// A Windows code page number; the POSIX platform knows those it has Windows' tables for, and UTF-8.
using nls::CodePage;
using nls::utf8_code_page;

// The most bytes that one character takes in any code page offered here.
inline constexpr std::size_t max_char_bytes = 4;

// The ANSI code page of the user's default locale, or 0 when it has none, or none that the
// platform can convert into.
CodePage user_ansi_code_page();

// Converts one UTF-16 unit on its own into `code_page`. Returns the number of bytes written to
// `out`, or 0 when the unit is unconvertible (a best fit, where the platform offers one, counts
// as converted; the code page's default character does not).
std::size_t convert_unit(CodePage code_page, char16_t unit, char (&out)[max_char_bytes]);

// Whether standard output is a console (a terminal).
bool stdout_is_console();

// The console's input code page. On POSIX, the one that Wine's console takes on a terminal: the
// OEM code page of Wine's system locale.
CodePage console_input_code_page();

// Re-encodes one character of `from` (the `length` bytes at `in`) into `to`, as
// MultiByteToWideChar and WideCharToMultiByte with flags 0 do. `from` is the user's ANSI code
// page: the POSIX platform reads no other. A character that `to` lacks becomes its default
// character, and so do bytes that cannot be read: the result is never empty. Returns the number
// of bytes written to `out`.
std::size_t reencode_char(CodePage from, CodePage to, const char* in, std::size_t length,
                          char (&out)[max_char_bytes]);

// How many bytes standard output holds before it writes them out: the process writes them in
// one piece when it ends, unless they fill it first.
inline constexpr std::size_t stdout_buffer_bytes = 4096;

// Writes bytes to standard output unchanged. They may stay in a buffer until the process ends;
// the C runtime's exit sequence writes them out. A console shows them as Wine's console does
// on a terminal (platform/console-posix.h): the POSIX platform draws them so. Errors are not
// reported.
void write_stdout(const char* bytes, std::size_t length);

}  // namespace platform
