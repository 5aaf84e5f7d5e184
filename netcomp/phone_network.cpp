// Triphone expansion, network entries and state selection.
#include "netcomp/phone_network.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "netcomp/context.h"

namespace netcomp {

namespace {

namespace mf = formats::acoustic_model;

const char* const lookup_failed = "create_hmm: lookup pronunciation failed\n";
const char* const triphone_missing = "Error: triphone not in the list\n";

bool is_silence_word(const std::string& name) { return name.compare(0, 4, "_SIL") == 0; }

std::uint32_t triphone_key(int centre, int left, int right) {
    return std::uint32_t(centre & 0xFF) << 16 | std::uint32_t(left & 0xFF) << 8 | std::uint32_t(right & 0xFF);
}

void register_triphone(phone_network& net, int centre, int left, int right) {
    auto [it, added] = net.triphone_index.emplace(triphone_key(centre, left, right),
                                                   static_cast<std::int32_t>(net.triphones.size()));
    if (added) net.triphones.push_back({centre, left, right});
}

// Triphone of phone i of a word of n phones (contexts: the neighbours, the
// boundary phone at the word's edges, 255 in context-independent mode).
void triphone_of(const compiler_context& context, const std::uint8_t* phones, int n, int i, int& centre, int& left,
                 int& right) {
    centre = phones[i];
    if (context.context_independent) {
        left = right = silence_phone;
        return;
    }
    left = i == 0 ? context.phone_count : phones[i - 1];
    right = i == n - 1 ? context.phone_count : phones[i + 1];
}

// Word phone table entry and triphones of word `position`.
void store_word(compiler_context& context, std::size_t position, const std::vector<std::uint8_t>& phones) {
    // A word without phones would silently drop out of the network, one with
    // more than 31 does not fit its 32-byte slot.
    require(!phones.empty() && phones.size() <= static_cast<std::size_t>(max_word_phones), lookup_failed);
    auto& slot = context.phones.word_phones[position];
    slot.fill(0);
    slot[0] = static_cast<std::uint8_t>(phones.size());
    std::memcpy(slot.data() + 1, phones.data(), phones.size());
    const int n = static_cast<int>(phones.size());
    for (int i = 0; i < n; ++i) {
        int centre, left, right;
        triphone_of(context, phones.data(), n, i, centre, left, right);
        register_triphone(context.phones, centre, left, right);
    }
}

bool walk_question(const model_data& model, std::uint16_t q, int left, int right, bool& holds) {
    if (q >= model.question_offsets.size()) return false;
    std::size_t offset = model.question_offsets[q];
    if (offset >= model.questions.size()) return false;
    std::size_t count = model.questions[offset];
    if (offset + 1 + count > model.questions.size()) return false;
    holds = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = model.questions[offset + 1 + i];
        int context_phone = (b & 0x80) ? right : left;
        if ((b & 0x7F) == context_phone) holds = true;
    }
    return true;
}

int tree_state(const compiler_context& context, const triphone& tri, int s, int k) {
    const model_data& model = context.model;
    const auto& roots = model.tree_roots;
    std::int64_t sets = model.header[mf::model_sets];
    std::int64_t index = std::int64_t(s) + std::int64_t(tri.centre) * sets;
    if (index < 0 || static_cast<std::uint64_t>(index) >= roots.size()) return -1;
    std::uint64_t r = roots[static_cast<std::size_t>(index)];
    if (r >= roots.size()) return -1;
    std::uint64_t trees = roots[static_cast<std::size_t>(r)];
    if (static_cast<std::uint64_t>(k) >= trees) return -1;
    if (r + 1 + k >= roots.size()) return -1;
    std::size_t pos = roots[static_cast<std::size_t>(r + 1 + k)];
    const auto& tree = model.trees;
    for (;;) {
        if (pos >= tree.size()) return -1;
        std::uint16_t word = tree[pos++];
        if (word & 0x8000) return word & 0x7FFF;
        bool holds;
        if (!walk_question(model, word, tri.left, tri.right, holds)) return -1;
        if (holds) continue;
        // Skip the yes-subtree: a leaf is one word, an inner node its
        // question word followed by two subtrees.
        for (std::size_t pending = 1; pending > 0;) {
            if (pos >= tree.size()) return -1;
            if (tree[pos++] & 0x8000) --pending;
            else ++pending;
        }
    }
}

int emitting_states(const model_data& model, int phone, int set) {
    std::int64_t sets = model.header[mf::model_sets];
    std::int64_t matrix = model.header[mf::per_set_matrix] ? std::int64_t(phone) * sets + set : phone;
    if (matrix < 0 || matrix > 0xFFFFFFFFll) return -1;
    int n = matrix_size(model, static_cast<std::uint32_t>(matrix));
    return n - 1;   // -1 when the matrix is missing
}

int counted_state(const compiler_context& context, const triphone& tri, int s, int k) {
    const model_data& model = context.model;
    const int sets = model.header[mf::model_sets];
    std::int64_t index = k;
    for (int p = 0; p < tri.centre; ++p)
        for (int j = 0; j < sets; ++j) {
            int n = emitting_states(model, p, j);
            if (n < 0) return -1;
            index += n;
        }
    for (int j = 0; j < s; ++j) {
        int n = emitting_states(model, tri.centre, j);
        if (n < 0) return -1;
        index += n;
    }
    return index > 0x7FFFFFFF ? -1 : static_cast<int>(index);
}

}  // namespace

