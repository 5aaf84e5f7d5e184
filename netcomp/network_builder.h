// Word network construction and checks.
//
// Runs once the whole grammar text is parsed: checks the rule set, inlines
// every rule the start rule uses (directly or indirectly) into the start
// rule's body until it holds words only, and turns that body into sentence
// nodes, a word list and arcs (word_network.h). Rules the start rule does not
// use play no part.
#pragma once

#include "netcomp/word_network.h"

namespace netcomp {

// Every failure is a text_exception with one of these messages:
// "Error: first rule is not the start symbol", "Error: allow only one start
// rule", "Error: self referencing in grammar", "Error: cyclic definition in
// the grammar", "Memory fail", "Error: sentence node not found\n", "Error:
// parallel node in sentence node list\n", "Error: word not found\n",
// "Memory Allocation Error". With silence_flag set, "_SIL" is the first word.
void build_network(word_network& grammar, int silence_flag);

// Arcs the word network may hold; optional groups nested in many levels
// multiply the arcs of the empty choices far beyond anything the device's
// 16-bit network file can address.
inline constexpr std::size_t max_network_arcs = std::size_t{1} << 22;

}  // namespace netcomp
