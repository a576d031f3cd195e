// The hive tables under Wine: each case's hive installed as the user.reg of a Wine prefix of its
// architecture, and Windows' own registry calls (registry_probe.exe) asked what the native lookup
// of the tables asks. The result must be the one the table gives, byte for byte, but where Wine's
// start-up differs from its loader: every process creates HKEY_CURRENT_USER\Environment where
// the hive lacks it (through a link, its missing target), so a table's "Environment does not
// open" reads there as "opens, TEMP not found". A case for a 32-bit server runs with
// --wineserver32 started for the prefix before the probe, whose Wine then takes that server. Not
// run: a case without system.reg (wineboot always writes one), one that the native reader
// refuses as beyond what it sees, and one for a 32-bit server where there is none; those are
// listed by a test of their own, which skips.
//
//   hive_wine --probe=PATH --wine=PATH --wineboot=PATH --wineserver=PATH [--wineserver32=PATH]
//             [--lanes=N]
//
// One test per table, so that CTest names the table of a difference; in it each architecture
// that the table's cases name has --lanes lanes (2), each a process with a prefix of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/gtest.h"
#include "tests/harness/launch.h"
#include "tests/harness/options.h"
#include "tests/harness/wine_leg.h"
#include "tests/registry/hive_cases.h"

namespace {

using harness::WineArch;
using hive_cases::HiveCase;
using test::Result;

struct RunOptions {
    std::string probe;
    harness::WineTools wine;
    std::string wineserver32;  // where there is none, the cases for a 32-bit server do not run
    std::uint64_t lanes = 2;
};

struct Entry {
    std::string table;
    const HiveCase* c;
};

std::vector<Entry> all_cases()
{
    const std::pair<const char*, const std::vector<HiveCase>&> tables[] = {
        {"DataForms", hive_cases::data_forms()},
        {"BrokenLines", hive_cases::broken_lines()},
        {"Escapes", hive_cases::escapes()},
        {"NamesAndSections", hive_cases::names_and_sections()},
        {"Metadata", hive_cases::metadata()},
        {"OutsideAndLimits", hive_cases::outside_and_limits()},
        {"BufferBoundaries", hive_cases::buffer_boundaries()},
    };
    std::vector<Entry> entries;
    for (const auto& table : tables) {
        for (const HiveCase& c : table.second)
            entries.push_back({table.first, &c});
    }
    return entries;
}

// Each a test of its own, so that CTest names the table of a difference.
std::vector<std::string> table_names()
{
    std::vector<std::string> names;
    for (const Entry& entry : all_cases())
        if (names.empty() || names.back() != entry.table)
            names.push_back(entry.table);
    return names;
}

// Why a case does not run under Wine, or "" when it does.
std::string not_run(const HiveCase& c, const RunOptions& options)
{
    if (!c.system_arch)
        return "the prefix has no system.reg, which wineboot always writes";
    if (c.server == wine::ServerWidth::bits32 && options.wineserver32.empty())
        return "no 32-bit server (Debian: wine32) was given";
    if (c.expected.status == registry::ERROR_BADDB)
        return "the native reader refuses the hive, which Wine reads on";
    return "";
}

std::string units_in_hex(const char16_t* text)
{
    if (!text)
        return "-";
    std::string hex;
    for (; *text; ++text) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(*text));
        hex += unit;
    }
    return hex;
}

bool is_environment(const char16_t* key)
{
    return key && std::u16string(key) == u"Environment";
}

// The probe's line as a table's result.
bool parse(const std::string& line, Result* result)
{
    std::istringstream in(line);
    std::string word, hex;
    long open = 0, query = 0;
    unsigned long type = 0;
    if (!(in >> word >> open) || word != "open")
        return false;
    if (open != 0) {
        *result = test::unopened(open);
        return true;
    }
    if (!(in >> word >> query) || word != "query" || !(in >> word >> type) || word != "type" ||
        !(in >> word) || word != "data")
        return false;
    if (query != 0) {
        *result = test::status(query);
        return true;
    }
    in >> hex;
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    *result = test::typed(static_cast<registry::DWORD>(type), bytes);
    return true;
}

// Whether Wine's result is the table's, or differs from it only by Wine's start-up.
bool agrees(const HiveCase& c, const Result& wine)
{
    if (wine == c.expected)
        return true;
    return !c.expected.opened && c.expected.status == registry::ERROR_FILE_NOT_FOUND &&
           is_environment(c.key) && wine == test::status(registry::ERROR_FILE_NOT_FOUND);
}

