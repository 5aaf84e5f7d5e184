// Triphone expansion, network entries and state selection.
#include "netcomp/phone_network.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "netcomp/context.h"

namespace netcomp {

namespace {

namespace mf = formats::acoustic_model;

const char* const lookup_failed = "create_hmm: lookup pronunciation failed\n";

bool is_silence_word(const std::string& name) { return name.compare(0, 4, "_SIL") == 0; }

// The phones of word `position`, after those of the words before it in
// `codes`; its triphones come once every word has its phones (register_word).
void store_word(compiler_context& context, std::size_t position, const std::vector<std::uint8_t>& phones,
                std::vector<std::uint8_t>& codes) {
    // A word without phones would silently drop out of the network, one with
    // more than 31 is refused.
    require(!phones.empty() && phones.size() <= static_cast<std::size_t>(max_word_phones), lookup_failed);
    context.phones.word_phone_counts[position] = static_cast<std::uint8_t>(phones.size());
    codes.insert(codes.end(), phones.begin(), phones.end());
}

// The triphones of word `position`, whose phones are at `phones`, from
// `first` on in the word triphone table.
void register_word(compiler_context& context, triphone_table& index, std::size_t position, const std::uint8_t* phones,
                   std::size_t first) {
    phone_network& net = context.phones;
    net.word_triphone_first[position] = static_cast<std::int32_t>(first);
    // Codes are bytes (phone_set.h, lexicon.h): the boundary phone's index
    // is at most 254, the silence phone 255. In context-independent mode
    // every context is the silence phone.
    const bool independent = context.context_independent != 0;
    const std::uint32_t boundary = independent ? silence_phone : static_cast<std::uint32_t>(context.phone_count) & 0xFF;
    index.insert_word(phones, net.word_phone_counts[position], boundary, independent, net.triphones,
                      net.word_triphones.data() + first);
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

// Where each subtree of the preorder trees ends: a leaf is one word (top bit
// set), an inner node its question word followed by two subtrees. From the
// last position back, so that both subtrees' ends are known.
void find_subtree_ends(const model_data& model) {
    const std::vector<std::uint16_t>& tree = model.trees;
    const std::size_t n = tree.size();
    constexpr std::uint32_t past = model_data::no_subtree_end;
    std::vector<std::uint32_t>& ends = model.subtree_ends;
    ends.resize(n);
    for (std::size_t pos = n; pos-- > 0;) {
        if (tree[pos] & 0x8000) {
            ends[pos] = static_cast<std::uint32_t>(pos + 1);
            continue;
        }
        const std::uint32_t yes_end = pos + 1 < n ? ends[pos + 1] : past;
        ends[pos] = yes_end < n ? ends[yes_end] : past;
    }
}

int tree_state(const compiler_context& context, const triphone& tri, int s, int k) {
    const model_data& model = context.model;
    // Positions are 32-bit in the table of ends (a tree file is far smaller).
    if (model.trees.size() >= model_data::no_subtree_end) return -1;
    if (model.subtree_ends.size() != model.trees.size()) find_subtree_ends(model);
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
        // Skip the yes-subtree.
        if (pos >= tree.size() || model.subtree_ends[pos] == model_data::no_subtree_end) return -1;
        pos = model.subtree_ends[pos];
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

std::int32_t triphone_table::find(std::uint32_t key, const std::vector<triphone>&) const {
    const auto centre = static_cast<std::uint8_t>(key >> 16);
    const std::uint32_t c = index_[centre], l = index_[key >> 8 & 0xFF], r = index_[key & 0xFF];
    if (c == 0 || l == 0 || r == 0) return -1;
    return static_cast<std::int32_t>(number_of(centre, l, r)) - 1;
}

std::int32_t triphone_table::insert(std::uint32_t key, std::vector<triphone>& triphones, bool& added) {
    const auto centre = static_cast<std::uint8_t>(key >> 16);
    index_of(centre);
    const std::uint32_t l = index_of(static_cast<std::uint8_t>(key >> 8));
    const std::uint32_t r = index_of(static_cast<std::uint8_t>(key));
    std::uint32_t number = number_of(centre, l, r);
    added = number == 0;
    if (added) number = add_key(l, r, key & 0xFFFFFF, triphones);
    return static_cast<std::int32_t>(number) - 1;
}

std::uint32_t triphone_table::add_key(std::uint32_t l, std::uint32_t r, std::uint32_t key,
                                      std::vector<triphone>& triphones) {
    std::uint32_t& centre = centres_[key >> 16 & 0xFF];
    if (centre == 0) {
        // The centre's own row, all free.
        centre = static_cast<std::uint32_t>(pairs_.size());
        pairs_.resize(pairs_.size() + width_);
    }
    std::uint32_t& row = pairs_[centre + l];
    if (row == 0) {
        // The pair's own row, likewise.
        row = static_cast<std::uint32_t>(rows_.size());
        rows_.resize(rows_.size() + width_);
    }
    return add_key_at(row + r, key, triphones);
}

void triphone_table::add_code(std::uint8_t code) {
    // Twice the room each time: a table filled without prepare() is re-laid
    // a few times at most (there are 256 codes).
    if (codes_ + 1 >= width_) widen(std::min<std::size_t>(257, std::max<std::size_t>(17, 2 * width_)));
    index_[code] = static_cast<std::uint16_t>(++codes_);
}

void triphone_table::widen(std::size_t width) {
    // Every row keeps its place in its table and every slot its place in
    // its row; the first rows (those of no centre and no pair) come too.
    const auto relay = [&](std::vector<std::uint32_t>& table) {
        const std::size_t row_count = width_ == 0 ? 1 : table.size() / width_;
        std::vector<std::uint32_t> wider(row_count * width, 0);
        for (std::size_t row = 0; row < row_count && width_ != 0; ++row)
            std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(row * width_), width_,
                        wider.begin() + static_cast<std::ptrdiff_t>(row * width));
        table.swap(wider);
    };
    const auto moved = [&](std::uint32_t first_slot) {
        return static_cast<std::uint32_t>(first_slot / width_ * width);
    };
    relay(pairs_);
    relay(rows_);
    if (width_ != 0) {
        for (std::uint32_t& row : pairs_) row = moved(row);
        for (std::uint32_t& centre : centres_) centre = moved(centre);
    }
    width_ = width;
}

void triphone_table::prepare(std::size_t codes, std::size_t most_keys) {
    if (codes + 1 > width_) widen(std::min<std::size_t>(codes + 1, 257));
    // A row per centre and per pair met: at most one per key, one per code
    // and one per pair of codes.
    pairs_.reserve(pairs_.size() + std::min(most_keys, width_) * width_);
    rows_.reserve(rows_.size() + std::min(most_keys, width_ * width_) * width_);
}

void triphone_table::insert_word(const std::uint8_t* phones, int n, std::uint32_t boundary, bool independent,
                                  std::vector<triphone>& triphones, std::uint16_t* out) {
    if (n <= 0) return;
    boundary &= 0xFF;
    const std::uint32_t edge = index_of(static_cast<std::uint8_t>(boundary));
    // The look-ups run on local copies of the tables: only a new code or a
    // new key changes them.
    const std::uint32_t* pairs = pairs_.data();
    const std::uint32_t* rows = rows_.data();
    const auto index = [&](std::uint8_t code) {
        std::uint32_t i = index_[code];
        if (i == 0) {
            i = index_of(code);
            pairs = pairs_.data();
            rows = rows_.data();
        }
        return i;
    };
    const auto number = [&](std::uint32_t centre, std::uint32_t l, std::uint32_t r, std::uint32_t key) {
        const std::uint32_t row = pairs[centres_[centre] + l];
        std::uint32_t found = rows[row + r];
        if (found == 0) {
            if (row != 0) {
                // Most new keys find their pair's row made.
                found = add_key_at(row + r, key, triphones);
            } else {
                found = add_key(l, r, key, triphones);
                pairs = pairs_.data();
                rows = rows_.data();
            }
        }
        return found - 1;
    };
    const auto put = [&](int i, std::uint32_t centre, std::uint32_t numbered) {
        out[i] = centre == silence_phone ? 0 : static_cast<std::uint16_t>(std::min<std::uint32_t>(numbered, 0xFFFF));
    };
    if (independent) {
        for (int i = 0; i < n; ++i) {
            const std::uint32_t centre = phones[i];
            index(phones[i]);
            put(i, centre, number(centre, edge, edge, centre << 16 | boundary << 8 | boundary));
        }
        return;
    }
    // Each phone's index is read once, as the right context of the phone
    // before it.
    std::uint32_t left = boundary, l = edge;
    std::uint32_t centre = phones[0], c = index(phones[0]);
    for (int i = 0; i + 1 < n; ++i) {
        const std::uint32_t right = phones[i + 1], r = index(phones[i + 1]);
        put(i, centre, number(centre, l, r, centre << 16 | left << 8 | right));
        left = centre;
        l = c;
        centre = right;
        c = r;
    }
    put(n - 1, centre, number(centre, l, edge, centre << 16 | left << 8 | boundary));
}

int find_triphone(const phone_network& network, int centre, int left, int right) {
    if ((centre | left | right) & ~0xFF) return -1;
    // The numbering table lives only while the triphones are found; this
    // look-up walks the list.
    const std::uint32_t key = triphone_table::key_of(centre, left, right);
    for (std::size_t n = 0; n < network.triphones.size(); ++n)
        if (triphone_table::key_of(network.triphones[n]) == key) return static_cast<int>(n);
    return -1;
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

int fetch_base_pronunciation(compiler_context& context, const std::string& word, std::vector<std::uint8_t>& out) {
    out.clear();
    // The word is taken as a C text, up to its first NUL (network words
    // hold none: the text is looked up where it is).
    if (std::strchr(word.c_str(), '+') != nullptr) return 7;
    const std::size_t length = std::strlen(word.c_str());
    if (length != word.size()) return fetch_base_pronunciation(context, word.substr(0, length), out);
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

int fetch_base_pronunciation(compiler_context& context, const char* word, std::vector<std::uint8_t>& out) {
    return fetch_base_pronunciation(context, std::string(word), out);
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
        net.word_phone_counts.assign(g.words.size(), 0);
        net.word_triphone_first.assign(g.words.size(), 0);
        net.word_triphones.clear();
        // First every word's phones, in the order the triphones are numbered
        // (a base word, then its variants), one after the other in `codes`;
        // then the triphones, into tables sized once: a table that doubles
        // as it fills leaves its old copies behind as pages used once.
        std::vector<std::int32_t> order;   // positions; -1 - position for a silence word
        order.reserve(g.words.size());
        std::vector<std::uint8_t> codes;
        // About a dozen phones a word; room not used is never touched.
        codes.reserve(16 * g.words.size());
        const std::size_t base = static_cast<std::size_t>(context.base_word_count);
        std::size_t next_variant = base;
        std::vector<std::uint8_t> phones;
        for (std::size_t j = 0; j < base && j < g.words.size(); ++j) {
            const std::string& word = g.words[j];
            if (is_silence_word(word)) {
                net.word_phone_counts[j] = 1;
                order.push_back(-1 - static_cast<std::int32_t>(j));
                codes.push_back(static_cast<std::uint8_t>(silence_phone));
                continue;
            }
            require(fetch_base_pronunciation(context, word, phones) == 0, lookup_failed);
            store_word(context, j, phones, codes);
            order.push_back(static_cast<std::int32_t>(j));
            while (next_variant < g.words.size()) {
                int result = fetch_variant_pronunciation(context, word.c_str(), g.words[next_variant].c_str(), phones);
                if (result == 6) break;
                // Every variant has a lexicon pronunciation of its own; one
                // that cannot be fetched must not become a word without phones.
                require(result == 0, lookup_failed);
                store_word(context, next_variant, phones, codes);
                order.push_back(static_cast<std::int32_t>(next_variant));
                ++next_variant;
            }
        }

        // Every pronunciation is fetched: the lexicon's decoded entries go
        // before the triphone tables come, which take their pages.
        if (context.lexicon) lex_release_decoded(*context.lexicon);

        // At most one triphone per phone, and the silence model; room that
        // is not used is never touched.
        net.word_triphones.assign(codes.size(), 0);
        net.triphones.reserve(codes.size() + 1);
        triphone_table index;
        // The lexicon's phones, the boundary phone and the silence phone.
        index.prepare(static_cast<std::size_t>(std::max(context.phone_count, 0)) + 2, codes.size() + 1);
        bool added = false;
        index.insert(triphone_table::key_of(silence_phone, silence_phone, silence_phone), net.triphones, added);
        std::size_t first = 0;
        for (const std::int32_t entry : order) {
            if (entry < 0) {
                // The silence word: model 0.
                net.word_triphone_first[static_cast<std::size_t>(-1 - entry)] = static_cast<std::int32_t>(first);
                ++first;
                continue;
            }
            const auto position = static_cast<std::size_t>(entry);
            register_word(context, index, position, codes.data() + first, first);
            first += net.word_phone_counts[position];
        }
    } catch (const std::bad_alloc&) {
        throw text_exception{"Memory Allocation Error"};
    }
}

namespace {

// Expands sentence nodes depth first. The entries starting at the nodes in
// progress are collected on one stack: a node's own entries lie between its
// frame's start and the next frame's start (or the top), and a finished node
// moves its run into the list items, so the stack is back where the node
// began.
class entry_expander {
public:
    explicit entry_expander(compiler_context& context)
        : context_(context), g_(context.grammar), net_(context.phones) {}

    void expand(int node) {
        require(node >= 1 && static_cast<std::size_t>(node) <= g_.sentence_nodes.size(),
                "Error: sentence node not found\n");
        if (g_.sentence_nodes[node - 1].visit_mark) return;
        const std::size_t depth = frame_starts_.size();
        g_.sentence_nodes[node - 1].visit_mark = static_cast<std::int32_t>(depth) + 1;
        g_.sentence_nodes[node - 1].entry_list = -1;
        frame_starts_.push_back(stack_.size());

        for (std::int32_t arc = g_.sentence_nodes[node - 1].first_arc; arc != 0;) {
            require(arc >= 1 && static_cast<std::size_t>(arc) <= g_.arcs.size(), "Error: sentence node not found\n");
            const network_arc a = g_.arcs[arc - 1];
            arc = a.next;
            expand(a.to);
            const std::int32_t position = a.word - 2;
            require(position >= 0 && static_cast<std::size_t>(position) < net_.word_phone_counts.size(),
                    "Error: word not found\n");
            const int n = net_.word_phone_counts[static_cast<std::size_t>(position)];
            if (n == 0) continue;
            const sentence_node& to = g_.sentence_nodes[a.to - 1];
            const std::int32_t to_list = to.entry_list >= 0 ? to.entry_list : list_in_progress(to);
            const std::int32_t last = add_occurrence(position, to_list, n);
            if (to.final) net_.final_list.push_back(last);
            // The word's first phone is its occurrence's last entry.
            stack_.push_back(last + n - 1);
        }

        sentence_node& s = g_.sentence_nodes[node - 1];
        std::int32_t silence = -1;
        if (context_.silence_flag) {
            // The optional pause: it leads to every entry of the node, itself
            // included.
            require(net_.entry_count < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()),
                    "Memory Allocation Error");
            silence = static_cast<std::int32_t>(net_.entry_count);
            stack_.push_back(silence);
        }
        const std::int32_t list = finish_list(frame_starts_.back(), stack_.size());
        stack_.resize(frame_starts_.back());
        frame_starts_.pop_back();
        s.entry_list = list;
        if (silence >= 0) {
            add_occurrence(pause_occurrence, list, 1);
            if (s.final) net_.final_list.push_back(silence);
        }
    }

private:
    // Entries n more; returns the number of the first. Entry numbers are
    // 32-bit in the tables that refer to them.
    std::int32_t add_occurrence(std::int32_t position, std::int32_t successors, int n) {
        require(net_.entry_count + static_cast<std::size_t>(n) <=
                    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()),
                "Memory Allocation Error");
        const std::int32_t first = static_cast<std::int32_t>(net_.entry_count);
        net_.occurrences.push_back({position, successors});
        net_.entry_count += static_cast<std::size_t>(n);
        return first;
    }

    // Moves stack_[begin, end) into a new entry list.
    std::int32_t finish_list(std::size_t begin, std::size_t end) {
        require(net_.lists.size() < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()),
                "Memory Allocation Error");
        require(net_.list_items.size() + (end - begin) <= std::numeric_limits<std::uint32_t>::max(),
                "Memory Allocation Error");
        entry_list l;
        l.first = static_cast<std::uint32_t>(net_.list_items.size());
        l.count = static_cast<std::uint32_t>(end - begin);
        net_.list_items.insert(net_.list_items.end(), stack_.begin() + static_cast<std::ptrdiff_t>(begin),
                               stack_.begin() + static_cast<std::ptrdiff_t>(end));
        net_.lists.push_back(l);
        return static_cast<std::int32_t>(net_.lists.size() - 1);
    }

    // A node still being expanded, reached again: its entries so far. The
    // word network has no circles, so this is for robustness only.
    std::int32_t list_in_progress(const sentence_node& to) {
        const std::size_t depth = static_cast<std::size_t>(to.visit_mark) - 1;
        const std::size_t end = depth + 1 < frame_starts_.size() ? frame_starts_[depth + 1] : stack_.size();
        return finish_list(frame_starts_[depth], end);
    }

    compiler_context& context_;
    word_network& g_;
    phone_network& net_;
    std::vector<std::int32_t> stack_;
    std::vector<std::size_t> frame_starts_;
};

// Room for every occurrence and list item the expansion makes: each arc adds
// an occurrence and one item to its node's list, each node a pause and its
// item. Made once, the tables never move while they grow; room that is not
// used is never touched.
void reserve_entries(compiler_context& context) {
    const word_network& g = context.grammar;
    phone_network& net = context.phones;
    const std::size_t nodes = g.sentence_nodes.size();
    const std::size_t pauses = context.silence_flag ? nodes : 0;
    net.occurrences.reserve(net.occurrences.size() + g.arcs.size() + pauses);
    net.list_items.reserve(net.list_items.size() + g.arcs.size() + pauses);
    net.lists.reserve(net.lists.size() + nodes);
}

}  // namespace

void expand_entries(compiler_context& context, int node) {
    try {
        reserve_entries(context);
        entry_expander(context).expand(node);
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
