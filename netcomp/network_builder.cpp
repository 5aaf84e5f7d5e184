#include "netcomp/network_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netcomp/context.h"

namespace netcomp {

namespace {

const char* const memory_allocation_error = "Memory Allocation Error";

// Steps through the empty choices of optional groups, counted over one
// network: the same bound as the arcs, for closures that add no arcs.
constexpr std::size_t max_closure_steps = std::size_t{1} << 26;

class network_builder {
public:
    network_builder(word_network& grammar, int silence_flag) : g_(grammar), silence_flag_(silence_flag) {}

    void run() {
        check_start_rule();
        intern_labels();
        build_references();
        check_cycles();
        // A start rule that names no rule is all words already: the walk
        // would leave every node as it is.
        if (start_uses_rules()) inline_start_rule();
        std::int32_t body = g_.rules.empty() ? -1 : g_.rules[0].body;
        number_positions(body);
        check_parallel_nodes();
        collect_words();
        add_arcs(body);
        link_arc_lists();
    }

private:
    grammar_node& node(std::int32_t index) { return g_.nodes[static_cast<std::size_t>(index)]; }

    // Walks every alternative chain reachable from `position`: at each node
    // that is not yet marked, mark it and visit it, walk the position in its
    // next, then go on with its alt. The walk of a chain stops at its end or
    // at the first node already marked. Marks must be cleared by the caller.
    template <typename Visit>
    void walk_positions(std::int32_t position, Visit visit) {
        std::vector<std::int32_t>& pending = pending_;   // chain continuations still to walk
        pending.assign(1, position);
        while (!pending.empty()) {
            std::int32_t current = pending.back();
            if (current == -1 || g_.marked(current)) {
                pending.pop_back();
                continue;
            }
            g_.mark(current);
            visit(current);
            pending.back() = node(current).alt;
            pending.push_back(node(current).next);
        }
    }

    // --- labels ---

    // Every label and rule name gets a number, the same for the same text,
    // so that the walks below look up rules and words in flat tables
    // instead of hashing a label at every visit. Symbol 0 is the empty
    // label. A symbol is its text's view (into the grammar text, a rule's
    // name or a literal), found through an open-addressing table of symbol
    // numbers: some bytes per symbol, where a map of strings would allocate
    // a node and often a string for each. The empty label is symbol 0
    // without a look-up.
    void intern_labels() {
        // Every symbol is a node's label, a rule's name, the empty label or
        // the silence word: a table of that many symbols, at most half
        // full, is made once and never grows.
        const std::size_t most = g_.nodes.size() + g_.rules.size() + 2;
        std::size_t slots = 1024;
        while (slots < 2 * most) slots *= 2;
        symbol_slots_.assign(slots, 0);
        symbol_texts_.reserve(most);
        symbol_of(std::string_view(""));
        std::vector<std::int32_t> rule_symbols;
        rule_symbols.reserve(g_.rules.size());
        for (const grammar_rule& rule : g_.rules) rule_symbols.push_back(symbol_of(rule.name));
        node_symbol_.reserve(g_.nodes.capacity());
        for (const grammar_node& n : g_.nodes)
            node_symbol_.push_back(n.label_length == 0 ? 0 : symbol_of(g_.label(n)));
        // Each symbol's rules in text order: a list through next_rule_.
        first_rule_.assign(symbol_texts_.size(), -1);
        next_rule_.assign(g_.rules.size(), -1);
        for (std::size_t j = g_.rules.size(); j-- > 0;) {
            std::int32_t& first = first_rule_[static_cast<std::size_t>(rule_symbols[j])];
            next_rule_[j] = first;
            first = static_cast<std::int32_t>(j);
        }
        word_of_symbol_.assign(symbol_texts_.size(), 0);
        for (const std::int32_t symbol : node_symbol_) {
            if (first_rule_[static_cast<std::size_t>(symbol)] != -1) {
                labels_name_rules_ = true;
                break;
            }
        }
    }

