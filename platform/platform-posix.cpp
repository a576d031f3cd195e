// The POSIX primitives under the shared output rules: the user's default locale picked from the
// environment as Wine picks it (locale-posix.h), conversion by Windows' own code page tables,
// the console that Wine makes on a terminal (console-posix.h), and standard output buffered as the
// Windows runtime buffers it.
#include "platform/platform.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "nls/conversion.h"
#include "nls/codesets.h"
#include "platform/console-posix.h"
#include "platform/locale-posix.h"
#include "platform/wine-posix.h"

namespace platform {
namespace {

std::string_view variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

LocaleVariables process_locale_variables()
{
    return {variable("LC_ALL"), variable("LC_CTYPE"), variable("LC_MESSAGES"), variable("LANG")};
}

// Whether the C library can set the process's locale from its environment, as
// setlocale(LC_ALL, "") would, without touching the process's own locale.
bool environment_locale_can_be_set()
{
    locale_t l = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0))
        return false;
    freelocale(l);
    return true;
}

static_assert(nls::max_encoded_bytes <= max_char_bytes);

// The code page that `pick` gives under the rules of the installed Wine. Most environments give
// the same under every Wine: only where they differ is it worth finding out which is installed.
template <typename Pick>
CodePage as_installed_wine_picks(Pick pick)
{
    CodePage code_page = pick(WineRules::wine8);
    if (code_page != pick(WineRules::wine10))
        code_page = pick(installed_wine_rules());
    return code_page;
}

}  // namespace

CodePage user_ansi_code_page()
{
    LocaleVariables variables = process_locale_variables();
    bool settable = environment_locale_can_be_set();
    CodePage code_page = as_installed_wine_picks(
        [&](WineRules rules) { return wine_user_ansi_code_page(variables, settable, rules); });
    return nls::find_table(code_page) != nullptr ? code_page : 0;
}

std::size_t convert_unit(CodePage code_page, char16_t unit, char (&out)[max_char_bytes])
{
    nls::Encoded encoded;
    return nls::encode(code_page, unit, out, &encoded) && !encoded.used_default ? encoded.length : 0;
}

// Asked once: the output rules and the writes below both ask, and standard output stays what it
// was when the process started.
bool stdout_is_console()
{
    static const bool console = isatty(STDOUT_FILENO) == 1;
    return console;
}

namespace {

// What Wine makes of the terminal's locale: whether the C library can set the environment's
// LC_CTYPE locale, and the code page of its character set (of the process's own "C" locale
// where it cannot be set, as Wine's then stays).
struct TerminalLocale {
    bool ctype_settable;
    CodePage code_page;
};

TerminalLocale terminal_locale()
{
    // The locale as setlocale(LC_CTYPE, "") would pick it, without touching the process's own.
    locale_t terminal = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    bool settable = terminal != static_cast<locale_t>(0);
    // The thread's locale for a moment, not nl_langinfo_l: in a static glibc that gives the "C"
    // codeset for every locale.
    locale_t previous = settable ? uselocale(terminal) : static_cast<locale_t>(0);
    TerminalLocale found{settable, nls::code_page_of_codeset(nl_langinfo(CODESET))};
    if (settable) {
        uselocale(previous);
        freelocale(terminal);
    }
    return found;
}

CodePage console_code_page(const TerminalLocale& terminal)
{
    LocaleVariables variables = process_locale_variables();
    return as_installed_wine_picks([&](WineRules rules) {
        return wine_console_code_page(variables, terminal.ctype_settable, rules);
    });
}

}  // namespace

CodePage console_input_code_page()
{
    return console_code_page(terminal_locale());
}

namespace {

// What bytes that are no character of their code page become in `to`: its default character,
// "?" where it has no table.
std::size_t default_char(CodePage to, char (&out)[max_char_bytes])
{
    if (const nls::CodePageTable* table = nls::find_table(to))
        return nls::default_char(*table, out);
    out[0] = '?';
    return 1;
}

}  // namespace

std::size_t reencode_char(CodePage from, CodePage to, const char* in, std::size_t length,
                          char (&out)[max_char_bytes])
{
    // One character of a code page with a table is one UTF-16 unit. Where `to` lacks it, it
    // becomes the default character, as WideCharToMultiByte writes it with no lpUsedDefaultChar.
    const nls::CodePageTable* source = nls::find_table(from);
    char16_t unit;
    nls::Encoded encoded;
    if (source == nullptr || !nls::decodes(*source) || length == 0 ||
        nls::decode_char(*source, in, length, &unit) != length || !nls::encode(to, unit, out, &encoded))
        return default_char(to, out);
    return encoded.length;
}

namespace {

// Writes all of `bytes` to standard output, or as much as it takes before an error (a reader that
// has gone away: SIGPIPE is ignored).
void write_out(const char* bytes, std::size_t length)
{
    while (length != 0) {
        ssize_t written = ::write(STDOUT_FILENO, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Bytes gathered as in the Windows runtime's buffer of standard output, handed on in its pieces:
// when it is full, and when the process ends. Not the C library's stream, whose buffer takes
// the size that the file reports and costs the process a malloc and two more system calls.
template <void (*sink)(const char* bytes, std::size_t length)>
class OutputBuffer {
public:
    void write(const char* bytes, std::size_t length)
    {
        while (length != 0) {
            if (used_ == sizeof buffer_)
                flush();
            std::size_t taken = length < sizeof buffer_ - used_ ? length : sizeof buffer_ - used_;
            std::memcpy(buffer_ + used_, bytes, taken);
            used_ += taken;
            bytes += taken;
            length -= taken;
        }
    }

    void flush()
    {
        if (used_ == 0)
            return;
        sink(buffer_, used_);
        used_ = 0;
    }

private:
    // Zeroed as the program loads, so that no start-up code touches its pages.
    char buffer_[stdout_buffer_bytes] = {};
    std::size_t used_ = 0;
};

// What reaches standard output itself: the process's bytes, or on a terminal what Wine's console
// draws of them.
OutputBuffer<write_out> stdout_bytes;

void write_to_terminal(void*, const char* bytes, std::size_t length)
{
    stdout_bytes.write(bytes, length);
}

// Made when it first draws: Wine makes its console, of the terminal's size, when the program
// starts, which a run this short cannot tell apart.
WineConsole made_console()
{
    winsize size{};  // stays 0 by 0 where the terminal reports no size
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
    TerminalLocale terminal = terminal_locale();
    return WineConsole(console_code_page(terminal), terminal.code_page, size.ws_col, size.ws_row,
                       write_to_terminal, nullptr);
}

void write_to_console(const char* bytes, std::size_t length)
{
    static WineConsole console = made_console();
    console.write_file(bytes, length);
}

// Standard output on a terminal: what the process writes gathers as in the Windows runtime's
// buffer, and goes to Wine's console in the same pieces, which draws it on the terminal.
OutputBuffer<write_to_console> console_bytes;

// The exit sequence runs this: what the console still holds is drawn before the drawing goes
// out.
void flush_at_exit()
{
    console_bytes.flush();
    stdout_bytes.flush();
}

}  // namespace

void write_stdout(const char* bytes, std::size_t length)
{
    static bool flushed_at_exit = false;
    if (!flushed_at_exit) {
        std::atexit(flush_at_exit);
        flushed_at_exit = true;
    }
    if (stdout_is_console())
        console_bytes.write(bytes, length);
    else
        stdout_bytes.write(bytes, length);
}

}  // namespace platform
