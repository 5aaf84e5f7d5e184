// The shared file-format helpers: the letter-to-sound rule tree walk on sound,
// truncated and hostile trees; the lexicon's word order; the byte-order
// writers and bounds-checked readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/byte_order.h"
#include "formats/lexicon.h"
#include "formats/phone_set.h"

namespace {

namespace ps = formats::phone_set;
using bytes = std::vector<std::uint8_t>;

// Feature values with the first letter before the position set to `before`.
ps::feature_values with_first(std::uint8_t before) {
    ps::feature_values f{};
    f[0] = before;
    return f;
}

struct walk_case {
    const char* name;
    bytes tree;
    std::uint8_t before;   // feature 0
    int phone;
};

// Question "feature 0 is 9?" over a yes-subtree and a no-subtree.
TEST(RuleTree, WalksToTheLeafOrFails) {
    const walk_case cases[] = {
        {"leaf", {0x00, 5}, 0, 5},
        {"empty", {}, 0, -1},
        {"leaf-without-phone", {0x00}, 0, -1},
        {"fail-leaf", {0x02}, 0, -1},
        {"question-holds", {0x01, 0, 2, 7, 9, 0x00, 1, 0x00, 2}, 9, 1},
        {"question-fails", {0x01, 0, 2, 7, 9, 0x00, 1, 0x00, 2}, 3, 2},
        {"no-feature-always-holds", {0x01, 15, 0, 0x00, 1, 0x00, 2}, 3, 1},
        {"history-feature", {0x01, 11, 1, 0, 0x00, 1, 0x00, 2}, 3, 1},
        {"unknown-feature", {0x01, 12, 1, 0, 0x00, 1, 0x00, 2}, 0, -1},
        {"values-past-the-end", {0x01, 0, 5, 9}, 9, -1},
        {"no-branch-fails", {0x01, 0, 1, 9, 0x00, 1, 0x02}, 3, -1},
        {"skips-a-nested-yes-subtree", {0x01, 0, 1, 9, 0x01, 1, 1, 4, 0x00, 1, 0x02, 0x00, 3}, 3, 3},
        {"skip-runs-past-the-end", {0x01, 0, 1, 9, 0x01, 1}, 3, -1},
        {"unknown-node", {0x07}, 0, -1},
        {"unknown-node-while-skipping", {0x01, 0, 1, 9, 0x07, 0x00, 3}, 3, -1},
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ps::walk_rule_tree(c.tree, with_first(c.before)), c.phone);
    }
}

// A tree cut anywhere either still leads to the same leaf (the cut lies off
// the path) or fails; it is never read past its end.
TEST(RuleTree, TruncatedTreesFailCleanly) {
    const bytes tree = {0x01, 0, 1, 9, 0x01, 1, 2, 4, 5, 0x00, 1, 0x00, 2, 0x01, 15, 0, 0x00, 6, 0x00, 7};
    for (std::uint8_t before : {std::uint8_t{3}, std::uint8_t{9}}) {
        const int whole = ps::walk_rule_tree(tree, with_first(before));
        ASSERT_GE(whole, 0);
        for (std::size_t size = 0; size < tree.size(); ++size) {
            const bytes cut(tree.begin(), tree.begin() + static_cast<std::ptrdiff_t>(size));
            const int phone = ps::walk_rule_tree(cut, with_first(before));
            EXPECT_TRUE(phone == -1 || phone == whole) << size;
        }
    }
}

// Skipping a yes-subtree nested a million levels deep needs no stack.
TEST(RuleTree, DeeplyNestedTreeIsWalkedWithoutRecursion) {
    constexpr std::size_t depth = 1000000;
    bytes tree;
    for (std::size_t i = 0; i < depth; ++i) tree.insert(tree.end(), {0x01, 0, 1, 9});
    for (std::size_t i = 0; i < depth; ++i) tree.insert(tree.end(), {0x00, 1});
    tree.insert(tree.end(), {0x00, 7});
    EXPECT_EQ(ps::walk_rule_tree(tree, with_first(3)), 7);
    EXPECT_EQ(ps::walk_rule_tree(tree, with_first(9)), 1);
}

TEST(RuleTree, FileNamesOfLetters) {
    EXPECT_EQ(ps::rule_file_name('a'), "a.olmdtpm");
    EXPECT_EQ(ps::rule_file_name('\''), "up.olmdtpm");
    EXPECT_EQ(ps::rule_file_name('-'), "dash.olmdtpm");
    EXPECT_EQ(ps::rule_file_name('.'), "dot.olmdtpm");
}

// LNG-12.bin's entry order: bytes as signed values, a prefix first.
TEST(LexiconOrder, SignedBytesAndPrefixFirst) {
    const struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"ABC", "ABD", -1}, {"AB", "ABC", -1}, {"ABC", "AB", 1}, {"ABC", "ABC", 0},
        {"", "A", -1},      {"\xC4", "A", -1}, {"A", "\xC4", 1}, {"\xFF", "\x80", 1},
        // Longer words: the first difference in the first eight bytes, at
        // their edge, past it, and the signed order there; equal and
        // prefix words of more than eight bytes.
        {"ABCDEFGHIJ", "ABCDEFGXIJ", -1}, {"ABCDEFGHIJ", "ABCDEFGHIJ", 0}, {"ABCDEFGHIJ", "ABCDEFGHIK", -1},
        {"ABCDEFGHXJ", "ABCDEFGHIJ", 1},  {"ABCDEFG\xC4", "ABCDEFGA", -1}, {"ABCDEFGHI\xC4", "ABCDEFGHIA", -1},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ", -1}, {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP", 1},
        {"ABCDEFGH", "ABCDEFGHI", -1}, {"BBCDEFGHIJ", "ABCDEFGHIJ", 1},
    };
    for (const auto& c : cases) {
        const int result = formats::lexicon::compare_words(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(ByteOrder, WritersPutTheBytesInOrder) {
    std::string s;
    formats::put_u8(s, 0x1AB);
    formats::put_u16_le(s, 0x11234);
    formats::put_u16_be(s, 0x1234);
    formats::put_u32_le(s, 0x89ABCDEF);
    formats::put_u32_be(s, 0x89ABCDEF);
    EXPECT_EQ(s, std::string("\xAB\x34\x12\x12\x34\xEF\xCD\xAB\x89\x89\xAB\xCD\xEF"));
    bytes v;
    formats::put_u8(v, 0x1AB);
    formats::put_u16_le(v, 0x11234);
    formats::put_u16_be(v, 0x1234);
    formats::put_u32_le(v, 0x89ABCDEF);
    formats::put_u32_be(v, 0x89ABCDEF);
    EXPECT_EQ(v, bytes(s.begin(), s.end()));
}

TEST(ByteOrder, ReadersStayInsideTheBytes) {
    const bytes b = {0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(formats::read_u16_le(b, 0), 0x0201);
    EXPECT_EQ(formats::read_u16_le(b, 3), 0x0504);
    EXPECT_EQ(formats::read_u16_le(b, 4), std::nullopt);
    EXPECT_EQ(formats::read_u32_le(b, 1), 0x05040302u);
    EXPECT_EQ(formats::read_u32_le(b, 2), std::nullopt);
    EXPECT_EQ(formats::read_u32_le(b, 6), std::nullopt);
    EXPECT_EQ(formats::read_u16_le(b, std::numeric_limits<std::size_t>::max()), std::nullopt);
    EXPECT_EQ(formats::read_u32_le(b, std::numeric_limits<std::size_t>::max() - 1), std::nullopt);
    EXPECT_EQ(formats::read_u16_le(bytes{}, 0), std::nullopt);
}

}  // namespace
