// The triphone table of the phone network: numbers by (centre, left, right)
// key, kept while the table grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "netcomp/phone_network.h"

namespace {

using netcomp::triphone;
using netcomp::triphone_table;

TEST(TriphoneTable, KeepsEveryNumberThroughGrowth) {
    triphone_table table;
    std::vector<triphone> triphones;
    EXPECT_EQ(table.find(0, triphones), -1);

    // Triphones as the expansion makes them, bytes: the extremes, and
    // enough others to make the table grow several times.
    std::vector<triphone> values = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    for (std::uint8_t centre = 0; centre < 45; ++centre)
        for (std::uint8_t left = 0; left < 12; ++left)
            for (std::uint8_t right = 1; right < 12; ++right) values.push_back({centre, left, right});
    const auto key = [](const triphone& t) {
        return static_cast<std::uint32_t>(t.centre) << 16 | static_cast<std::uint32_t>(t.left) << 8 |
               static_cast<std::uint32_t>(t.right);
    };

    for (std::size_t i = 0; i < values.size(); ++i) {
        bool added = false;
        EXPECT_EQ(table.insert(values[i], triphones, added), static_cast<std::int32_t>(i));
        EXPECT_TRUE(added) << key(values[i]);
        ASSERT_EQ(triphones.size(), i + 1);
        EXPECT_EQ(key(triphones[i]), key(values[i]));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        bool added = true;
        // A key already there keeps its number, and the list stays as it is.
        EXPECT_EQ(table.insert(values[i], triphones, added), static_cast<std::int32_t>(i)) << key(values[i]);
        EXPECT_FALSE(added) << key(values[i]);
        EXPECT_EQ(table.find(key(values[i]), triphones), static_cast<std::int32_t>(i)) << key(values[i]);
    }
    EXPECT_EQ(triphones.size(), values.size());
    for (std::uint32_t absent : {0x000100u, 0x2D0000u, 0xFFFFFEu, 0x00FF00u})
        EXPECT_EQ(table.find(absent, triphones), -1) << absent;
}

}  // namespace
