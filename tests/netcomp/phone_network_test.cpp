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

// A word's triphones numbered at once agree with numbering each phone's
// triphone by itself: the same numbers, the same list, through growth; and
// a table told some of its codes ahead (prepare) numbers the same, also as
// codes it was not told come in.
TEST(TriphoneTable, NumbersAWordAsItsPhonesOneByOne) {
    struct word_case {
        std::vector<std::uint8_t> phones;
        bool independent;
    };
    constexpr std::uint32_t boundary = 44;   // the boundary phone "sp" of a 44-phone set
    std::vector<word_case> cases = {
        {{3}, false},                     // one phone: the boundary on both sides
        {{3, 7, 3}, false},
        {{3, 7, 3}, false},               // every triphone already there
        {{7, 3, 7, 3}, false},            // some there, some new
        {{5, 255, 5}, false},             // the silence phone: number 0 in the word
        {{3, 7, 3}, true},                // context-independent: no neighbours
        {{255}, true},
    };
    // Enough different words to make the table grow several times.
    for (std::uint8_t a = 0; a < 40; ++a)
        for (std::uint8_t b = 0; b < 40; b += 3) cases.push_back({{a, b, static_cast<std::uint8_t>((a + b) % 44), a}, false});

    triphone_table whole, single, prepared;
    std::vector<triphone> whole_list, single_list, prepared_list;
    // Room for a few codes only: the others widen the table later.
    prepared.prepare(8, 100);
    for (const word_case& c : cases) {
        const int n = static_cast<int>(c.phones.size());
        std::vector<std::uint16_t> numbers(c.phones.size(), 0xAAAA);
        std::vector<std::uint16_t> prepared_numbers(c.phones.size(), 0xAAAA);
        const std::uint32_t edge = c.independent ? 255 : boundary;
        whole.insert_word(c.phones.data(), n, edge, c.independent, whole_list, numbers.data());
        prepared.insert_word(c.phones.data(), n, edge, c.independent, prepared_list, prepared_numbers.data());
        EXPECT_EQ(prepared_numbers, numbers) << "word of " << n << " phones";
        for (int i = 0; i < n; ++i) {
            const std::uint8_t left = c.independent || i == 0 ? edge : c.phones[i - 1];
            const std::uint8_t right = c.independent || i == n - 1 ? edge : c.phones[i + 1];
            bool added = false;
            const std::int32_t number = single.insert(triphone{c.phones[i], left, right}, single_list, added);
            const std::uint16_t expected = c.phones[i] == 255 ? 0 : static_cast<std::uint16_t>(number);
            EXPECT_EQ(numbers[i], expected) << "word of " << n << " phones, phone " << i;
        }
        ASSERT_EQ(whole_list.size(), single_list.size());
        ASSERT_EQ(prepared_list.size(), single_list.size());
    }
    for (std::size_t k = 0; k < whole_list.size(); ++k) {
        EXPECT_EQ(triphone_table::key_of(whole_list[k]), triphone_table::key_of(single_list[k])) << k;
        EXPECT_EQ(triphone_table::key_of(prepared_list[k]), triphone_table::key_of(single_list[k])) << k;
        EXPECT_EQ(whole.find(triphone_table::key_of(whole_list[k]), whole_list), static_cast<std::int32_t>(k));
        EXPECT_EQ(prepared.find(triphone_table::key_of(whole_list[k]), prepared_list), static_cast<std::int32_t>(k));
    }
    EXPECT_GT(whole_list.size(), 1024u);
}

}  // namespace
