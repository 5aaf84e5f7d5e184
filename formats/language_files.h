// Names of the language files of a language directory that the front end
// reads or copies, and the list of files copied onto the card.
//
// Language files are "LNG-" + number + ".bin"; the device knows its files as
// "boot" + four digits + ".bin" (names in formats/card_files.h).
#pragma once

#include <string>

namespace formats {

inline std::string language_file(int number) { return "LNG-" + std::to_string(number) + ".bin"; }

inline constexpr const char* word_list_file = "LNG-41.bin";          // vocabulary, one word per line
inline constexpr const char* magic_word_file = "LNG-21.bin";         // magic words and variants, scrambled
inline constexpr const char* second_word_list_file = "LNG-22.bin";   // optional, read for its errors only
inline constexpr const char* extension_list_file = "LNG-43.bin";     // "NAME FILE" lines

// Language files copied byte for byte onto the card, in copy order. The
// information text is appended to the card's "boot5500.bin" right after the
// first copies_before_information_text copies.
struct card_copy {
    const char* source;  // in the language directory
    const char* target;  // in the card directory
};
inline constexpr card_copy card_copies[] = {
    {"LNG-15.bin", "boot5524.bin"}, {"LNG-0.bin", "boot5500.bin"},  {"LNG-16.bin", "boot5517.bin"},
    {"LNG-17.bin", "boot5518.bin"}, {"LNG-18.bin", "boot5519.bin"}, {"LNG-19.bin", "boot5520.bin"},
    {"LNG-20.bin", "boot5505.bin"}, {"LNG-40.bin", "boot5523.bin"},
};
inline constexpr std::size_t copies_before_information_text = 2;

}  // namespace formats
