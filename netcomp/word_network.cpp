/*
 * Out-of-line parts of the word network's state: unmarking nodes, resetting, and copying a node's
 * label into a new, unlinked node.
 */
#include "netcomp/word_network.h"

#include "netcomp/context.h"

#include <limits>

namespace netcomp {

void word_network::clear_marks() {
    if (epoch == std::numeric_limits<std::int32_t>::max()) {
        // Stamps would repeat: start over with every node unmarked.
        for (grammar_node& node : nodes) node.mark = 0;
        // The increment below makes this 1, so the zeroed stamps read as unmarked.
        epoch = 0;
    }
    ++epoch;
}

void word_network::reset() {
    *this = word_network{};
}

void refuse_grammar_node() { throw text_exception{"Memory Allocation Error"}; }

std::int32_t add_grammar_node_like(word_network& grammar, std::int32_t original) {
    require(grammar.nodes.size() < max_grammar_nodes, "Memory Allocation Error");
    const grammar_node& from = grammar.nodes[static_cast<std::size_t>(original)];
    // The new node is complete before push_back may reallocate the table; after that, from may
    // dangle.
    grammar.nodes.push_back(grammar_node{from.label_at, from.label_length, -1, -1, 0});
    return static_cast<std::int32_t>(grammar.nodes.size() - 1);
}

}  // namespace netcomp
