// Triphones, network entries and the word phone table.
//
// Phone codes are the lexicon's 8-bit phone indices; the boundary phone "sp"
// (index = the lexicon's phone count) stands for a word boundary in a context
// and 255 is the silence phone, which also marks an absent context.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace netcomp {

struct compiler_context;

inline constexpr int silence_phone = 255;
inline constexpr std::int32_t inside_word = 0xFFFE;   // word field of an entry that does not end a word
inline constexpr int max_word_phones = 31;            // word phone table slot: count byte + 31 codes

struct triphone {
    std::int32_t centre;
    std::int32_t left;
    std::int32_t right;
};

// A network entry: one phone of one word occurrence. Its successors are the
// entry just before it (within_word: the next phone of the word, added one
// step earlier) or a list of the entry lists, which many entries share: every
// word ending in the same sentence node continues with that node's entries.
inline constexpr std::int32_t within_word = -1;

struct network_entry {
    std::int32_t triphone;
    std::int32_t word;                       // 0-based word position, or inside_word
    std::int32_t successors;                 // entry list number, or within_word
};

// A run of 0-based entry indices in phone_network::list_items.
struct entry_list {
    std::size_t first = 0;
    std::size_t count = 0;
};

// Triphone numbers by 24-bit key (centre, left, right): open addressing in
// two flat arrays, a few kilobytes where a node-based map would allocate once
// per triphone.
class triphone_table {
public:
    // Number of `key`, or -1.
    std::int32_t find(std::uint32_t key) const;
    // Number of `key`; a key not yet present gets `number`. `added` tells which.
    std::int32_t insert(std::uint32_t key, std::int32_t number, bool& added);

private:
    std::size_t slot_of(std::uint32_t key) const;
    void grow();

    std::vector<std::uint32_t> keys_;     // key + 1; 0 = free
    std::vector<std::int32_t> numbers_;
    std::size_t used_ = 0;
};

struct phone_network {
    std::vector<triphone> triphones;         // 0 is always the silence model (255, 255, 255)
    triphone_table triphone_index;
    std::vector<network_entry> entries;
    std::vector<entry_list> lists;           // successor lists, shared by entries
    std::vector<std::int32_t> list_items;
    std::vector<std::int32_t> final_list;    // entries after which a sentence may end
    // 32 bytes per network word: phone count, then the phone codes.
    std::vector<std::array<std::uint8_t, 32>> word_phones;
    // The triphone of every phone of every word (0 for the silence phone),
    // from word_triphone_first[position] on; found once per word, not once
    // per occurrence.
    std::vector<std::int32_t> word_triphone_first;
    std::vector<std::int32_t> word_triphones;

    void clear() { *this = phone_network{}; }

    // Successors of entry `index`: a pointer to `count` indices. `scratch`
    // holds the single successor of an entry inside a word.
    const std::int32_t* successors(std::size_t index, std::size_t& count, std::int32_t& scratch) const {
        const std::int32_t list = entries[index].successors;
        if (list == within_word) {
            scratch = static_cast<std::int32_t>(index) - 1;
            count = 1;
            return &scratch;
        }
        return items(list, count);
    }
    // Items of entry list `list`.
    const std::int32_t* items(std::int32_t list, std::size_t& count) const {
        const entry_list& l = lists[static_cast<std::size_t>(list)];
        count = l.count;
        return list_items.data() + l.first;
    }
};

// Compile steps after the word network exists (the compile step catches the
// text exceptions they raise).
int expand_variants(compiler_context& context);            // "+N" pronunciation variants
// Fills the word phone table (sized here to the word count) and the triphones.
void create_hmm(compiler_context& context);
// Network entries from sentence node `node` (1-based) and every node after it;
// the visit marks must be clear before the first call, and the word phone
// table must be filled. Each expanded node's entries become its entry list
// (sentence_node::entry_list).
void expand_entries(compiler_context& context, int node);

// Index of the triphone, or -1 when it is not in the list.
int find_triphone(const phone_network& network, int centre, int left, int right);

// Pronunciation of a base word / of its next "+N" variant (results as the
// triphone expansion defines them: 0 ok; 1, 2, 6, 7 see phone_network.cpp).
int fetch_base_pronunciation(compiler_context& context, const char* word, std::vector<std::uint8_t>& out);
int fetch_variant_pronunciation(compiler_context& context, const char* base_word, const char* variant_word,
                                std::vector<std::uint8_t>& out);

// Model state of emitting state position k of triphone t in model set s, from
// the decision trees or, without trees, by counting. -1 on failure.
int select_state(const compiler_context& context, int t, int s, int k);

}  // namespace netcomp
