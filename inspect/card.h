// A card read back: the files the device boots from, decoded strictly.
//
// The card is whatever a compiler wrote, on any machine, possibly cut short
// or spoiled: every count, offset and index is checked against the bytes that
// are there before it is used, and anything that does not fit ends the
// decoding with a card_error that names the file and what is wrong with it.
//
// Files read:
//   boot5502.bin  the word list, one network word per line (text)
//   boot5501.bin  the network: entries (one per phone occurrence), the start
//                 and the final block; 16-bit words in the card's byte order
//   boot5503.bin  the centre phone of every triphone (optional)
//   boot5516.bin  the switches; its third word is the byte order flag, which
//                 tells the byte order of the network files (optional: least
//                 significant byte first, as the compiler writes them)
//   boot5521.bin  the command and settings table, always least significant
//                 byte first
//   boot5500.bin  a language file with the information text appended
//                 (optional)
// and the sizes of the model files (boot5506 to boot5513, scale.bin).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace inspect {

// A card that cannot be decoded: file is the card file's name, the message
// says what is wrong ("boot5501.bin: entry 7 lists successor 90, but the
// network has 12 entries").
class card_error : public std::runtime_error {
public:
    card_error(std::string file, const std::string& what);
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// The device's limit: offsets, lengths and counts are 16-bit words.
inline constexpr std::uint32_t device_word_limit = 65535;

// Marks an entry inside a word (no word number).
inline constexpr std::uint32_t no_word = 0xFFFFFFFFu;

struct network_entry {
    std::uint16_t triphone = 0;
    std::vector<std::uint16_t> successors;  // 0-based entry indices
    std::uint32_t word = no_word;           // word position for the last phone of a word
};

struct network {
    std::uint16_t model_count = 0;      // model sets x triphones, as the header says
    std::uint16_t model_set_count = 0;
    std::uint16_t triphone_count = 0;
    std::uint16_t word_count = 0;       // as the header says
    std::uint32_t file_words = 0;       // 16-bit words of boot5501.bin after its length word
    std::vector<network_entry> entries;
    std::vector<std::uint16_t> start;   // entries a sentence may begin with
    std::vector<std::uint16_t> final;   // entries after which a sentence may end
};

// One command slot of the table: its words (indices into the word list), or,
// when the command uses an extension, the places of its record.
struct command_slot {
    unsigned number = 0;                 // 1 .. 40
    std::vector<std::uint16_t> words;    // section 4; all 0xFFFF for an extension command
    bool uses_extension = false;
    std::uint16_t extension = 0;         // the first extension number (256 + k)
    std::uint16_t extension_position = 0;
    std::vector<std::uint16_t> places;   // word indices, extension numbers in their places
};

// Spoken words of one extension with the values the device reports.
struct extension_group {
    std::uint16_t extension = 0;
    std::vector<std::pair<std::uint16_t, std::int16_t>> values;  // (word index, value), as stored
};

struct command_table {
    std::array<std::uint16_t, 6> header{};
    std::vector<std::uint16_t> magic_words;                  // word indices
    std::vector<std::vector<std::uint16_t>> variant_groups;  // one per magic word with variants
    std::vector<command_slot> slots;                         // always 40
    std::vector<extension_group> extensions;
    std::array<std::uint16_t, 9> settings{};                 // setting codes, low 16 bits
    std::int16_t fuzzy = 0;
    std::size_t file_words = 0;
};

// A card file's size in bytes; nothing when it is missing.
struct file_size {
    std::string name;
    std::optional<std::uintmax_t> bytes;
};

struct card {
    std::string directory;
    bool little_endian = true;               // byte order of the network files
    std::vector<std::string> words;          // boot5502.bin, in line order
    std::map<std::string, std::uint16_t> lines;  // word -> its last line
    network net;
    std::vector<std::uint16_t> centre_phones;  // boot5503.bin (empty when missing)
    command_table table;
    std::optional<std::string> information;  // the information text of boot5500.bin
    std::vector<file_size> files;            // every card file, present or not

    // Line of the word the device reports for text: the last line holding it.
    std::optional<std::uint16_t> word_index(const std::string& text) const;
    // The text of a word index, or "#N" when the word list has no such line.
    std::string word_text(std::uint32_t index) const;
};

// The bytes of a card's files, by card file name (missing: absent).
using card_bytes = std::map<std::string, std::string>;

// Decodes the files. card_error for a missing required file (boot5501.bin,
// boot5502.bin, boot5521.bin) and for anything that does not fit.
card decode_card(const card_bytes& files);

// Reads the card directory (card_error when it is no directory or a file
// cannot be read) and decodes it.
card read_card(const std::string& directory);

// The card files read_card looks at, in the order it lists them.
const std::vector<std::string>& card_file_names();

}  // namespace inspect
