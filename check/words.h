// What a language directory lets a configuration say: the command words of
// the vocabulary, the magic words with their sound-alike variants, and the
// extensions with the values their spoken words stand for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace check {

struct magic_word_entry {
    std::string word;
    std::vector<std::string> variants;  // in table order (position 0 first)
    bool in_vocabulary = false;         // false: only the variants wake the device
};

struct extension_entry {
    std::string word;
    std::string file;                                          // in the language directory
    std::vector<std::pair<std::string, std::int32_t>> values;  // spoken word -> value, by value
    std::string problem;                                       // why the file could not be read; "" when it could
};

struct word_catalogue {
    std::string pattern;
    std::vector<std::string> command_words;  // vocabulary order, each once
    std::vector<magic_word_entry> magic_words;
    std::vector<extension_entry> extensions;
};

// The catalogue of language_dir, filtered by pattern (matches_pattern:
// glob or substring, case and umlauts folded; "" keeps everything). A magic
// word is kept when it or a variant matches; an extension when its name or
// a spoken word matches (then only the matching values when the name does
// not). Throws diagnostics::failure when the language directory cannot be
// read.
word_catalogue list_words(const std::string& language_dir, const std::string& pattern = "");

}  // namespace check
