// The output rules behind wide_stdio.h as an object: the tool runs them over one instance for
// the whole process, and a test can start each case from a fresh run.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/platform.h"

namespace wide {

class TextOutput {
public:
    // _wsetlocale, wprintf and _putws of wide_stdio.h, which say what each does.
    const char16_t* set_locale(int category, const char16_t* locale);
    int print(const char16_t* format, std::va_list arguments);
    int put_line(const char16_t* text);

private:
    class WriteBuffer;

    std::size_t convert(char16_t unit, char (&bytes)[platform::max_char_bytes]) const;
    void write_or_mark(WriteBuffer& pending, char16_t unit);
    void write_or_mark(WriteBuffer& pending, const char16_t* text);
    bool write_until_unconvertible(WriteBuffer& pending, const char16_t* text);
    void write_char(WriteBuffer& pending, const char* bytes, std::size_t length);
    void write_to_output(WriteBuffer& pending, const char* bytes, std::size_t length);
    bool reencodes_for_console();

    // 0 while the runtime's initial "C" locale is in force.
    platform::CodePage code_page_ = 0;
    char16_t locale_name_[12] = {};
    enum class Console { unknown, no, yes };
    Console console_ = Console::unknown;
    platform::CodePage console_code_page_ = 0;
};

}  // namespace wide
