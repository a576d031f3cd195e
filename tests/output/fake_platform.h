// A platform under the shared output rules whose code pages and console a test sets, and which
// keeps what reaches standard output.
#pragma once

#include <string>

#include "platform/platform.h"

namespace fake_platform {

struct State {
    platform::CodePage ansi_code_page = 1252;
    bool console = false;
    platform::CodePage console_code_page = 65001;
    std::string written;
    // How many times the user's ANSI code page was asked for.
    int ansi_code_page_asks = 0;
};

// Reset to the defaults above before each test.
extern State state;

}  // namespace fake_platform
