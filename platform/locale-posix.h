// How the POSIX platform picks the locales of an environment as the user's Wine does (Wine 8 or
// Wine 10, platform/wine-posix.h): the user's default locale that a Windows program gets, and the
// system locale, whose OEM code page Wine's console takes. Functions of the locale variables and
// of what the C library makes of them, so that platform-posix.cpp asks the C library about the
// process's own environment and a test can pass any environment in.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "platform/wine-posix.h"

namespace platform {

// The locale variables as the C library reads them: one that is unset or empty is empty here.
struct LocaleVariables {
    std::string_view lc_all;
    std::string_view lc_ctype;
    std::string_view lc_messages;
    std::string_view lang;
};

// The ANSI code page of the locale that a Wine of `rules` gives a Windows program as the user's
// default, 0 where that locale has none. `settable`: whether the C library can set the
// environment's whole locale, as setlocale(LC_ALL, "") would (every locale that the variables
// name is installed).
CodePage wine_user_ansi_code_page(const LocaleVariables& variables, bool settable, WineRules rules);

// The code page of the console that Wine makes on a terminal (GetConsoleCP): the OEM code page
// of Wine's system locale, the locale of LC_CTYPE (en-US where Wine knows none of that name, or
// it is custom). `ctype_settable`: whether the C library can set the environment's LC_CTYPE
// locale; where it cannot, Wine's stays "C".
CodePage wine_console_code_page(const LocaleVariables& variables, bool ctype_settable,
                                WineRules rules);

}  // namespace platform
