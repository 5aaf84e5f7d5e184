// Letter-to-sound rule files "<letter>.olmdtpm" of the phone set, shared by the
// phone set and the language-kit builder.
//
// File: u32 little-endian tree byte size B, u8 feature count F, F bytes (number
// of values of each feature), then B bytes of rule tree.
//
// Rule tree (preorder, walked with the 12 feature values of a letter position:
// 0-3 the letter codes of the four letters before it, oldest first; 4-7 the
// four letters after it; 8-11 the attribute codes of the last four phones,
// oldest first; positions outside the word hold the "NO_ATTRIBUTE" code):
//   0x00 p            leaf: phone number p of "onewphone.list"
//   0x01 f c v1..vc   question: does feature f hold one of the c values?
//                     followed by the yes-subtree, then the no-subtree.
//                     Feature 15 is "no feature": the question always holds.
//   0x02              leaf: no phone for this context (the lookup fails)
// A walk that runs past B bytes, meets another byte, or a feature number
// above 11 other than 15 fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace formats::phone_set {

inline constexpr std::uint8_t node_leaf = 0x00;
inline constexpr std::uint8_t node_question = 0x01;
inline constexpr std::uint8_t node_fail = 0x02;
inline constexpr std::uint8_t no_feature = 15;
inline constexpr int feature_count = 12;
inline constexpr std::size_t rule_header_bytes = 5;   // u32 tree size, u8 feature count
inline constexpr const char* rule_suffix = ".olmdtpm";
inline constexpr const char* phone_list_file = "onewphone.list";
inline constexpr int attribute_count = 4;
inline constexpr const char* attribute_names[attribute_count] = {"VOICED", "UNVOICED", "SHORT_PAUSE",
                                                                 "NO_ATTRIBUTE"};
// Codes of LNG-14.bin (letters, then the attribute names) and phones of
// "onewphone.list" a phone set holds.
inline constexpr int max_codes = 64;
inline constexpr int max_phones = 128;
// A question's value count is a byte.
inline constexpr std::size_t max_question_values = 255;

using feature_values = std::array<std::uint8_t, feature_count>;

// Name of the rule file of a letter; three letters cannot be file names as
// they are.
inline std::string rule_file_stem(unsigned char letter) {
    switch (letter) {
    case '\'': return "up";
    case '-': return "dash";
    case '.': return "dot";
    default: return std::string(1, static_cast<char>(letter));
    }
}
inline std::string rule_file_name(unsigned char letter) { return rule_file_stem(letter) + rule_suffix; }

// Walks a rule tree (its B bytes, without the file's head) with the feature
// values of a letter position. Returns the phone number of the leaf reached,
// or -1 for a fail leaf and for a tree that is truncated or malformed (a walk
// past the end, an unknown node byte, an unknown feature). Iterative, so a
// hostile tree cannot exhaust the stack.
inline int walk_rule_tree(std::span<const std::uint8_t> tree, const feature_values& features) {
    const std::size_t end = tree.size();
    std::size_t pos = 0;
    for (;;) {
        if (pos >= end) return -1;
        const std::uint8_t kind = tree[pos];
        if (kind == node_leaf) return pos + 1 < end ? tree[pos + 1] : -1;
        if (kind != node_question || end - pos < 3) return -1;
        const std::uint8_t feature = tree[pos + 1];
        const std::size_t count = tree[pos + 2];
        if (end - pos - 3 < count) return -1;
        bool holds = false;
        if (feature == no_feature) {
            holds = true;
        } else if (feature < feature_count) {
            for (std::size_t v = 0; v < count && !holds; ++v) holds = tree[pos + 3 + v] == features[feature];
        } else {
            return -1;
        }
        pos += 3 + count;
        if (holds) continue;
        // Skip the yes-subtree: `pending` subtrees remain to be passed.
        for (std::size_t pending = 1; pending > 0;) {
            if (pos >= end) return -1;
            const std::uint8_t k = tree[pos];
            if (k == node_leaf) {
                pos += 2;
                --pending;
            } else if (k == node_fail) {
                pos += 1;
                --pending;
            } else if (k == node_question) {
                if (end - pos < 3) return -1;
                pos += 3 + std::size_t(tree[pos + 2]);
                ++pending;
            } else {
                return -1;
            }
        }
    }
}

}  // namespace formats::phone_set