int find_triphone(const phone_network& network, int centre, int left, int right) {
    if ((centre | left | right) & ~0xFF) return -1;
    auto it = network.triphone_index.find(triphone_key(centre, left, right));
    return it == network.triphone_index.end() ? -1 : it->second;
}

int expand_variants(compiler_context& context) {
    try {
        word_network& g = context.grammar;
        const std::size_t arc_count = g.arcs.size();
        for (int w = 0; w < context.base_word_count; ++w) {
            const std::string word = g.words[w];
            if (is_silence_word(word)) continue;
            int count = 0;
            if (lex_count_pronunciations(*context.lexicon, word, count) != 0) return 2;
            int k = count + (context.rule_transcription ? 1 : 0);
            if (k <= 1) continue;
            const int last = std::min(k, context.variant_mode) - 1;
            for (int v = 1; v <= last; ++v) {
                std::string name = word + "+" + std::to_string(v);
                // The device keeps words in 32-byte slots.
                if (name.size() > max_name_length) return 1;
                g.words.push_back(name);
                if (context.error_flag) return 1;
                const std::int32_t number = static_cast<std::int32_t>(g.words.size()) + 1;
                for (std::size_t a = 0; a < arc_count; ++a) {
                    if (g.arcs[a].word != w + 2) continue;
                    network_arc copy = g.arcs[a];
                    copy.word = number;
                    g.arcs.push_back(copy);
                    g.arcs[a].next = static_cast<std::int32_t>(g.arcs.size());
                }
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int fetch_base_pronunciation(compiler_context& context, const char* word, std::vector<std::uint8_t>& out) {
    out.clear();
    if (std::strchr(word, '+')) return 7;
    pron_lexicon& lex = *context.lexicon;
    int result;
    if (context.variant_mode == 0 || context.rule_transcription) {
        result = lex_lookup(lex, word, 0, out) == 0 ? 0 : 1;
    } else {
        int answer = lex_lookup(lex, word, 1, out);
        if (answer == 4) result = out.empty() ? 1 : 0;
        else result = answer == 0 ? 0 : 1;
    }
    context.variant_counter = 0;
    return result;
}

int fetch_variant_pronunciation(compiler_context& context, const char* base_word, const char* variant_word,
                                std::vector<std::uint8_t>& out) {
    out.clear();
    const char* plus = std::strrchr(variant_word, '+');
    if (!plus) return 1;
    int number = std::atoi(plus + 1);
    if (std::string(variant_word, plus) != base_word) return 6;
    if (number != context.variant_counter + 1) return 1;
    if (context.variant_mode > 1) {
        if (lex_next_pronunciation(*context.lexicon, out) != 0) return 2;
        ++context.variant_counter;
        return 0;
    }
    return 1;
}

void create_hmm(compiler_context& context) {
    try {
        word_network& g = context.grammar;
        phone_network& net = context.phones;
        net.word_phones.assign(g.words.size(), {});
        register_triphone(net, silence_phone, silence_phone, silence_phone);
        const std::size_t base = static_cast<std::size_t>(context.base_word_count);
        std::size_t next_variant = base;
        std::vector<std::uint8_t> phones;
        for (std::size_t j = 0; j < base && j < g.words.size(); ++j) {
            const std::string& word = g.words[j];
            if (is_silence_word(word)) {
                net.word_phones[j][0] = 1;
                net.word_phones[j][1] = silence_phone;
                continue;
            }
            require(fetch_base_pronunciation(context, word.c_str(), phones) == 0, lookup_failed);
            store_word(context, j, phones);
            while (next_variant < g.words.size()) {
                int result = fetch_variant_pronunciation(context, word.c_str(), g.words[next_variant].c_str(), phones);
                if (result == 6) break;
                // Every variant has a lexicon pronunciation of its own; one
                // that cannot be fetched must not become a word without phones.
                require(result == 0, lookup_failed);
                store_word(context, next_variant, phones);
                ++next_variant;
            }
        }
    } catch (const std::bad_alloc&) {
        throw text_exception{"Memory Allocation Error"};
    }
}

void expand_entries(compiler_context& context, int node) {
    try {
        word_network& g = context.grammar;
        phone_network& net = context.phones;
        require(node >= 1 && static_cast<std::size_t>(node) <= g.sentence_nodes.size(),
                "Error: sentence node not found\n");
        if (g.sentence_nodes[node - 1].visit_mark) return;
        g.sentence_nodes[node - 1].visit_mark = 1;
        g.sentence_nodes[node - 1].entries.clear();

        for (std::int32_t arc = g.sentence_nodes[node - 1].first_arc; arc != 0;) {
            require(arc >= 1 && static_cast<std::size_t>(arc) <= g.arcs.size(), "Error: sentence node not found\n");
            const network_arc a = g.arcs[arc - 1];
            arc = a.next;
            expand_entries(context, a.to);
            const std::int32_t position = a.word - 2;
            require(position >= 0 && static_cast<std::size_t>(position) < net.word_phones.size(),
                    "Error: word not found\n");
            const auto& slot = net.word_phones[position];
            const int n = slot[0];
            const sentence_node& to = g.sentence_nodes[a.to - 1];
            std::int32_t previous = -1;
            for (int i = n - 1; i >= 0; --i) {
                int centre, left, right;
                triphone_of(context, slot.data() + 1, n, i, centre, left, right);
                std::int32_t tri = 0;
                if (centre != silence_phone) {
                    tri = find_triphone(net, centre, left, right);
                    require(tri >= 0, triphone_missing);
                }
                const std::int32_t index = static_cast<std::int32_t>(net.entries.size());
                if (i == n - 1) {
                    net.entries.push_back({tri, position, to.entries});
                    if (to.final) net.final_list.push_back(index);
                } else {
                    net.entries.push_back({tri, inside_word, {previous}});
                }
                if (i == 0) g.sentence_nodes[node - 1].entries.push_back(index);
                previous = index;
            }
        }

        if (context.silence_flag) {
            sentence_node& s = g.sentence_nodes[node - 1];
            const std::int32_t index = static_cast<std::int32_t>(net.entries.size());
            net.entries.push_back({0, 0, s.entries});
            net.entries.back().successors.push_back(index);
            s.entries.push_back(index);
            if (s.final) net.final_list.push_back(index);
        }
    } catch (const std::bad_alloc&) {
        throw text_exception{"Memory Allocation Error"};
    }
}

int select_state(const compiler_context& context, int t, int s, int k) {
    if (t < 0 || static_cast<std::size_t>(t) >= context.phones.triphones.size()) return -1;
    const triphone& tri = context.phones.triphones[t];
    if (!context.context_independent) return tree_state(context, tri, s, k);
    return counted_state(context, tri, s, k);
}

}  // namespace netcomp
