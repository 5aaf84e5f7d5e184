// The word network of a card, rebuilt from its phone-level network, and what
// it accepts.
//
// The device's network (boot5501.bin) has one entry per phone occurrence;
// the last phone of a word carries the word's number. Entries that may begin
// the next word after the same point of the sentence share one successor
// list, so a point of the sentence (a junction) is such a list, and a word of
// the word network leads from a junction through the word's phones to the
// junction of its last entry. Silence ("_SIL") is not a word: its entries
// loop on themselves and lead back to the junction they stand in.
//
// For the questions a user asks (is this phrase accepted, which phrases are
// there), the junction graph is made deterministic over word texts, with
// pronunciation variants ("WORD+1") read as their word: the word automaton.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/card.h"

namespace inspect {

// The junction graph: what the picture of the word network shows.
struct word_network {
    struct arc {
        std::size_t from = 0;
        std::size_t to = 0;
        std::uint32_t word = 0;  // word position in the word list
        bool silence = false;
    };
    std::size_t junction_count = 0;
    std::size_t start = 0;          // the junction before the first word
    std::vector<bool> final;        // per junction: a sentence may end here
    std::vector<arc> arcs;          // in entry order
};

// card_error (naming boot5501.bin) when the network is too large to rebuild.
word_network build_word_network(const card& decoded);

// A word as the user says it: pronunciation variants "WORD+N" are WORD.
std::string base_word(const std::string& network_word);

// Upper-cased ASCII letters, umlauts written out (ä -> AE, ö -> OE, ü -> UE,
// ß -> SS, in UTF-8 or Latin-1), blanks and tabs separating the words.
std::vector<std::string> split_phrase(const std::string& phrase);

class word_automaton {
public:
    // card_error when the network has more junction sets than
    // max_states allows (a hostile card; real networks are far below).
    explicit word_automaton(const word_network& network, const card& decoded, std::size_t max_states = 200000);

    struct state {
        bool accepting = false;
        std::vector<std::pair<std::string, std::size_t>> next;  // ordered by word
    };
    const std::vector<state>& states() const { return states_; }
    std::size_t start() const { return 0; }
    // The state after word in state s, if any.
    std::optional<std::size_t> step(std::size_t s, const std::string& word) const;
    // True when a word sequence can come back to a state it passed (then
    // the number of phrases is endless).
    bool has_cycle() const { return has_cycle_; }
    // True when a sentence can still end from state s.
    bool live(std::size_t s) const { return live_[s]; }

private:
    std::vector<state> states_;
    std::vector<bool> live_;
    bool has_cycle_ = false;
};

}  // namespace inspect
