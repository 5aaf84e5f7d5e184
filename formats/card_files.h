// Names of the files the device boots from, in the card directory: "boot" +
// four digits + ".bin", plus "scale.bin" for 8-bit model data.
#pragma once

namespace formats {

inline constexpr const char* information_file = "boot5500.bin";   // copy of LNG-0.bin + information text
inline constexpr const char* network_file = "boot5501.bin";
inline constexpr const char* word_list_card_file = "boot5502.bin"; // text, one network word per line
inline constexpr const char* triphones_file = "boot5503.bin";
inline constexpr const char* half_dimension_file = "boot5506.bin";
inline constexpr const char* models_file = "boot5507.bin";
inline constexpr const char* means_card_file = "boot5508.bin";
inline constexpr const char* variances_card_file = "boot5509.bin";
inline constexpr const char* matrices_card_file = "boot5510.bin";
inline constexpr const char* state_offsets_card_file = "boot5511.bin";
inline constexpr const char* states_card_file = "boot5512.bin";
inline constexpr const char* gconsts_card_file = "boot5513.bin";
inline constexpr const char* switches_file = "boot5516.bin";
inline constexpr const char* command_table_file = "boot5521.bin";

}  // namespace formats
