// The Windows C runtime's wide text output, as the tool relies on it, over the platform's
// primitives: the same rules on every platform.
#include "output/wide_stdio.h"

#include <clocale>
#include <cstring>

#include "output/text_output.h"

namespace wide {

namespace {

// The runtime refuses a user locale whose ANSI code page is UTF-7 or UTF-8.
constexpr platform::CodePage utf7 = 65000;

bool is_refused_code_page(platform::CodePage code_page)
{
    return code_page == 0 || code_page == utf7 || code_page == platform::utf8_code_page;
}

// Every code page that a user locale can have writes the units below this as their own byte, as
// the "C" locale does.
constexpr char16_t first_non_ascii = 0x80;

// As the Windows runtime prints a null string argument.
constexpr char16_t null_string[] = u"(null)";

}  // namespace

// Gathers the bytes of one call and hands them to the platform in few writes.
class TextOutput::WriteBuffer {
public:
    void put(const char* bytes, std::size_t length)
    {
        if (used_ + length > sizeof buffer_)
            flush();
        std::memcpy(buffer_ + used_, bytes, length);
        used_ += length;
        total_ += static_cast<int>(length);
    }

    // Writes out what is gathered; returns the number of bytes of the whole call.
    int flush()
    {
        if (used_ != 0)
            platform::write_stdout(buffer_, used_);
        used_ = 0;
        return total_;
    }

private:
    char buffer_[256];
    std::size_t used_ = 0;
    int total_ = 0;
};

void TextOutput::set_locale(int category, const char16_t* locale)
{
    if (category == LC_ALL && locale != nullptr && *locale == u'\0')
        user_locale_ = UserLocale::asked_for;
}

// The user's locale is looked up only when it can change what a unit becomes: an ASCII unit is
// the same byte in the "C" locale and in every code page that the locale may have, but a console
// shows it in its own code page, which need not keep it, once that locale is in force.
void TextOutput::settle_locale_before(char16_t unit)
{
    if (user_locale_ == UserLocale::asked_for && (unit >= first_non_ascii || is_console()))
        take_user_locale();
}

// As the runtime sets it up: a refused one leaves the locale in force.
void TextOutput::take_user_locale()
{
    user_locale_ = UserLocale::settled;
    platform::CodePage code_page = platform::user_ansi_code_page();
    if (!is_refused_code_page(code_page))
        code_page_ = code_page;
}

int TextOutput::print(const char16_t* format, std::va_list arguments)
{
    WriteBuffer pending;
    for (const char16_t* next = format; *next != u'\0'; ++next) {
        if (next[0] == u'%' && next[1] == u's') {
            const char16_t* text = va_arg(arguments, const char16_t*);
            write_or_mark(pending, text != nullptr ? text : null_string);
            ++next;
            continue;
        }
        write_or_mark(pending, *next);
        // Any other directive stands as written, so the unit after a "%" starts none ("%%s").
        if (next[0] == u'%' && next[1] != u'\0')
            write_or_mark(pending, *++next);
    }
    return pending.flush();
}

int TextOutput::put_line(const char16_t* text)
{
    WriteBuffer pending;
    if (write_until_unconvertible(pending, text))
        write_until_unconvertible(pending, u"\n");
    pending.flush();
    return 0;
}

// Converts one unit on its own into the code page of the locale in force. Returns the number of
// bytes, or 0 when the unit is unconvertible.
std::size_t TextOutput::convert(char16_t unit, char (&bytes)[platform::max_char_bytes])
{
    settle_locale_before(unit);
    if (code_page_ != 0)
        return platform::convert_unit(code_page_, unit, bytes);
    if (unit > 0xFF)
        return 0;
    bytes[0] = static_cast<char>(unit);
    return 1;
}

void TextOutput::write_or_mark(WriteBuffer& pending, char16_t unit)
{
    char bytes[platform::max_char_bytes];
    if (std::size_t length = convert(unit, bytes))
        write_char(pending, bytes, length);
    else
        write_char(pending, "?", 1);
}

void TextOutput::write_or_mark(WriteBuffer& pending, const char16_t* text)
{
    for (; *text != u'\0'; ++text)
        write_or_mark(pending, *text);
}

// Returns false when it stopped at an unconvertible unit.
bool TextOutput::write_until_unconvertible(WriteBuffer& pending, const char16_t* text)
{
    for (; *text != u'\0'; ++text) {
        char bytes[platform::max_char_bytes];
        std::size_t length = convert(*text, bytes);
        if (length == 0)
            return false;
        write_char(pending, bytes, length);
    }
    return true;
}

// Writes one converted character as a text stream does: a line feed goes out after a carriage
// return, whatever stands before it.
void TextOutput::write_char(WriteBuffer& pending, const char* bytes, std::size_t length)
{
    if (length == 1 && bytes[0] == '\n')
        write_to_output(pending, "\r", 1);
    write_to_output(pending, bytes, length);
}

// Re-encoded for a console, as it is shown there.
void TextOutput::write_to_output(WriteBuffer& pending, const char* bytes, std::size_t length)
{
    if (!reencodes_for_console()) {
        pending.put(bytes, length);
        return;
    }
    char console_bytes[platform::max_char_bytes];
    std::size_t console_length =
        platform::reencode_char(code_page_, console_code_page_, bytes, length, console_bytes);
    pending.put(console_bytes, console_length);
}

// A console shows text in its own input code page, except while the "C" locale is in force.
bool TextOutput::reencodes_for_console()
{
    return code_page_ != 0 && is_console();
}

// Whether standard output is a console, and its code page, are asked once, when first needed.
bool TextOutput::is_console()
{
    if (console_ == Console::unknown) {
        console_ = platform::stdout_is_console() ? Console::yes : Console::no;
        if (console_ == Console::yes)
            console_code_page_ = platform::console_input_code_page();
    }
    return console_ == Console::yes;
}

namespace {

TextOutput the_output;

}  // namespace

void _wsetlocale(int category, const char16_t* locale)
{
    the_output.set_locale(category, locale);
}

int wprintf(const char16_t* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    int written = the_output.print(format, arguments);
    va_end(arguments);
    return written;
}

int _putws(const char16_t* text)
{
    return the_output.put_line(text);
}

}  // namespace wide
