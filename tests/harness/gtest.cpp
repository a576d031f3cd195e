/*
 * Turns GoogleTest's result into an exit status, asking about failures before it counts skips.
 */
#include "tests/harness/gtest.h"

#include <gtest/gtest.h>

#include "tests/harness/skip.h"

namespace harness {

int run_tests()
{
    if (RUN_ALL_TESTS() != 0)
        return 1;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? skip_status : 0;
}

}  // namespace harness