std::string describe(const Result& result)
{
    std::ostringstream out;
    test::PrintTo(result, &out);
    return out.str();
}

constexpr int lane_differs = 1;
constexpr int lane_error = 2;

// The table's cases of one architecture, lane, lane + lanes, ..., in a prefix of the lane's own.
int run_lane(const RunOptions& options, const std::vector<Entry>& entries, WineArch arch,
             std::size_t lane)
{
    std::vector<const Entry*> mine;
    std::size_t index = 0;
    for (const Entry& entry : entries)
        if (not_run(*entry.c, options).empty() &&
            std::string(entry.c->system_arch) == harness::arch_name(arch) &&
            index++ % options.lanes == lane)
            mine.push_back(&entry);
    if (mine.empty())
        return 0;
    harness::WinePrefix wine(options.wine, arch, "hive-wine");
    std::string error = wine.boot();
    if (!error.empty()) {
        std::fprintf(stderr, "hive_wine: %s\n", error.c_str());
        return lane_error;
    }
    int verdict = 0, same = 0;
    for (const Entry* entry : mine) {
        const HiveCase& c = *entry->c;
        if (!wine.install_user_hive(std::string(test::header) + c.body)) {
            std::printf("cannot install the hive of %s/%s\n", entry->table.c_str(), c.name.c_str());
            return lane_error;
        }
        // The probe's Wine takes the server that runs for the prefix.
        if (c.server == wine::ServerWidth::bits32)
            wine.run_tool({options.wineserver32, "-p"});
        harness::Outcome outcome =
            launch(wine.program({options.probe, units_in_hex(c.key), units_in_hex(c.value)}));
        Result result;
        if (!harness::ended_well(outcome) || !parse(outcome.out, &result)) {
            std::printf("FAILED TO RUN %s/%s: %s\n", entry->table.c_str(), c.name.c_str(),
                        harness::describe_end(outcome).c_str());
            verdict = lane_error;
            continue;
        }
        if (agrees(c, result)) {
            ++same;
            continue;
        }
        std::printf("DIFFERENT %s/%s (%s)\n  table: %s\n  wine:  %s\n", entry->table.c_str(),
                    c.name.c_str(), c.system_arch, describe(c.expected).c_str(),
                    describe(result).c_str());
        std::fflush(stdout);
        if (verdict == 0)
            verdict = lane_differs;
    }
    std::printf("%s lane %zu: %d cases as the table says\n", harness::arch_name(arch), lane, same);
    std::fflush(stdout);
    return verdict;
}

RunOptions options;

class WineTable : public ::testing::TestWithParam<std::string> { };

TEST_P(WineTable, ReadsAsTheTableSays)
{
    std::vector<Entry> entries = all_cases();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const Entry& e) { return e.table != GetParam(); }),
                  entries.end());
    const WineArch arches[] = {WineArch::win32, WineArch::win64};
    auto lane = [&](std::size_t i) {
        return run_lane(options, entries, arches[i / options.lanes], i % options.lanes);
    };
    int verdict = harness::run_forked(std::size(arches) * options.lanes, lane, lane_error);
    EXPECT_EQ(verdict, 0) << (verdict == lane_differs ? "cases differ (above)"
                                                      : "a lane could not run (above)");
}

INSTANTIATE_TEST_SUITE_P(Tables, WineTable, ::testing::ValuesIn(table_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// The cases that do not run under Wine, with the reason.
TEST(NotUnderWine, CasesAreListed)
{
    std::string reasons;
    for (const Entry& entry : all_cases()) {
        std::string why = not_run(*entry.c, options);
        if (!why.empty())
            reasons += "\n  " + entry.table + "/" + entry.c->name + ": " + why;
    }
    if (!reasons.empty())
        GTEST_SKIP() << "not under Wine:" << reasons;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    harness::Options known("hive_wine");
    known.path("probe", options.probe)
        .path("wineserver32", options.wineserver32, false)
        .number("lanes", options.lanes);
    harness::wine_options(known, options.wine);
    // CTest lists the tests without the options.
    if (!GTEST_FLAG_GET(list_tests) && (!known.read(argc, argv) || options.lanes == 0))
        return 2;
    return harness::run_tests();
}
