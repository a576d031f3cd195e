// The POSIX primitives under the shared output rules: the user's default locale picked from the
// environment as Wine picks it (locale-posix.h), conversion by Windows' own code page tables,
// the terminal's character set standing in for the console's input code page, and the C
// runtime's stdout.
#include "platform/platform.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "nls/codepages.h"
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

}  // namespace

// Most environments give the same locale under every Wine: only where they differ is it worth
// finding out which Wine is installed.
CodePage user_ansi_code_page()
{
    LocaleVariables variables = process_locale_variables();
    bool settable = environment_locale_can_be_set();
    CodePage code_page = wine_user_ansi_code_page(variables, settable, WineRules::wine8);
    if (code_page != wine_user_ansi_code_page(variables, settable, WineRules::wine10))
        code_page = wine_user_ansi_code_page(variables, settable, installed_wine_rules());
    return nls::find_table(code_page) != nullptr ? code_page : 0;
}

std::size_t convert_unit(CodePage code_page, char16_t unit, char (&out)[max_char_bytes])
{
    nls::Encoded encoded;
    return nls::encode(code_page, unit, out, &encoded) && !encoded.used_default ? encoded.length : 0;
}

bool stdout_is_console()
{
    return isatty(STDOUT_FILENO) == 1;
}

CodePage console_input_code_page()
{
    LocaleVariables variables = process_locale_variables();
    // The locale as setlocale(LC_CTYPE, "") would pick it, without touching the process's own.
    locale_t terminal = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (terminal == static_cast<locale_t>(0))
        return terminal_code_page(variables, nullptr);
    // The thread's locale for a moment, not nl_langinfo_l: in a static glibc that gives the "C"
    // codeset for every locale.
    locale_t previous = uselocale(terminal);
    CodePage code_page = terminal_code_page(variables, nl_langinfo(CODESET));
    uselocale(previous);
    freelocale(terminal);
    return code_page;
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

void write_stdout(const char* bytes, std::size_t length)
{
    std::fwrite(bytes, 1, length, stdout);
}

}  // namespace platform
