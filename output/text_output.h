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
    void set_locale(int category, const char16_t* locale);
    int print(const char16_t* format, std::va_list arguments);
    int put_line(const char16_t* text);

private:
    class WriteBuffer;

    void settle_locale_before(char16_t unit);
    void take_user_locale();
    std::size_t convert(char16_t unit, char (&bytes)[platform::max_char_bytes]);
    void write_or_mark(WriteBuffer& pending, char16_t unit);
    void write_or_mark(WriteBuffer& pending, const char16_t* text);
    bool write_until_unconvertible(WriteBuffer& pending, const char16_t* text);
    void write_char(WriteBuffer& pending, const char* bytes, std::size_t length);
    void write_to_output(WriteBuffer& pending, const char* bytes, std::size_t length);
    bool reencodes_for_console();
    bool is_console();

    // 0 while the runtime's initial "C" locale is in force.
    platform::CodePage code_page_ = 0;
    // The user's locale: not asked for; asked for, and not yet looked up; or looked up, and in
    // force or refused.
    enum class UserLocale { not_asked_for, asked_for, settled };
    UserLocale user_locale_ = UserLocale::not_asked_for;
    enum class Console { unknown, no, yes };
    Console console_ = Console::unknown;
    platform::CodePage console_code_page_ = 0;
};

}  // namespace wide
