// Trying phrases on a card and listing the phrases it accepts, from the
// card's own files: the network says whether the recogniser can hear a word
// sequence, the command and settings table what the device makes of it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "inspect/card.h"
#include "inspect/word_network.h"

namespace inspect {

// A card with its word network and automaton, built once.
struct inspected_card {
    card decoded;
    word_network network;
    word_automaton automaton;
    std::set<std::string> spoken_words;  // the words as said: variants read as their word

    explicit inspected_card(card c);
};

// One extension place of a command and what was said there.
struct extension_value {
    std::size_t place = 0;          // 1-based word of the phrase
    std::uint16_t extension = 0;    // 256 + position in the kit's extension list
    std::string word;
    std::optional<std::int16_t> value;  // none when the card has no values for it
};

struct slot_match {
    unsigned slot = 0;  // 1 .. 40
    std::vector<extension_value> extensions;
};

enum class verdict_kind { magic_word, command, no_slot, rejected };

struct phrase_verdict {
    std::vector<std::string> words;  // the phrase as tested (upper case, umlauts written out)
    verdict_kind kind = verdict_kind::rejected;
    // magic_word: which one, and whether a sound-alike variant was said.
    std::string magic_word;
    bool variant = false;
    // command: every slot the phrase fills, the first one is what the device reports.
    std::vector<slot_match> slots;
    // rejected: the 1-based word the network cannot take (words.size() + 1
    // when the phrase stops before a sentence can end), whether that word is
    // in the card's word list at all, and the words that could stand there.
    std::size_t rejected_at = 0;
    bool unknown_word = false;
    std::vector<std::string> expected;
};

// The command slots (and magic word) an accepted word sequence stands for.
std::vector<slot_match> match_slots(const card& decoded, const std::vector<std::string>& words);

phrase_verdict test_phrase(const inspected_card& card, const std::string& phrase);
phrase_verdict test_words(const inspected_card& card, const std::vector<std::string>& words);

// "HAUSGEIST: accepted as the magic word" and the like, one line without line end.
std::string describe(const phrase_verdict& verdict);
nlohmann::json to_json(const phrase_verdict& verdict);

struct phrase_count {
    std::uint64_t count = 0;
    bool endless = false;   // the network loops through words
    bool overflow = false;  // more than 2^64 - 1
};
phrase_count count_phrases(const word_automaton& automaton);

// The accepted word sequences in order: word by word in byte order of the
// words, a phrase before its continuations; at most limit of them. An
// endless network needs a limit (std::invalid_argument otherwise).
std::vector<std::vector<std::string>> list_phrases(const word_automaton& automaton,
                                                   std::optional<std::size_t> limit);

}  // namespace inspect
