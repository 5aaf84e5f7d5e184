// Triphones, network entries and the word phone table.
//
// Phone codes are the lexicon's 8-bit phone indices; the boundary phone "sp"
// (index = the lexicon's phone count) stands for a word boundary in a context
// and 255 is the silence phone, which also marks an absent context.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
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

struct network_entry {
    std::int32_t triphone;
    std::int32_t word;                       // 0-based word position, or inside_word
    std::vector<std::int32_t> successors;    // 0-based entry indices
};

struct phone_network {
    std::vector<triphone> triphones;         // 0 is always the silence model (255, 255, 255)
    std::unordered_map<std::uint32_t, std::int32_t> triphone_index;
    std::vector<network_entry> entries;
    std::vector<std::int32_t> final_list;    // entries after which a sentence may end
    // 32 bytes per network word: phone count, then the phone codes.
    std::vector<std::array<std::uint8_t, 32>> word_phones;

    void clear() { *this = phone_network{}; }
};

// Compile steps after the word network exists (the compile step catches the
// text exceptions they raise).
int expand_variants(compiler_context& context);            // "+N" pronunciation variants
// Fills the word phone table (sized here to the word count) and the triphones.
void create_hmm(compiler_context& context);
// Network entries from sentence node `node` (1-based); the visit marks must be
// clear before the first call, and the word phone table must be filled.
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
