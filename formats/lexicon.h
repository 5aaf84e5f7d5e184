// Layout of the compressed pronunciation lexicon LNG-12.bin, the names of its
// companion files and the limits a lexicon must keep, shared by the lexicon
// reader and the language-kit builder.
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

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace formats::lexicon {

inline constexpr const char* entries_file = "LNG-12.bin";       // the compressed lexicon above
inline constexpr const char* phone_names_file = "LNG-13.bin";   // phone names, code = position
inline constexpr const char* letters_file = "LNG-14.bin";       // letters, code = position + 1

inline constexpr std::uint8_t separator = 0xFF;
inline constexpr std::uint8_t share_min = 0x81;      // s = 256 - byte, at most 127
inline constexpr std::uint8_t share_max = 0xFE;      // s = 2
inline constexpr std::size_t max_shared_prefix = 256 - share_min;
inline constexpr std::uint8_t script_head = 0x80;    // + script length
inline constexpr unsigned max_script_length = 126;
inline constexpr std::uint8_t keep_count_limit = 0x40;  // first script byte below: keep count
inline constexpr std::size_t max_keep_count = keep_count_limit - 1;

inline constexpr std::uint8_t op_kind_mask = 0xC0;
inline constexpr std::uint8_t op_position_mask = 0x3F;
inline constexpr std::size_t max_edit_position = op_position_mask;
inline constexpr std::uint8_t op_substitute = 0x40;
inline constexpr std::uint8_t op_insert = 0x80;
inline constexpr std::uint8_t op_delete = 0x00;       // 0xC0 deletes as well

inline constexpr const char* boundary_phone = "sp";   // appended after LNG-13.bin's names

// A word is copied into 256 bytes with its terminator.
inline constexpr std::size_t max_word_bytes = 255;
inline constexpr std::size_t max_phone_name_bytes = 32;
// Phone codes are bytes and 255 is the silence phone, so the boundary phone
// "sp" (code = number of names) must stay below it.
inline constexpr std::size_t max_phone_names = 254;
// Letter codes are bytes, 0 meaning "no letter".
inline constexpr std::size_t max_letters = 255;
// Wide words are stored as letter codes in the bytes 0x01 ... 0x7F.
inline constexpr std::size_t max_wide_letters = 0x7F;

// The entry order of LNG-12.bin: words compare byte by byte as signed
// values; a prefix sorts first. Negative, 0 or positive like strcmp.
inline int compare_words(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time up to the first that differs (the lowest
        // differing bit of the two loads lies in it); that byte decides.
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) {
                i += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
                const signed char p = static_cast<signed char>(a[i]);
                const signed char q = static_cast<signed char>(b[i]);
                return p < q ? -1 : 1;
            }
        }
    }
    for (; i < n; ++i) {
        const signed char x = static_cast<signed char>(a[i]);
        const signed char y = static_cast<signed char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace formats::lexicon
