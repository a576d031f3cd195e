// The scan paths (registry/scan.h) for tests that run once on each: the test takes the path
// for its run and skips where this build or processor lacks it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "registry/scan.h"

namespace test {

inline constexpr hive::ScanPath scan_paths[] = {hive::ScanPath::plain, hive::ScanPath::sse2, hive::ScanPath::avx2};

inline const char* name_of(hive::ScanPath path)
{
    switch (path) {
    case hive::ScanPath::plain:
        return "plain";
    case hive::ScanPath::sse2:
        return "SSE2";
    case hive::ScanPath::avx2:
        return "AVX2";
    }
    return "unknown";
}

inline std::string scan_path_name(const testing::TestParamInfo<hive::ScanPath>& info) { return name_of(info.param); }

class OnEachScanPath : public testing::TestWithParam<hive::ScanPath> {
protected:
    void SetUp() override
    {
        if (!hive::use_scan_path(GetParam()))
            GTEST_SKIP() << "this build or processor lacks the path";
    }
    void TearDown() override { hive::use_scan_path(hive::best_scan_path()); }
};

}  // namespace test

namespace hive {

// For GoogleTest's messages and test names.
inline void PrintTo(ScanPath path, std::ostream* out) { *out << test::name_of(path); }

}  // namespace hive
