// The pronunciation lexicon (LNG-12.bin, LNG-13.bin, LNG-14.bin; layout of
// LNG-12.bin in formats/lexicon.h).
//
// A pronunciation is an edit script applied to the rule transcription of the
// word (empty when the letter-to-sound rules are off, then every entry spells
// its phones out by insertions). LNG-12.bin is read whole at load (into
// huge pages when it is large, see platform::mapped_file), and a run pays
// for the words it looks up, not for the whole lexicon (a run names a few
// dozen words of some hundred thousand entries).
//
// The load checks the byte count and the separator before the first entry
// and finds the anchors: the entries without a share byte, whose whole word
// is in the entry (one in some hundreds). Nothing else is read at load. The
// entries from one anchor up to the next are a segment; the entries are
// sorted, so a look-up searches the anchors' words for the segment that can
// hold the word's first entry. The first time a look-up needs a segment it
// is walked once, checking the framing of every entry of it: everything that
// keeps a later decoding inside the data (share and keep counts within the
// entry before, words without zero bytes and at most 255 bytes, a script
// head, the script inside its entry). Every script_checkpoint_interval-th
// entry of the segment is kept decoded (a checkpoint); a look-up decodes the
// block of entries up to the next checkpoint once and keeps it (a run looks
// the same words up several times), then searches it (by a sort key of each
// entry's first bytes, made when a search first compares with the entry). Decoding a block walks
// its entries again from the checkpoint with the same checks; the walk of a
// segment of at most 2 KB (about a block of entries or fewer) decodes its
// first block on the way, kept only when the whole segment passes.
//
// A keep count can reach into the segment before (keep chains run through
// thousands of entries): those leading script bytes are resolved from the
// last script of the segment before, walking back only as far as the bytes
// needed reach, and kept.
//
// Damage is found where it is used. A segment whose framing fails, or whose
// keep counts reach past the scripts before it, fails every look-up that
// needs it as a damaged script does (lex_scripts_intact is false for a word
// whose search or scripts touch it, and the run ends as "Files missing"); a
// damaged segment no look-up needs is never read, so such a lexicon loads
// and compiles, where a walk of every entry at load would have refused it.
// Likewise the operations of a script (each substitute and insert with its
// phone byte, every phone one LNG-13.bin names) are checked when the script
// is used: lex_scripts_intact checks every entry of the words a grammar
// names before any is looked up, and a look-up refuses a script that fails.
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
    // Where each segment starts in data: the first entry, then every entry
    // without a share byte, in file order.
    std::vector<std::uint32_t> anchors;

    std::vector<std::string> phone_names; // LNG-13.bin names, then "sp"
    std::unordered_map<std::string, int> phone_index;
    int phone_count = 0;

    // The environment's upper case of every byte, taken at load: the run's
    // locale is set before the load and stays, and a table spares a call
    // into the C library per byte of every word looked up.
    std::array<char, 256> upper_case{};
    bool ascii_upper_case = false;        // upper_case is ASCII's: 'a'..'z' less 0x20, the rest kept
    bool ascii_letters = false;           // every byte of 'A'..'Z' has a letter code
    std::array<std::uint8_t, 256> letter_table{};
    int letter_count = 0;
    int wide_letters = 0;

    // The segments and blocks of entries look-ups have asked for, kept
    // decoded: a run asks for the same entries several times (the word, the
    // entries next to it, its scripts; the check after parsing, then the
    // look-ups).
    struct decoded_segments;
    mutable std::shared_ptr<decoded_segments> segments;

    std::string current_word;
    bool has_current_word = false;
    int pronunciation_number = 0;
    std::size_t current_segment = 0;      // where the current entry is:
    long current_entry = -1;              // its number in that segment; -1 = none
    phone_string rule_transcription;
};

// 0 ok, 1 failure (missing LNG-14.bin / LNG-12.bin, failing phone set, a
// byte count past the file or no separator first).
int lex_load(pron_lexicon& lexicon, const std::string& directory, const std::string& sub_directory,
             const std::string& second_sub_directory, int lexicon_mode);
int lex_phone_count(const pron_lexicon& lexicon);
// 0 ok; 1 the word cannot be transcribed, or its entry is damaged; 4 no k-th
// lexicon pronunciation (out then holds the rule transcription). k = 0: rule
// transcription only.
int lex_lookup(pron_lexicon& lexicon, const std::string& word, int k, phone_string& out);
// 0 ok; 1 no current word (or a script that does not fit the word); 4 no further pronunciation.
int lex_next_pronunciation(pron_lexicon& lexicon, phone_string& out);
// 0 ok (count = number of entries of the word); 1 the word cannot be
// converted to letter codes, or a segment its entries need is damaged.
int lex_count_pronunciations(pron_lexicon& lexicon, const std::string& word, int& count);
void lex_destroy(std::unique_ptr<pron_lexicon>& lexicon);
// Drops the decoded segments and blocks (look-ups after it decode them
// again): once a run's look-ups are done, their pages go to the tables that
// come next.
void lex_release_decoded(const pron_lexicon& lexicon);

// False when a lexicon entry of one of the words (any of its pronunciations)
// has a script whose operations are incomplete or name a phone LNG-13.bin
// does not, or when finding them needs a damaged segment: the damage a load
// used to refuse with the whole lexicon.
bool lex_scripts_intact(const pron_lexicon& lexicon, const std::vector<std::string>& words);

}  // namespace netcomp