    // A hash of a name (at most 31 bytes, rule names longer): eight bytes
    // at a time, the last few as one overlapping word. Names are hashed once
    // per node, so this is the builder's hottest loop; the library's string
    // hash is several times its cost here.
    static std::uint64_t text_hash(std::string_view text) {
        constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
        const char* p = text.data();
        std::size_t n = text.size();
        std::uint64_t h = (n + 1) * multiplier;
        for (; n >= 8; n -= 8, p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * multiplier;
            h ^= h >> 29;
        }
        if (n >= 4) {
            std::uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            h = (h ^ (std::uint64_t{a} << 32 | b)) * multiplier;
        } else if (n > 0) {
            const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
            h = (h ^ (byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1))) * multiplier;
        }
        return h ^ (h >> 32);
    }

    std::int32_t symbol_of(std::string_view text) {
        if (2 * (symbol_texts_.size() + 1) > symbol_slots_.size()) grow_symbols();
        const std::size_t mask = symbol_slots_.size() - 1;
        for (std::size_t slot = text_hash(text) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = symbol_slots_[slot];
            if (held == 0) {
                const auto id = static_cast<std::int32_t>(symbol_texts_.size());
                symbol_texts_.push_back(text);
                symbol_slots_[slot] = static_cast<std::uint32_t>(id) + 1;
                return id;
            }
            if (symbol_texts_[held - 1] == text) return static_cast<std::int32_t>(held - 1);
        }
    }

    void grow_symbols() {
        symbol_slots_.assign(std::max<std::size_t>(1024, 2 * symbol_slots_.size()), 0);
        const std::size_t mask = symbol_slots_.size() - 1;
        // The texts are all different: each goes to the first free slot.
        for (std::size_t id = 0; id < symbol_texts_.size(); ++id) {
            std::size_t slot = text_hash(symbol_texts_[id]) & mask;
            while (symbol_slots_[slot] != 0) slot = (slot + 1) & mask;
            symbol_slots_[slot] = static_cast<std::uint32_t>(id) + 1;
        }
    }

    std::int32_t symbol(std::int32_t node) const { return node_symbol_[static_cast<std::size_t>(node)]; }

    // The first rule named like the node's label, -1 for none (a word);
    // next_rule(j) is the next rule of the same name, -1 after the last.
    std::int32_t first_rule_named(std::int32_t node) const {
        return first_rule_[static_cast<std::size_t>(symbol(node))];
    }
    std::int32_t next_rule(std::int32_t rule) const { return next_rule_[static_cast<std::size_t>(rule)]; }

    // --- rule checks ---

    void check_start_rule() {
        if (g_.rules.empty()) return;
        require(g_.rules[0].name == g_.start_symbol, "Error: first rule is not the start symbol");
        for (std::size_t i = 1; i < g_.rules.size(); ++i)
            require(g_.rules[i].name != g_.start_symbol, "Error: allow only one start rule");
    }

    // One record (used, user) for every rule whose name occurs as a label in
    // the user's body graph; ordered by user, then used rule.
    void build_references() {
        g_.references.clear();
        // No label names a rule (a grammar of one rule, or rules of words
        // only): no rule uses another, and no body needs walking.
        if (!labels_name_rules_) return;
        std::vector<std::int32_t> used;
        for (std::size_t i = 0; i < g_.rules.size(); ++i) {
            used.clear();
            g_.clear_marks();
            std::vector<std::int32_t> pending{g_.rules[i].body};
            while (!pending.empty()) {
                std::int32_t current = pending.back();
                pending.pop_back();
                if (current == -1 || g_.marked(current)) continue;
                g_.mark(current);
                for (std::int32_t j = first_rule_named(current); j != -1; j = next_rule(j)) used.push_back(j);
                pending.push_back(node(current).next);
                pending.push_back(node(current).alt);
            }
            std::sort(used.begin(), used.end());
            used.erase(std::unique(used.begin(), used.end()), used.end());
            for (std::int32_t j : used) {
                require(j != static_cast<std::int32_t>(i), "Error: self referencing in grammar");
                g_.references.push_back(rule_reference{j, static_cast<std::int32_t>(i)});
            }
        }
    }

