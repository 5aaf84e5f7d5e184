// Triphones, network entries and the word phone counts.
//
// Phone codes are the lexicon's 8-bit phone indices; the boundary phone "sp"
// (index = the lexicon's phone count) stands for a word boundary in a context
// and 255 is the silence phone, which also marks an absent context.
#pragma once

#include <cstdint>
#include <vector>

namespace netcomp {

struct compiler_context;

inline constexpr int silence_phone = 255;
inline constexpr std::int32_t inside_word = 0xFFFE;   // word field of an entry that does not end a word
inline constexpr int max_word_phones = 31;            // the most phones a word may have

// Three phone codes: a byte each (the lexicon's codes, the boundary phone
// and 255 all fit), three bytes a triphone in a list of thousands.
struct triphone {
    std::uint8_t centre;
    std::uint8_t left;
    std::uint8_t right;
};

// A network entry is one phone of one word occurrence. The entries of an
// occurrence are numbered in a row, its last phone first: that entry ends the
// word and leads to an entry list (the entries of the sentence node the word
// ends in, a list many occurrences share); each of the others leads to the
// entry numbered just before it. A pause is an occurrence of one entry
// (triphone 0, word field 0).
struct word_occurrence {
    std::int32_t position;     // 0-based word position; pause_occurrence for a pause
    std::int32_t successors;   // entry list the first entry leads to
};
inline constexpr std::int32_t pause_occurrence = -1;

// A run of 0-based entry indices in phone_network::list_items (fewer than
// 2^32: an item per arc or pause).
struct entry_list {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// Triphone numbers by 24-bit key (centre, left, right): open addressing over
// one flat array of numbers, with the keys by number beside it, so that a
// probe compares a key word instead of reading the triphone list. Four bytes
// a slot and four a triphone, a few tens of kilobytes where a node-based map
// would allocate once per triphone. A grammar looks a triphone up once per
// phone of every word: the insert is the hot path and stays inline.
class triphone_table {
public:
    static std::uint32_t key_of(int centre, int left, int right) {
        return std::uint32_t(centre & 0xFF) << 16 | std::uint32_t(left & 0xFF) << 8 | std::uint32_t(right & 0xFF);
    }
    static std::uint32_t key_of(const triphone& t) { return key_of(t.centre, t.left, t.right); }

    // Number of `key` in `triphones` (the list the table was filled with), or -1.
    std::int32_t find(std::uint32_t key, const std::vector<triphone>& triphones) const;
    // Number of the triphone's key (centre, left, right); a key not yet
    // present is appended to `triphones` as this triphone. `added` tells
    // which. `triphones` is the list every insert of this table was given.
    std::int32_t insert(const triphone& value, std::vector<triphone>& triphones, bool& added) {
        return insert(key_of(value), triphones, added);
    }
    // The same for a key made by key_of.
    std::int32_t insert(std::uint32_t key, std::vector<triphone>& triphones, bool& added) {
        if (keys_.size() >= limit_) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = home_slot(key, mask);; slot = (slot + 1) & mask) {
            const std::uint32_t held = slots_[slot];
            if (held == 0) {
                triphones.push_back(triphone{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                                             static_cast<std::uint8_t>(key)});
                keys_.push_back(key);
                slots_[slot] = static_cast<std::uint32_t>(keys_.size());
                added = true;
                return static_cast<std::int32_t>(keys_.size() - 1);
            }
            if (keys_[held - 1] == key) {
                added = false;
                return static_cast<std::int32_t>(held - 1);
            }
        }
    }

    // The numbers of the triphones of a word's n phones into out[0, n),
    // added as insert adds them: contexts are the neighbouring phones and
    // `boundary` at the word's edges, or `boundary` on both sides when
    // `independent`. The silence phone's number is 0 whatever its contexts;
    // numbers past 0xFFFF are kept as 0xFFFF.
    void insert_word(const std::uint8_t* phones, int n, std::uint32_t boundary, bool independent,
                     std::vector<triphone>& triphones, std::uint16_t* out);

private:
    static std::size_t home_slot(std::uint32_t key, std::size_t mask) {
        // Fibonacci hashing; the table size is a power of two.
        return static_cast<std::size_t>(static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull >> 40) & mask;
    }
    void grow();

    std::vector<std::uint32_t> slots_;   // number + 1; 0 = free
    std::vector<std::uint32_t> keys_;    // key by number
    std::size_t limit_ = 0;              // keys that make the table grow: half its slots
};

struct phone_network {
    std::vector<triphone> triphones;         // 0 is always the silence model (255, 255, 255)
    std::vector<word_occurrence> occurrences;   // in entry order
    std::size_t entry_count = 0;
    std::vector<entry_list> lists;           // successor lists, shared by entries
    std::vector<std::int32_t> list_items;
    std::vector<std::int32_t> final_list;    // entries after which a sentence may end
    // Phones per network word (0: none fetched). The codes themselves are
    // needed only while the triphones are found.
    std::vector<std::uint8_t> word_phone_counts;
    // The triphone of every phone of every word (0 for the silence phone),
    // from word_triphone_first[position] on; found once per word, not once
    // per occurrence. Two bytes each: the network file holds 16-bit triphone
    // numbers and a 16-bit triphone count, so a network of more triphones
    // fails before any number is written; numbers past 0xFFFF are kept as
    // 0xFFFF.
    std::vector<std::int32_t> word_triphone_first;
    std::vector<std::uint16_t> word_triphones;

    void clear() { *this = phone_network{}; }

    // Entries of an occurrence, and their triphones in phone order.
    int phones_of(const word_occurrence& o) const {
        return o.position == pause_occurrence ? 1 : word_phone_counts[static_cast<std::size_t>(o.position)];
    }
    const std::uint16_t* triphones_of(const word_occurrence& o) const {
        static const std::uint16_t pause_triphone = 0;
        if (o.position == pause_occurrence) return &pause_triphone;
        return word_triphones.data() + word_triphone_first[static_cast<std::size_t>(o.position)];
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
// Fills the word phone counts (sized here to the word count) and the triphones.
void create_hmm(compiler_context& context);
// Network entries from sentence node `node` (1-based) and every node after it;
// the visit marks must be clear before the first call, and the word phone
// counts must be filled. Each expanded node's entries become its entry list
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
