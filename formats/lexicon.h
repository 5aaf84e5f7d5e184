// Layout of the compressed pronunciation lexicon LNG-12.bin, shared by the
// lexicon reader and the language-kit builder.
//
//   u32 little-endian byte count S, then S data bytes.
//   The data is a sequence of entries separated by single 0xFF bytes; byte 0
//   is a separator, the first entry starts at byte 1, the last entry is not
//   followed by a separator. Entries are sorted by word (bytes as signed
//   values, a prefix sorts first). One entry:
//     [share byte 0x81..0xFE: take s = 256 - byte leading characters of the
//      previous entry's word, s = 2..127]
//     word bytes 0x01..0x7F (letter codes instead of characters when any
//      letter of LNG-14.bin is a byte >= 0x80: "wide letters")
//     script head 0x80 + L (L = script length, 0..126)
//     L script bytes; if L > 0 and the first is below 0x40 it is a keep count
//      k: the script is the first k bytes of the previous entry's script
//      followed by the next L - 1 bytes.
//   Edit script operations (applied to the rule transcription, which is empty
//   when the letter-to-sound rules are off): operation byte, top two bits the
//   kind, low six bits the position P:
//     01 substitute (extra byte: phone code), 10 insert (extra byte: phone
//     code), 00 / 11 delete (no extra byte).
#pragma once

#include <cstdint>

namespace lexicon_format {

inline constexpr std::uint8_t separator = 0xFF;
inline constexpr std::uint8_t share_min = 0x81;      // s = 256 - byte, at most 127
inline constexpr std::uint8_t share_max = 0xFE;      // s = 2
inline constexpr std::uint8_t script_head = 0x80;    // + script length
inline constexpr unsigned max_script_length = 126;
inline constexpr std::uint8_t keep_count_limit = 0x40;  // first script byte below: keep count

inline constexpr std::uint8_t op_kind_mask = 0xC0;
inline constexpr std::uint8_t op_position_mask = 0x3F;
inline constexpr std::uint8_t op_substitute = 0x40;
inline constexpr std::uint8_t op_insert = 0x80;
inline constexpr std::uint8_t op_delete = 0x00;       // 0xC0 deletes as well

inline constexpr const char* boundary_phone = "sp";   // appended after LNG-13.bin's names

}  // namespace lexicon_format
