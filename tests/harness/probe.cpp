// A GoogleTest program for the harness's own tests (harness_test.cpp): each test ends in one of
// the ways that a test can, and the filter picks which of them run.
#include <gtest/gtest.h>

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

}  // namespace
