// The primitives on Windows: the system's national language support and console calls, and
// the C runtime's stdout, whose buffer the exit sequence writes out.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace platform {

namespace {

// Our text is UTF-16 in char16_t; Win32 takes it as WCHAR, the same 16-bit units.
static_assert(sizeof(char16_t) == sizeof(WCHAR));

const WCHAR* to_win32(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }

// msvcrt.dll's own stdout, from its _iob array: the header's `stdout` calls a function that the
// import library would add to the exe, with data and unwind tables of its own.
FILE* runtime_stdout() { return &_iob[1]; }

// With no standard output at start (fd 1 closed) the stream has no descriptor: a runtime that
// checks its parameters may end the process when one is asked to change the mode of -1.
void set_binary_mode(FILE* stream)
{
    int fd = _fileno(stream);
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
}

// Binary mode: the shared layer writes CR LF itself, and text mode would add a CR. Fully
// buffered, in a buffer larger than anything the tool writes: unbuffered, the C runtime writes a
// console one byte at a time, splitting a double-byte or UTF-8 character between writes, which
// a console may show as two wrong characters. The exit sequence writes the buffer out.
void prepare_stdout_once()
{
    static bool prepared;
    static char buffer[stdout_buffer_bytes];
    if (!prepared) {
        set_binary_mode(runtime_stdout());
        setvbuf(runtime_stdout(), buffer, _IOFBF, sizeof buffer);
        prepared = true;
    }
}

}  // namespace

CodePage user_ansi_code_page()
{
    DWORD code_page = 0;
    // LOCALE_RETURN_NUMBER writes the number itself, in a buffer counted in WCHARs.
    if (GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(WCHAR)) == 0)
        return 0;
    // Locales written only in Unicode report 0, which is no code page.
    return IsValidCodePage(code_page) ? code_page : 0;
}

std::size_t convert_unit(CodePage code_page, char16_t unit, char (&out)[max_char_bytes])
{
    BOOL used_default = FALSE;
    int length = WideCharToMultiByte(code_page, 0, to_win32(&unit), 1, out, sizeof out, nullptr,
                                     &used_default);
    return length > 0 && !used_default ? static_cast<std::size_t>(length) : 0;
}

bool stdout_is_console()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    // A character device need not be a console (NUL, a serial port): only a console has a mode.
    return GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode);
}

CodePage console_input_code_page() { return GetConsoleCP(); }

std::size_t reencode_char(CodePage from, CodePage to, const char* in, std::size_t length,
                          char (&out)[max_char_bytes])
{
    // One character of an ANSI code page is one UTF-16 unit; two leave room for a pair.
    WCHAR wide[2];
    int units = MultiByteToWideChar(from, 0, in, static_cast<int>(length), wide, 2);
    int written =
        units > 0 ? WideCharToMultiByte(to, 0, wide, units, out, sizeof out, nullptr, nullptr) : 0;
    if (written > 0)
        return static_cast<std::size_t>(written);
    // A code page that the system cannot convert from or into: the character still takes its
    // place, as the default character of the code pages that consoles use.
    out[0] = '?';
    return 1;
}

void write_stdout(const char* bytes, std::size_t length)
{
    prepare_stdout_once();
    fwrite(bytes, 1, length, runtime_stdout());
}

}  // namespace platform
