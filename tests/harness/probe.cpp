// A GoogleTest program for the harness's own tests (harness_test.cpp): each test ends in one of
// the ways that a test can, and the filter picks which of them run.
#include <gtest/gtest.h>

#include <locale.h>

#include "tests/harness/environment.h"

namespace {

TEST(Probe, Passes)
{
    SUCCEED();
}

TEST(Probe, Skips)
{
    GTEST_SKIP() << "the probe skips";
}

TEST(Probe, FailsThenSkips)
{
    ADD_FAILURE() << "the probe fails";
    GTEST_SKIP() << "and then skips";
}

// glibc keeps a copy of LOCPATH that LeakSanitizer would report when the process ends.
TEST(Probe, LooksUpALocaleUnderLocpath)
{
    harness::ScopedEnvironment environment;
    ASSERT_TRUE(environment.set("LOCPATH", "/nonexistent"));
    locale_t found = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", static_cast<locale_t>(0));
    if (found != static_cast<locale_t>(0))
        freelocale(found);
}

}  // namespace
