// Prefix trees of the commands.
//
// Commands that begin with the same words share one tree; a command that ends
// where a longer one goes on leaves an end marker (a node with an empty word)
// in front of the longer one's branch. Each tree becomes one line:
//   LICHT [ AN | AUS | _EXITS ]      state detection on
//   LICHT ( AN | AUS )               state detection off
// With the end-state stabiliser on, the last word of a multi-word command may
// be followed by an exit word (rule _EXITS).
//
// Nodes live in one arena and refer to each other by index, and the walks
// follow single-child chains in a loop, so a long phrase never means deep
// recursion; recursion happens only at branch points, at most one per command.
#include "grammar/optimizer.h"

#include <algorithm>
#include <string>

#include "grammar/command_expansion.h"
#include "grammar/grammar_writer.h"

namespace grammar {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;

struct command_node {
    std::string word;  // empty: end marker (a command ends at the parent)
    std::vector<std::size_t> children;
};

bool is_prefix(const text_list& shorter, const text_list& longer) {
    return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

// Puts every command that is a proper prefix of another in front of it;
// stops the run on two equal commands.
void order_and_check(std::vector<text_list>& sequences) {
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i < sequences.size() && !swapped; ++i) {
            for (std::size_t j = 0; j < sequences.size(); ++j) {
                if (i == j || !is_prefix(sequences[i], sequences[j])) continue;
                if (sequences[i].size() == sequences[j].size()) {
                    std::string words;
                    for (const std::string& w : sequences[i]) words += " " + w;
                    throw failure::error(code::duplicate_command, "Duplicate Command \"" + words + " \"");
                }
                if (i > j) {
                    std::swap(sequences[i], sequences[j]);
                    swapped = true;
                    break;
                }
            }
        }
    }
}

class tree_builder {
public:
    std::vector<command_node> nodes;
    std::vector<std::size_t> roots;

    std::size_t new_node(const std::string& word) {
        nodes.push_back(command_node{});
        command_node& node = nodes.back();
        if (!node.word.empty() || !node.children.empty()) throw failure::internal_error(code::tree_node_not_new);
        node.word = word;
        return nodes.size() - 1;
    }

    void add_chain(const text_list& sequence) {
        if (sequence.empty()) {
            roots.push_back(new_node(""));
            return;
        }
        std::size_t node = new_node(sequence[0]);
        roots.push_back(node);
        for (std::size_t k = 1; k < sequence.size(); ++k) {
            std::size_t child = new_node(sequence[k]);
            nodes[node].children.push_back(child);
            node = child;
        }
    }

    // node's word equals sequence[0].
    void insert_sequence(std::size_t node, const text_list& sequence) {
        bool created = false;
        for (std::size_t k = 1; k < sequence.size(); ++k) {
            const std::string& word = sequence[k];
            std::size_t next = nodes.size();
            for (std::size_t child : nodes[node].children) {
                if (nodes[child].word == word) {
                    next = child;
                    break;
                }
            }
            if (next == nodes.size()) {
                if (nodes[node].children.empty() && !created) {
                    std::size_t marker = new_node("");
                    nodes[node].children.push_back(marker);
                }
                next = new_node(word);
                nodes[node].children.push_back(next);
                created = true;
            }
            if (next >= nodes.size() || nodes[next].word != word) throw failure::internal_error(code::tree_child_missing);
            node = next;
        }
    }
};

class emitter {
public:
    emitter(const std::vector<command_node>& nodes, word_number_map& numbers, std::int32_t next_number,
            const optimizer_options& options, const extension_store& extensions)
        : nodes_(nodes), numbers_(numbers), next_number_(next_number), options_(options), extensions_(extensions) {}

    void emit(std::size_t index, std::string& text, int depth, bool inner) {
        for (;;) {
            const command_node& node = nodes_[index];
            if (node.word.empty()) return;
            if (node.children.empty()) {
                emit_last_word(node.word, text, depth, inner);
                return;
            }
            if (node.children.size() == 1) {
                text += " " + node.word;
                number(node.word);
                index = node.children[0];
                inner = true;
                continue;
            }
            emit_branch(node, text, depth);
            return;
        }
    }

private:
    const std::vector<command_node>& nodes_;
    word_number_map& numbers_;
    std::int32_t next_number_;
    optimizer_options options_;
    const extension_store& extensions_;

