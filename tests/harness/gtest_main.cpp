// The main of a GoogleTest program that needs nothing of its own before its tests run.
#include <gtest/gtest.h>

#include "tests/harness/gtest.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return harness::run_tests();
}