    // Passes over a copy of the reference list, each removing the records
    // whose used rule uses nothing any more; a pass that removes nothing
    // while records remain means the rules use each other in a circle.
    void check_cycles() {
        std::vector<rule_reference> remaining;
        std::vector<std::int32_t> uses;   // remaining records per using rule
        try {
            remaining = g_.references;
            uses.assign(g_.rules.size(), 0);
        } catch (const std::bad_alloc&) {
            throw text_exception{"Memory fail"};
        }
        for (const rule_reference& reference : remaining) ++uses[static_cast<std::size_t>(reference.user)];
        while (!remaining.empty()) {
            std::size_t kept = 0;
            for (std::size_t k = 0; k < remaining.size(); ++k) {
                const rule_reference reference = remaining[k];
                if (uses[static_cast<std::size_t>(reference.used)] == 0) {
                    --uses[static_cast<std::size_t>(reference.user)];
                } else {
                    remaining[kept++] = reference;
                }
            }
            require(kept < remaining.size(), "Error: cyclic definition in the grammar");
            remaining.resize(kept);
        }
    }

    // --- inlining ---

    // The references are ordered by user: the start rule's come first.
    bool start_uses_rules() const { return !g_.references.empty() && g_.references.front().user == 0; }

    // Replaces, in the start body, every node labelled with a rule's name by
    // a copy of that rule's body (the first rule of the name), and the nodes
    // of every copy the same way, until the body holds words only. A copy's
    // path ends continue where the replaced node continued, its first chain
    // ends in the node's other alternatives, and whatever pointed to the node
    // points to the copy (or to what replaced the copy in turn).
    //
    // One post-order walk (a node's alt and next are done before the node):
    // every node is visited once, copies as they are made, so the work grows
    // with the inlined body. Rules do not use each other in a circle (checked
    // before), so the copies end; the node table's limit stops bodies that
    // grow too large.
    void inline_start_rule() {
        if (g_.rules.empty()) return;
        constexpr std::int32_t unprocessed = -2;
        // What a node stands for once done: itself, or what replaced it.
        std::vector<std::int32_t> result(g_.nodes.size(), unprocessed);
        auto settled = [&](std::int32_t index) {
            return index == -1 || (static_cast<std::size_t>(index) < result.size() &&
                                   result[static_cast<std::size_t>(index)] != unprocessed);
        };
        auto value = [&](std::int32_t index) { return index == -1 ? -1 : result[static_cast<std::size_t>(index)]; };

        struct frame {
            std::int32_t index;
            int stage;           // 0: alt next, 1: next next, 2: done with both
            std::int32_t alt;
            std::int32_t next;
            std::int32_t stands_for;   // the node this frame's copy replaces, or -1
        };
        std::int32_t& body = g_.rules[0].body;
        if (settled(body)) return;
        std::vector<frame> stack{frame{body, 0, -1, -1, -1}};
        std::int32_t finished = -1;
        while (!stack.empty()) {
            frame& top = stack.back();
            if (top.stage < 2) {
                std::int32_t child = top.stage == 0 ? node(top.index).alt : node(top.index).next;
                ++top.stage;
                if (settled(child)) {
                    (top.stage == 1 ? top.alt : top.next) = value(child);
                } else {
                    stack.push_back(frame{child, 0, -1, -1, -1});
                }
                continue;
            }
            const frame done = top;
            stack.pop_back();
            const std::int32_t rule = first_rule_named(done.index);
            if (rule != -1) {
                // The copy takes the node's place; its own nodes are walked
                // next, and their result is the node's.
                const std::int32_t copy = copy_body(g_.rules[static_cast<std::size_t>(rule)].body);
                append_after_ends(done.next);
                std::int32_t last = copy;
                while (node(last).alt != -1) last = node(last).alt;
                node(last).alt = done.alt;
                result.resize(g_.nodes.size(), unprocessed);
                result[static_cast<std::size_t>(done.index)] = copy;   // until the copy is done
                const std::int32_t stands_for = done.stands_for != -1 ? done.stands_for : done.index;
                stack.push_back(frame{copy, 0, -1, -1, stands_for});
                continue;
            }
            node(done.index).alt = done.alt;
            node(done.index).next = done.next;
            finished = done.index;
            result[static_cast<std::size_t>(done.index)] = finished;
            if (done.stands_for != -1) result[static_cast<std::size_t>(done.stands_for)] = finished;
            if (!stack.empty()) (stack.back().stage == 1 ? stack.back().alt : stack.back().next) = finished;
        }
        body = finished;
    }

