// The hive tables: each case a hive (after its header line), the key and value asked for, and
// the exact result, as Wine 8 and Wine 10 read the same file with a server of the case's width.
// hive_test.cpp reads them through the native registry calls; hive_wine.cpp holds them to
// Windows' own registry calls under Wine.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "registry/wine_limits.h"
#include "tests/registry/support.h"

namespace hive_cases {

using test::Result;

struct HiveCase {
    std::string name;
    std::string body;
    Result expected;
    const char16_t* key = u"Environment";
    const char16_t* value = u"TEMP";
    const char* system_arch = "win32";  // what system.reg names; null: the prefix has none
    wine::ServerWidth server = wine::ServerWidth::bits64;  // the width of the server that loads it
};

void PrintTo(const HiveCase& c, std::ostream* out);

// The tables, by their concern.
const std::vector<HiveCase>& data_forms();
const std::vector<HiveCase>& broken_lines();
const std::vector<HiveCase>& escapes();
const std::vector<HiveCase>& names_and_sections();
const std::vector<HiveCase>& metadata();
const std::vector<HiveCase>& outside_and_limits();
// Cases shifted a few bytes at a time around the end of the tool's buffer.
const std::vector<HiveCase>& buffer_boundaries();

}  // namespace hive_cases
