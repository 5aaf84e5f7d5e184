// The triphone table of the phone network: numbers by (centre, left, right)
// key, kept while the table grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "netcomp/phone_network.h"

namespace {

using netcomp::triphone_table;

TEST(TriphoneTable, KeepsEveryNumberThroughGrowth) {
    triphone_table table;
    EXPECT_EQ(table.find(0), -1);

    // Keys as the expansion makes them, 24 bits: the extremes, and enough
    // others to make the table grow several times.
    std::vector<std::uint32_t> keys = {0, 0xFFFFFF, 0xFF0000, 0x0000FF};
    for (std::uint32_t centre = 0; centre < 45; ++centre)
        for (std::uint32_t left = 0; left < 12; ++left)
            for (std::uint32_t right = 1; right < 12; ++right) keys.push_back(centre << 16 | left << 8 | right);

    for (std::size_t i = 0; i < keys.size(); ++i) {
        bool added = false;
        EXPECT_EQ(table.insert(keys[i], static_cast<std::int32_t>(i), added), static_cast<std::int32_t>(i));
        EXPECT_TRUE(added) << keys[i];
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        bool added = true;
        // A key already there keeps its number.
        EXPECT_EQ(table.insert(keys[i], 99999, added), static_cast<std::int32_t>(i)) << keys[i];
        EXPECT_FALSE(added) << keys[i];
        EXPECT_EQ(table.find(keys[i]), static_cast<std::int32_t>(i)) << keys[i];
    }
    for (std::uint32_t absent : {0x000100u, 0x2D0000u, 0xFFFFFEu, 0x00FF00u}) EXPECT_EQ(table.find(absent), -1) << absent;
}

}  // namespace
