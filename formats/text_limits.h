// Size limits of the text inputs.
//
// Every text input is read whole into memory (a compile streams the word
// list, but keeps the same limits and errors), so each has a limit on its
// size and on the length of one line (bytes up to a line feed). The limits lie far
// above anything the formats can usefully hold and only stop a damaged or
// hostile file from growing the process without bound:
//
//   configuration file  at most 40 commands of five words, nine settings and
//                       a magic word, plus comments;
//   LNG-41.bin, LNG-22.bin  one vocabulary word per line (a device vocabulary
//                       holds a few thousand words);
//   LNG-21.bin          one magic word and its sound-alike variants per line,
//                       every character a decimal number of up to three
//                       digits and a blank;
//   LNG-43.bin          one "NAME FILE" line per extension;
//   extension files     one grammar token per line, then "WORD VALUE" lines;
//   LNG-13.bin, LNG-14.bin, onewphone.list  at most 254 phone names of 32
//                       bytes, 255 letters, 128 phones;
//   grammar text of slotgen  the device's network holds at most 65,535 words
//                       of 16 bits.
//
// A file over its limit is refused before anything is written: the compiler's
// readers end the run with error 23, the network compiler's with
// "Files missing", slotgen's grammar file with a line on standard error and
// status 1.
#pragma once

#include <cstddef>

namespace formats::text_limits {

inline constexpr std::size_t mebibyte = std::size_t{1} << 20;

// Configuration file, LNG-41.bin and LNG-22.bin (the line-list reader).
inline constexpr std::size_t line_list_bytes = 64 * mebibyte;
inline constexpr std::size_t line_list_line_bytes = 1 * mebibyte;

// LNG-21.bin, LNG-43.bin and the extension files.
inline constexpr std::size_t language_text_bytes = 16 * mebibyte;
inline constexpr std::size_t language_text_line_bytes = 64 * 1024;

// LNG-13.bin, LNG-14.bin and onewphone.list of the network compiler.
inline constexpr std::size_t phone_list_bytes = 1 * mebibyte;

// The grammar text slotgen reads from a file.
inline constexpr std::size_t grammar_text_bytes = 64 * mebibyte;

// A card's word list "boot5502.bin" read back.
inline constexpr std::size_t card_word_list_bytes = 16 * mebibyte;

}  // namespace formats::text_limits
