// Pictures of a card's networks: Graphviz DOT text, and SVG through
// Graphviz's dot program when it is installed.
#pragma once

#include <string>

#include "inspect/card.h"
#include "inspect/word_network.h"

namespace inspect {

// The word network: one node per junction (the start filled, the points
// where a sentence may end double-circled), one arc per pair of junctions
// labelled with its words in grammar order (more than six: the first four and
// their number);
// silence is left out.
std::string word_network_dot(const card& decoded, const word_network& network);

// The phone-level network: one node per entry, labelled with its triphone
// (and centre phone code when the card has boot5503.bin) and, at the last
// phone of a word, the word; arcs to its successors.
std::string phone_network_dot(const card& decoded);

enum class render_result { written, dot_missing, dot_failed };

// Runs "dot -Tsvg -o svg_path dot_path" (no shell).
render_result render_svg(const std::string& dot_path, const std::string& svg_path);

}  // namespace inspect
