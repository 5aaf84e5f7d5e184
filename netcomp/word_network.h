// Grammar nodes, rules and the word network built from them.
//
// The parser (grammar_parser.h) fills the node and rule tables; build_network
// (network_builder.h) checks the rules, inlines every rule the start rule uses
// and turns the start rule's body into sentence nodes, a word list and arcs.
// The phone network (phone_network.h) reads sentence nodes, words and arcs.
//
// Node graph: a *position* is the index of the first node of an alternative
// chain. The choices at a position are that node and every node reached from
// it through `alt`; choosing a node consumes its label (nothing for the empty
// label of an optional group) and continues at the position in its `next`
// (-1: the body is complete). Node indices are assigned in creation order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netcomp {

// Nodes are many (one per name of the text and per optional group) and stay
// small: the label is where the name stands in the grammar text.
struct grammar_node {
    // Word or rule name: label_length bytes of the text from label_at. Names
    // are at most max_name_length (31) bytes, and add_grammar_node refuses
    // places past max_label_at: both share four bytes.
    std::uint32_t label_at : 27 = 0;
    std::uint32_t label_length : 5 = 0;   // 0: the empty choice of "[ ... ]"
    std::int32_t next = -1;    // following position; -1 = end of the body
    std::int32_t alt = -1;     // next alternative of this chain; -1 = last
    std::int32_t mark = 0;     // visit stamp of the graph walks (see word_network::mark)
};

struct grammar_rule {
    std::string name;
    std::int32_t body = -1;    // first position of the body
};

// One record per pair of rules where the used rule's name occurs in the
// user's body graph. Ordered by user, then used rule.
struct rule_reference {
    std::int32_t used = 0;
    std::int32_t user = 0;
};

// A state of the word network. Numbered 1, 2, 3 ... in table order: node 1
// is the start, node 2 the end (key -1) unless the start body is empty.
struct sentence_node {
    std::int32_t key = -1;         // grammar position this node stands for; -1 = end of sentence
    std::int32_t first_arc = 0;    // 1-based arc number of the newest outgoing arc; 0 = none
    std::int32_t final = 0;        // 1 if a sentence may end here
    std::int32_t visit_mark = 0;   // used by the phone network expansion
    std::int32_t entry_list = -1;  // list of the network entries starting here (filled by expand_entries)
};

// An arc of the word network. Node and arc numbers are 1-based.
struct network_arc {
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t word = 0;         // word number: 2 + position in the word list
    std::int32_t next = 0;         // next (older) arc of the same from node; 0 = none
};

// Longest name the device's 32-byte name slots hold (text plus terminator).
inline constexpr std::size_t max_name_length = 31;
// The furthest place in the text a label can start (twice the largest
// grammar text the programs read).
inline constexpr std::size_t max_label_at = (std::size_t{1} << 27) - 1;

struct word_network {
    // --- lexer state: the grammar text ---
    // The text read is the caller's when one is lent (compile_grammar: the
    // caller's text outlives the compile step, and a copy of a large grammar
    // is that many fresh pages), else `text`.
    std::string text;
    std::string_view lent;
    std::string_view source() const { return lent.data() != nullptr ? lent : std::string_view(text); }
    std::size_t read_position = 0;
    // Every name the lexer returned, in order, as its place in the text.
    struct token_span {
        std::uint64_t begin : 56;
        std::uint64_t length : 8;   // at most max_name_length
    };
    std::vector<token_span> token_texts;
    std::string token_text(std::size_t index) const {
        return std::string(source().substr(token_texts[index].begin, token_texts[index].length));
    }

    // --- parse result ---
    std::vector<grammar_node> nodes;
    std::string_view label(const grammar_node& node) const {
        return source().substr(node.label_at, node.label_length);
    }
    std::vector<grammar_rule> rules;        // rule 0 is the first rule of the text
    std::string start_symbol;               // name from "start( ... )."

    // --- word network ---
    std::vector<rule_reference> references;
    std::vector<sentence_node> sentence_nodes;   // node number = position + 1
    std::vector<std::string> words;              // word number = 2 + position
    std::vector<network_arc> arcs;               // arc number = position + 1

    // "Clear every mark" is one step: a node is marked when its stamp equals
    // the current epoch, so clearing moves the epoch on instead of touching
    // every node.
    std::int32_t epoch = 1;
    void clear_marks();
    bool marked(std::int32_t node) const { return nodes[node].mark == epoch; }
    void mark(std::int32_t node) { nodes[node].mark = epoch; }

    // Releases everything: the state before a compile step.
    void reset();
};

// Far more nodes than any grammar the device can hold; inlining rules that use
// each other many times over would otherwise grow the table without bound.
inline constexpr std::size_t max_grammar_nodes = std::size_t{1} << 22;

// Raises "Memory Allocation Error": a node that cannot be made.
[[noreturn]] void refuse_grammar_node();

// Appends a node (next = alt = -1, mark = 0) labelled with `length` bytes of
// the text from `at` (no bytes: the empty label) and returns its index.
// Raises "Memory Allocation Error" when the table is full. Called once per
// name of the text: inline, its failure out of line.
inline std::int32_t add_grammar_node(word_network& grammar, std::size_t at, std::size_t length) {
    // Grammar texts are far below 128 MiB (the programs refuse larger ones),
    // and names below 32 bytes (the lexer ends longer ones).
    const std::size_t size = grammar.source().size();
    if (grammar.nodes.size() >= max_grammar_nodes || at > size || length > size - at || at > max_label_at ||
        length > max_name_length)
        refuse_grammar_node();
    grammar_node node;
    node.label_at = static_cast<std::uint32_t>(at) & max_label_at;
    node.label_length = static_cast<std::uint32_t>(length) & max_name_length;
    grammar.nodes.push_back(node);
    return static_cast<std::int32_t>(grammar.nodes.size() - 1);
}

// The same, with the label of node `original`.
std::int32_t add_grammar_node_like(word_network& grammar, std::int32_t original);

}  // namespace netcomp
