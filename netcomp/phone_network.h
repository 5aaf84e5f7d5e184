// Triphones, network entries and the word phone counts.
//
// Phone codes are the lexicon's 8-bit phone indices; the boundary phone "sp"
// (index = the lexicon's phone count) stands for a word boundary in a context
// and 255 is the silence phone, which also marks an absent context.
#pragma once

#include <cstdint>
#include <string>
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

// Triphone numbers by 24-bit key (centre, left, right). Every phone code
// the table meets gets a dense index, in the order it is met; each centre
// met so far has a row of left contexts, and each (centre, left) pair a row
// of right contexts with the numbers. A look-up is three array reads, where
// a hashed table would probe and compare keys for every phone of every
// word; a phone set has some dozens of codes, so a row is a few hundred
// bytes, made when its first key comes. A grammar looks a triphone up once
// per phone of every word: insert_word is the hot path.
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
    std::int32_t insert(std::uint32_t key, std::vector<triphone>& triphones, bool& added);

    // Room for `codes` different codes and rows enough for `most_keys`
    // keys, made at once: the numbers do not depend on it, but a table told
    // its size ahead is not re-laid as codes come in (unless more come),
    // and its rows never move.
    void prepare(std::size_t codes, std::size_t most_keys);

    // The numbers of the triphones of a word's n phones into out[0, n),
    // added as insert adds them: contexts are the neighbouring phones and
    // `boundary` at the word's edges, or `boundary` on both sides when
    // `independent`. The silence phone's number is 0 whatever its contexts;
    // numbers past 0xFFFF are kept as 0xFFFF.
    void insert_word(const std::uint8_t* phones, int n, std::uint32_t boundary, bool independent,
                     std::vector<triphone>& triphones, std::uint16_t* out);

private:
    // Dense index + 1 of a code, given one when it is new (which may widen
    // the table).
    std::uint32_t index_of(std::uint8_t code) {
        if (index_[code] == 0) add_code(code);
        return index_[code];
    }
    void add_code(std::uint8_t code);
    // Re-lays every row of both tables `width` slots wide (indices + 1
    // below `width`); every number stays.
    void widen(std::size_t width);
    // Number + 1 of the key of centre code `centre` whose left and right
    // codes have the dense indices + 1 l and r; 0 when it is not present.
    std::uint32_t number_of(std::uint8_t centre, std::uint32_t l, std::uint32_t r) const {
        return rows_[pairs_[centres_[centre] + l] + r];
    }
    // Number + 1 of a key not yet present (the same indices), appended to
    // `triphones`.
    std::uint32_t add_key(std::uint32_t l, std::uint32_t r, std::uint32_t key, std::vector<triphone>& triphones);
    // The same for a key whose pair has its row already: its slot in rows_.
    std::uint32_t add_key_at(std::size_t slot, std::uint32_t key, std::vector<triphone>& triphones) {
        triphones.push_back(triphone{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                                     static_cast<std::uint8_t>(key)});
        const auto number = static_cast<std::uint32_t>(++count_);
        rows_[slot] = number;
        return number;
    }

    // Indices are 1-based, and the first row of each table is never any
    // centre's or pair's own: every centre and pair without a row points
    // to it, and it stays 0 (nothing there), as does slot 0 of every row.
    // A look-up reads on without asking whether a row exists yet.
    std::uint16_t index_[256] = {};      // dense index + 1 by code; 0 = not met yet
    std::uint32_t centres_[256] = {};    // first slot of the code's row of left contexts in pairs_
    std::size_t codes_ = 0;              // codes met
    std::size_t width_ = 0;              // slots of a row: indices + 1 below this have room
    std::vector<std::uint32_t> pairs_;   // first slot of the pair's row in rows_, by centre row + l
    std::vector<std::uint32_t> rows_;    // number + 1 by pair row + r; 0 = free
    std::size_t count_ = 0;              // keys numbered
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
int fetch_base_pronunciation(compiler_context& context, const std::string& word, std::vector<std::uint8_t>& out);
int fetch_base_pronunciation(compiler_context& context, const char* word, std::vector<std::uint8_t>& out);
int fetch_variant_pronunciation(compiler_context& context, const char* base_word, const char* variant_word,
                                std::vector<std::uint8_t>& out);

// Model state of emitting state position k of triphone t in model set s, from
// the decision trees or, without trees, by counting. -1 on failure.
int select_state(const compiler_context& context, int t, int s, int k);

}  // namespace netcomp
