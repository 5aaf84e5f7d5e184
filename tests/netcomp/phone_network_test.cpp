// The triphone table of the phone network: numbers by (centre, left, right)
// key, kept while the table grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/acoustic_model.h"
#include "netcomp/context.h"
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

// A state comes from walking the centre's tree: a question's yes-subtree
// follows it, and a no answer jumps over the whole yes-subtree to the
// no-subtree. A tree that runs past its file fails there, not before.
TEST(StateTrees, NoAnswersJumpOverWholeYesSubtrees) {
    constexpr std::uint16_t leaf = 0x8000;
    netcomp::compiler_context context;
    netcomp::model_data& model = context.model;
    model.header[formats::acoustic_model::model_sets] = 1;
    // Question 0: left context 1; 1: right context 2 (top bit: right); 2: left 3.
    model.questions = {1, 0x01, 1, 0x82, 1, 0x03};
    model.question_offsets = {0, 2, 4};
    // Centre 0, set 0: one tree, at position 0.
    model.tree_roots = {1, 1, 0};
    context.phones.triphones = {{0, 1, 2}, {0, 1, 5}, {0, 3, 9}, {0, 4, 9}};
    const auto states = [&] {
        std::vector<int> found;
        for (int t = 0; t < 4; ++t) found.push_back(netcomp::select_state(context, t, 0, 0));
        return found;
    };

    // q0 ? (q1 ? 10 : (q1 ? 11 : 14)) : (q2 ? 12 : 13)
    model.trees = {0, 1, leaf | 10, 1, leaf | 11, leaf | 14, 2, leaf | 12, leaf | 13};
    EXPECT_EQ(states(), (std::vector<int>{10, 14, 12, 13}));

    // Another tree file of the same size (its reader clears the ends):
    // q0 ? (q2 ? (q1 ? 20 : 21) : 24) : (q2 ? 22 : 23). The first tree's
    // ends would send the first two walks to 20.
    model.trees = {0, 2, 1, leaf | 20, leaf | 21, leaf | 24, 2, leaf | 22, leaf | 23};
    model.subtree_ends.clear();
    EXPECT_EQ(states(), (std::vector<int>{24, 24, 22, 23}));

    // The yes-subtree of q0 runs past the end: only the walks that stay
    // inside it find a state.
    model.trees = {0, 1, leaf | 10};
    model.subtree_ends.clear();
    EXPECT_EQ(states(), (std::vector<int>{10, -1, -1, -1}));
}

}  // namespace