    // Copies the graph reachable from `source`; nodes shared in the original
    // stay shared in the copy. Returns the copy of `source`.
    std::int32_t copy_body(std::int32_t source) {
        // A fresh map per copy: clearing one that once held a large body
        // would cost its whole bucket array every time.
        std::unordered_map<std::int32_t, std::int32_t> copies;
        copied_.clear();
        std::vector<std::int32_t> pending{source};
        while (!pending.empty()) {
            std::int32_t original = pending.back();
            pending.pop_back();
            if (original == -1 || copies.count(original) != 0) continue;
            std::int32_t copy = add_grammar_node_like(g_, original);
            node_symbol_.push_back(symbol(original));
            copies.emplace(original, copy);
            copied_.push_back(copy);
            pending.push_back(node(original).next);
            pending.push_back(node(original).alt);
        }
        for (const auto& [original, copy] : copies) {
            std::int32_t alt = node(original).alt;
            std::int32_t next = node(original).next;
            node(copy).alt = alt == -1 ? -1 : copies.at(alt);
            node(copy).next = next == -1 ? -1 : copies.at(next);
        }
        return copies.at(source);
    }

    // Every complete path of the copy just made goes on at `position`.
    void append_after_ends(std::int32_t position) {
        if (position == -1) return;
        for (std::int32_t copy : copied_)
            if (node(copy).next == -1) node(copy).next = position;
    }

    // --- sentence nodes ---

    std::int32_t register_key(std::int32_t key, std::int32_t final) {
        g_.sentence_nodes.push_back(sentence_node{});
        g_.sentence_nodes.back().key = key;
        g_.sentence_nodes.back().final = final;
        std::int32_t number = static_cast<std::int32_t>(g_.sentence_nodes.size());
        if (key == -1) {
            end_number_ = number;
        } else {
            number_of_[static_cast<std::size_t>(key)] = number;
        }
        return number;
    }

    // 0 when the position is not a key.
    std::int32_t number_of(std::int32_t position) const {
        if (position == -1) return end_number_;
        return number_of_[static_cast<std::size_t>(position)];
    }

    // Numbers the sentence nodes in the order of one walk of the body, and
    // keeps that order: the checks and the word list below take the nodes
    // in the same order without walking the graph again (nothing between
    // changes it).
    void number_positions(std::int32_t body) {
        number_of_.assign(g_.nodes.size(), 0);
        // A sentence node per distinct next position, and about one arc per
        // word node: room made once instead of tables that move as they
        // double. Room that is not used is never touched.
        g_.sentence_nodes.reserve(g_.nodes.size() + 2);
        g_.arcs.reserve(std::min(g_.nodes.size(), max_network_arcs));
        end_number_ = 0;
        register_key(body, body == -1 ? 1 : 0);
        if (body != -1) register_key(-1, 1);
        walk_order_.clear();
        walk_order_.reserve(g_.nodes.size());
        g_.clear_marks();
        walk_positions(body, [&](std::int32_t current) {
            walk_order_.push_back(current);
            std::int32_t next = node(current).next;
            if (number_of(next) == 0) register_key(next, 0);
        });
    }

    // A node that starts a position must be the first of its chain.
    void check_parallel_nodes() {
        for (const std::int32_t current : walk_order_) {
            std::int32_t alt = node(current).alt;
            require(alt == -1 || number_of(alt) == 0, "Error: parallel node in sentence node list\n");
        }
    }

    // --- words ---

    void add_word(std::int32_t symbol, std::string_view word) {
        std::int32_t& number = word_of_symbol_[static_cast<std::size_t>(symbol)];
        if (number != 0) return;
        g_.words.emplace_back(word);
        number = static_cast<std::int32_t>(g_.words.size() + 1);
    }

    void collect_words() {
        // A word per symbol at most (and the silence word): the list is made
        // in room set aside once, not in a table that doubles and leaves its
        // old copies behind.
        g_.words.reserve(g_.words.size() + symbol_texts_.size() + 1);
        if (silence_flag_ != 0) {
            const std::string_view silence = "_SIL";
            const std::int32_t id = symbol_of(silence);
            word_of_symbol_.resize(symbol_texts_.size(), 0);
            add_word(id, silence);
        }
        for (const std::int32_t current : walk_order_)
            if (node(current).label_length != 0) add_word(symbol(current), g_.label(node(current)));
    }

