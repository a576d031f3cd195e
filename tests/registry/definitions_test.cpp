// The table of the tracked keys' values: a name's last definition replaces the one before, per
// key, and a key whose names do not all fit says so, while the others keep theirs.
#include <gtest/gtest.h>

#include "registry/definitions.h"

namespace {

hive::Definition at(hive::KeyId key, std::uint64_t digest, std::uint64_t offset)
{
    return hive::Definition{key, digest, hive::LineStart{offset, 4}, hive::DataDigest{1, 0, 0},
                            hive::SectionLine{0, 0, 0}};
}

TEST(Definitions, TheLastOfANameInAKeyIsKept)
{
    static hive::Definitions table;
    table.clear();
    table.record(at(1, 7, 100));
    table.record(at(2, 7, 200));
    table.record(at(1, 7, 300));
    ASSERT_NE(table.find(1, 7), nullptr);
    EXPECT_EQ(table.find(1, 7)->line.offset, 300u);
    ASSERT_NE(table.find(2, 7), nullptr);
    EXPECT_EQ(table.find(2, 7)->line.offset, 200u);
    EXPECT_EQ(table.find(1, 8), nullptr);
    EXPECT_EQ(table.find(3, 7), nullptr);
    EXPECT_TRUE(table.holds_all(1) && table.holds_all(2));
    table.clear();
    EXPECT_EQ(table.find(1, 7), nullptr);
}

TEST(Definitions, AKeyBeyondTheTableIsIncomplete)
{
    static hive::Definitions table;
    table.clear();
    for (std::uint64_t digest = 0; digest < hive::definition_capacity; ++digest)
        table.record(at(1, digest, digest));
    // Full: a name seen before is still replaced, a new one is not kept.
    table.record(at(1, 5, 9999));
    table.record(at(2, 1, 1));
    EXPECT_TRUE(table.holds_all(1));
    EXPECT_FALSE(table.holds_all(2));
    EXPECT_EQ(table.find(1, 5)->line.offset, 9999u);
    EXPECT_EQ(table.find(1, hive::definition_capacity - 1)->line.offset, hive::definition_capacity - 1);
    table.record(at(1, hive::definition_capacity, 1));
    EXPECT_FALSE(table.holds_all(1));
}

}  // namespace
