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

// The name the runtime gives a locale known only by its code page: ".<code page>".
void name_locale(platform::CodePage code_page, char16_t (&name)[12])
{
    char16_t digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + code_page % 10);
        code_page /= 10;
    } while (code_page != 0);
    std::size_t next = 0;
    name[next++] = u'.';
    while (count != 0)
        name[next++] = digits[--count];
    name[next] = u'\0';
}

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

const char16_t* TextOutput::set_locale(int category, const char16_t* locale)
{
    if (category != LC_ALL || locale == nullptr || *locale != u'\0')
        return nullptr;
    platform::CodePage code_page = platform::user_ansi_code_page();
    if (is_refused_code_page(code_page))
        return nullptr;
    code_page_ = code_page;
    name_locale(code_page, locale_name_);
    return locale_name_;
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
std::size_t TextOutput::convert(char16_t unit, char (&bytes)[platform::max_char_bytes]) const
{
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
// Whether standard output is one is asked once, when first needed.
bool TextOutput::reencodes_for_console()
{
    if (code_page_ == 0)
        return false;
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

const char16_t* _wsetlocale(int category, const char16_t* locale)
{
    return the_output.set_locale(category, locale);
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
