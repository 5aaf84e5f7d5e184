// The pronunciation lexicon (LNG-12.bin, LNG-13.bin, LNG-14.bin; layout of
// LNG-12.bin in formats/lexicon.h).
//
// A pronunciation is an edit script applied to the rule transcription of the
// word (empty when the letter-to-sound rules are off, then every entry spells
// its phones out by insertions). LNG-12.bin is mapped, not copied, and the
// load walks it once checking the framing of every entry: everything that
// keeps a later decoding inside the data (share and keep counts within the
// entry before, words without zero bytes and at most 255 bytes, a script
// head, the script inside its entry). Only every script_checkpoint_interval-th
// entry is kept decoded (its word and its script); a lookup decodes the
// block of entries up to the next checkpoint once and keeps it (a run looks
// the same words up several times), then searches it.
//
// The operations of a script (each substitute and insert with its phone
// byte, every phone one LNG-13.bin names) are checked when the script is
// used: lex_scripts_intact checks every entry of the words a grammar names
// before any is looked up, and a lookup refuses a script that fails. A
// lexicon damaged only in scripts of words a run does not name therefore
// loads and compiles, where a check of every script at load would have
// refused it; a damaged word the run names still ends it as "Files missing".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "netcomp/phone_set.h"
#include "platform/mapped_file.h"

namespace netcomp {

// Phone codes in spoken order (indices into the lexicon's phone names).
using phone_string = std::vector<std::uint8_t>;

inline constexpr std::size_t max_rule_phones = 100;         // rule transcription: count byte + 100 codes
inline constexpr std::size_t max_pronunciation_phones = 255; // count byte
inline constexpr std::size_t transcription_capacity = 3200;

inline constexpr std::size_t script_checkpoint_interval = 64;

struct pron_lexicon {
    std::string directory, sub_directory, second_sub_directory;
    int closure_flag = 0;
    int rules_flag = 0;
    std::unique_ptr<phone_set> phones;

    platform::mapped_file file;           // LNG-12.bin (byte count first)
    const std::uint8_t* data = nullptr;   // its bytes
    std::size_t data_end = 0;             // end of the entries in data
    std::size_t entry_count = 0;          // entries in file order (sorted by word)
    // Share counts chain a word, and keep counts a script, to the entries
    // before it. Entry k * script_checkpoint_interval is a checkpoint: where
    // it ends in data (its separator or data_end), its whole word and its
    // resolved script are kept, so decoding any entry starts at most
    // script_checkpoint_interval - 1 entries before it.
    std::vector<std::uint32_t> checkpoint_ends;
    std::vector<std::uint32_t> checkpoint_word_offsets;   // into checkpoint_words; one more than checkpoints
    std::string checkpoint_words;
    std::vector<std::uint32_t> checkpoint_offsets;        // into checkpoint_bytes; one more than checkpoints
    std::vector<std::uint8_t> checkpoint_bytes;

    std::vector<std::string> phone_names; // LNG-13.bin names, then "sp"
    std::unordered_map<std::string, int> phone_index;
    int phone_count = 0;

    std::array<std::uint8_t, 256> letter_table{};
    int letter_count = 0;
    int wide_letters = 0;

    // The entries between two checkpoints that look-ups have asked for, kept
    // decoded: a run asks for the same entries several times (the word, the
    // entries next to it, its scripts; the check after parsing, then the
    // look-ups).
    struct decoded_blocks;
    mutable std::shared_ptr<decoded_blocks> blocks;

    std::string current_word;
    bool has_current_word = false;
    int pronunciation_number = 0;
    long current_entry = -1;              // entry number; -1 = none
    phone_string rule_transcription;
};

// 0 ok, 1 failure (missing LNG-14.bin / LNG-12.bin, failing phone set,
// malformed lexicon data).
int lex_load(pron_lexicon& lexicon, const std::string& directory, const std::string& sub_directory,
             const std::string& second_sub_directory, int lexicon_mode);
int lex_phone_count(const pron_lexicon& lexicon);
// 0 ok; 1 the word cannot be transcribed; 4 no k-th lexicon pronunciation
// (out then holds the rule transcription). k = 0: rule transcription only.
int lex_lookup(pron_lexicon& lexicon, const std::string& word, int k, phone_string& out);
// 0 ok; 1 no current word (or a script that does not fit the word); 4 no further pronunciation.
int lex_next_pronunciation(pron_lexicon& lexicon, phone_string& out);
// 0 ok (count = number of entries of the word); 1 the word cannot be converted to letter codes.
int lex_count_pronunciations(pron_lexicon& lexicon, const std::string& word, int& count);
void lex_destroy(std::unique_ptr<pron_lexicon>& lexicon);

// False when a lexicon entry of one of the words (any of its pronunciations)
// has a script whose operations are incomplete or name a phone LNG-13.bin
// does not: the damage a load used to refuse with the whole lexicon.
bool lex_scripts_intact(const pron_lexicon& lexicon, const std::vector<std::string>& words);

// Position of the first entry of the word (prepared: upper case, letter codes
// when wide) with the k-th entry of it (k >= 1); -1 when there is none.
long find_entry(const pron_lexicon& lexicon, const std::string& prepared_word, int k);

}  // namespace netcomp
