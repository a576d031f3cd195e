// The code pages of the character sets that a terminal may use, by the names that the C library
// gives them (nl_langinfo(CODESET), or the codeset in a locale's name). With the ANSI code pages
// of Wine's locales they are the code pages that the tool can meet: the ones that the generated
// tables hold (nls/gen/codepage_generator.cpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "nls/code_page.h"

namespace nls {

// The name in place rather than a pointer to it: the static-pie tool would relocate every
// pointer in the table at each start.
struct Codeset {
    char normalised[12];
    CodePage code_page;
};

extern const Codeset codesets[];
extern const std::size_t codeset_count;

// The code page of the codeset named `name`, or 0 where none is known. Names compare as the C
// library normalises them: case and punctuation aside ("UTF-8" is "utf8").
CodePage code_page_of_codeset(std::string_view name);

}  // namespace nls