    void emit_last_word(const std::string& word, std::string& text, int depth, bool inner) {
        number(word);
        if (!options_.stabilizer_on || !inner) text += " " + word;
        else if (depth == 0) text += " ( " + word + " | " + exit_rule_name + " ) ";
        else text += " " + word + " | " + exit_rule_name + " ";
        if (depth == 0) text += " | ";
    }

    void emit_branch(const command_node& node, std::string& text, int depth) {
        ++depth;
        number(node.word);
        const std::size_t count = node.children.size();
        std::size_t marker = count;
        for (std::size_t k = 0; k < count; ++k)
            if (nodes_[node.children[k]].word.empty()) marker = k;
        const bool has_marker = marker != count;
        const bool inner_group = has_marker && !options_.statedetection_on && count > 2;

        if (has_marker || options_.statedetection_on) {
            text += " " + node.word + " [ ";
            if (inner_group) text += " ( ";
        } else {
            text += " " + node.word + " ( ";
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (k == marker) continue;
            if (k == count - 1) emit(node.children[k], text, depth, true);
            else emit(node.children[k], text, 0, false);
        }
        if (!has_marker && !options_.statedetection_on) {
            text += " )";
        } else {
            if (inner_group) text += " ) ";
            text += " ]";
        }
        --depth;
        if (depth == 0) text += " | ";
    }

    // Numbers in order of appearance; an extension numbers its body words.
    void number(const std::string& word) {
        if (numbers_.count(word)) return;
        // Only the extension list as far as the commands have needed it.
        if (extensions_.listed(word)) {
            const text_list* tokens = extensions_.tokens(word);
            if (tokens == nullptr) throw failure::internal_error(code::extension_store);
            for (const std::string& token : *tokens) {
                if (has_grammar_operator(token)) {
                    if (token.size() != 1) throw failure::internal_error(code::extension_token);
                    continue;
                }
                if (!numbers_.count(token)) numbers_[token] = next_number_++;
            }
            return;
        }
        numbers_[word] = next_number_++;
    }
};

}  // namespace

text_list optimize_commands(const text_list& header_lines, const std::vector<text_list>& command_sequences,
                            phrase_id_lists& phrase_ids, word_number_map& word_ids, const word_number_map& entry_ids,
                            std::int32_t entry_count, const optimizer_options& options,
                            const extension_store& extensions) {
    std::vector<text_list> sequences = command_sequences;
    order_and_check(sequences);

    tree_builder trees;
    for (const text_list& sequence : sequences) trees.add_chain(sequence);

    const std::size_t count = sequences.size();
    for (std::size_t p = 0; p + 1 < count; ++p) {
        for (std::size_t q = p + 1; q < count; ++q) {
            if (sequences[q].empty()) break;
            if (sequences[p].empty()) continue;
            if (sequences[p][0] != sequences[q][0]) continue;
            for (std::size_t root : trees.roots) {
                if (trees.nodes[root].word == sequences[q][0]) {
                    trees.insert_sequence(root, sequences[q]);
                    break;
                }
            }
            sequences[q].clear();
            trees.nodes[trees.roots[q]].word.clear();
            trees.nodes[trees.roots[q]].children.clear();
        }
    }

    word_number_map new_word_ids = entry_ids;
    emitter writer(trees.nodes, new_word_ids, entry_count, options, extensions);
    text_list result = header_lines;
    for (std::size_t root : trees.roots) {
        std::string text;
        writer.emit(root, text, 0, false);
        if (!text.empty()) result.push_back("    " + text);
    }
    if (!result.empty() && !result.back().empty()) result.back().pop_back();

    for (std::vector<std::int32_t>& numbers : phrase_ids) {
        for (std::int32_t& number : numbers) {
            if (number >= first_extension_id) continue;
            auto owner = std::find_if(word_ids.begin(), word_ids.end(),
                                      [number](const auto& entry) { return entry.second == number; });
            if (owner == word_ids.end()) throw failure::internal_error(code::word_number_unknown);
            auto renumbered = new_word_ids.find(owner->first);
            if (renumbered == new_word_ids.end()) throw failure::internal_error(code::word_number_unknown);
            number = renumbered->second;
        }
    }
    word_ids = new_word_ids;
    return result;
}

}  // namespace grammar
