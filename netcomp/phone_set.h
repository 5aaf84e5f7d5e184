// The phone set: letters, phone names with their voicing attributes and one
// letter-to-sound rule tree per letter (LNG-14.bin, "onewphone.list",
// "<letter>.olmdtpm"; tree encoding in formats/phone_set.h).
//
// Only lexicon modes without the "no rules" bit create a phone set; the
// program's own runs never do.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netcomp {

struct phone_set {
    std::string directory;
    int preloaded = 0;
    // Per letter code: the rule tree of its file.
    std::array<std::vector<std::uint8_t>, 256> rule_trees;
    int code_count = 0;
    std::array<std::uint8_t, 256> letter_codes{};      // 255 = not a letter
    std::array<std::uint8_t, 4> attribute_codes{};     // VOICED, UNVOICED, SHORT_PAUSE, NO_ATTRIBUTE
    std::vector<std::string> phone_names;              // "_" already turned into blanks
    std::vector<std::uint8_t> phone_attributes;
};

// 0 ok; 2 out of memory; 3 malformed file or unreadable rule file;
// 4 LNG-14.bin or "onewphone.list" cannot be opened. On failure out is empty.
int phone_set_load(std::unique_ptr<phone_set>& out, const std::string& directory);

// Transcribes one word into blank-separated phone names.
// 0 ok; 1 a rule lookup failed; 2 the text would exceed capacity bytes.
int phone_set_transcribe(const phone_set& set, const std::string& word, std::string& out, std::size_t capacity);

void phone_set_destroy(std::unique_ptr<phone_set>& set);

}  // namespace netcomp