    // --- arcs ---

    void add_arc(std::int32_t from, std::int32_t to_position, std::int32_t word) {
        std::int32_t to = number_of(to_position);
        require(to != 0, "Error: sentence node not found\n");
        require(g_.arcs.size() < max_network_arcs, memory_allocation_error);
        g_.arcs.push_back(network_arc{from, to, word, 0});
    }

    std::int32_t word_number(std::int32_t current) {
        if (node(current).label_length == 0) return 1;
        const std::int32_t number = word_of_symbol_[static_cast<std::size_t>(symbol(current))];
        require(number != 0, "Error: word not found\n");
        return number;
    }

    // Arcs leaving sentence node a through the empty choices: every word
    // reachable from position q by passing empty labels only, and the
    // end of the sentence, which makes a final.
    void add_empty_closure(std::int32_t a, std::int32_t q) {
        std::vector<std::int32_t> pending;   // chain continuations
        auto enter = [&](std::int32_t position) {
            if (position == -1) {
                g_.sentence_nodes[static_cast<std::size_t>(a - 1)].final = 1;
            } else {
                pending.push_back(position);
            }
        };
        enter(q);
        while (!pending.empty()) {
            std::int32_t current = pending.back();
            if (current == -1) {
                pending.pop_back();
                continue;
            }
            require(++closure_steps_ <= max_closure_steps, memory_allocation_error);
            pending.back() = node(current).alt;
            std::int32_t word = word_number(current);
            if (word == 1) {
                enter(node(current).next);
            } else {
                add_arc(a, node(current).next, word);
            }
        }
    }

    void add_arcs(std::int32_t body) {
        g_.clear_marks();
        struct frame {
            std::int32_t current;   // next node of the position's chain to handle
            std::int32_t from;      // the position's sentence node
        };
        std::vector<frame> stack;
        auto enter = [&](std::int32_t position) {
            if (position == -1 || g_.marked(position)) return;
            std::int32_t from = number_of(position);
            require(from != 0, "Error: sentence node not found\n");
            g_.mark(position);
            stack.push_back(frame{position, from});
        };
        enter(body);
        while (!stack.empty()) {
            frame& top = stack.back();
            if (top.current == -1) {
                stack.pop_back();
                continue;
            }
            std::int32_t current = top.current;
            std::int32_t from = top.from;
            top.current = node(current).alt;
            std::int32_t word = word_number(current);
            if (word == 1) {
                add_empty_closure(from, node(current).next);
            } else {
                add_arc(from, node(current).next, word);
            }
            enter(node(current).next);
        }
    }

    // Each node's arc list runs from its newest arc back to its oldest.
    void link_arc_lists() {
        for (std::size_t k = 0; k < g_.arcs.size(); ++k) {
            network_arc& arc = g_.arcs[k];
            sentence_node& from = g_.sentence_nodes[static_cast<std::size_t>(arc.from - 1)];
            arc.next = from.first_arc;
            from.first_arc = static_cast<std::int32_t>(k + 1);
        }
    }

    word_network& g_;
    int silence_flag_;
    std::vector<std::string_view> symbol_texts_;   // by symbol number
    std::vector<std::uint32_t> symbol_slots_;      // symbol number + 1 by hash; 0 = free
    std::vector<std::int32_t> first_rule_;         // first rule by name symbol; -1 = none
    std::vector<std::int32_t> next_rule_;          // next rule of the same name; -1 = none
    std::vector<std::int32_t> node_symbol_;                     // label symbol per node
    std::vector<std::int32_t> word_of_symbol_;                  // word number per symbol; 0 = not a word
    std::vector<std::int32_t> copied_;
    std::vector<std::int32_t> pending_;      // walk_positions' chain continuations
    std::vector<std::int32_t> walk_order_;   // the body's nodes in the order of one walk
    bool labels_name_rules_ = false;         // some node's label is a rule's name
    std::vector<std::int32_t> number_of_;   // sentence node number per node index; 0 = not a key
    std::int32_t end_number_ = 0;
    std::size_t closure_steps_ = 0;
};

}  // namespace

void build_network(word_network& grammar, int silence_flag) {
    network_builder(grammar, silence_flag).run();
}

}  // namespace netcomp
