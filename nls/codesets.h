// The code pages that Wine gives the character sets of the C library (nl_langinfo(CODESET) of
// the LC_CTYPE locale), as its console writes to a terminal in them (CP_UNIXCP). With the ANSI and
// OEM code pages of Wine's locales they are the code pages that the tool can meet: the ones that
// the generated tables hold (nls/gen/codepage_generator.cpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "nls/code_page_number.h"

namespace nls {

// The name in place rather than a pointer to it: the static-pie tool would relocate every
// pointer in the table at each start.
struct Codeset {
    char normalised[12];
    CodePage code_page;
};

extern const Codeset codesets[];
extern const std::size_t codeset_count;

// The code page that Wine takes for the codeset named `name`: UTF-8 for one it does not know.
// Names compare as Wine normalises them: only letters and digits, case aside ("UTF-8" is
// "utf8").
CodePage code_page_of_codeset(std::string_view name);

}  // namespace nls
