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

#include <cstdint>

namespace phone_set_format {

inline constexpr std::uint8_t node_leaf = 0x00;
inline constexpr std::uint8_t node_question = 0x01;
inline constexpr std::uint8_t node_fail = 0x02;
inline constexpr std::uint8_t no_feature = 15;
inline constexpr int feature_count = 12;
inline constexpr const char* rule_suffix = ".olmdtpm";
inline constexpr const char* phone_list_file = "onewphone.list";
inline constexpr const char* attribute_names[4] = {"VOICED", "UNVOICED", "SHORT_PAUSE", "NO_ATTRIBUTE"};

}  // namespace phone_set_format
