// Character scrambling of the magic-word table (LNG-21.bin) and of the
// extension files.
//
// A stored line is a sequence of decimal integer tokens separated by blanks;
// each token stands for one character whose code is the low 8 bits of
// (token + key). The magic-word table uses table_key for every line; an
// extension file uses first_line_key for its first line and one more for every
// further line (every line counts: empty lines and the "@END" line too).
// The language-kit builder writes a character c as the token (c - key) mod 256;
// readers accept any decimal integer, negative ones too.
#pragma once

#include <cstdint>
#include <string>

namespace formats::scramble {

inline constexpr std::uint8_t table_key = 42;
inline constexpr std::uint8_t first_line_key = 7;
inline constexpr const char* end_marker = "@END";

inline unsigned char decode_token(long long token, unsigned key) {
    return static_cast<unsigned char>(static_cast<unsigned long long>(token + static_cast<long long>(key)) & 0xFFu);
}

inline unsigned encode_char(unsigned char c, unsigned key) { return (c + 256u - (key & 0xFFu)) & 0xFFu; }

// One text line as the builder stores it: tokens separated by single blanks.
inline std::string encode_line(const std::string& text, unsigned key) {
    std::string out;
    for (unsigned char c : text) {
        if (!out.empty()) out += ' ';
        out += std::to_string(encode_char(c, key));
    }
    return out;
}

}  // namespace formats::scramble
