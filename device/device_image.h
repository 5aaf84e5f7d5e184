// The device image: word index, the command and settings table
// "boot5521.bin", and the rest of the SD-card file set.
//
// Every file the device boots from is written here or by the network
// compiler. A create, write or close that fails on the card is error 22
// ("File : \"<path> \" can not be written", the system's reason on standard
// error); a language file that is missing in the source directory is error 2.
//
// A run writes its files into a staging directory inside the card and moves
// them into place only when all are complete (card_transaction.h); the
// writers therefore get two names for each file: where its bytes go and the
// path a message shows, which is always the card's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "grammar/vocabulary.h"

namespace device {

using config::text_list;
using grammar::magic_table;
using grammar::phrase_id_lists;
using grammar::word_number_map;

// The stages of writing a card, in the order of a run.
enum class card_stage { network, command_table, copy, information_text, move };

// Called before each stage with the card file it concerns ("" for the
// network, whose files the network compiler names) and the directory the
// files are written into. A test makes a stage fail through it, by throwing
// or by spoiling that directory.
using card_stage_hook =
    std::function<void(card_stage stage, const std::string& file_name, const std::string& write_directory)>;

// Where the writers put the files of a card, and the path a message names
// for each of them.
struct card_paths {
    std::string write_directory;  // ends in "/"
    std::string shown_directory;  // ends in "/"
    card_stage_hook before_stage;

    std::string written(const std::string& name) const { return write_directory + name; }
    std::string shown(const std::string& name) const { return shown_directory + name; }
    void before(card_stage stage, const std::string& name) const {
        if (before_stage) before_stage(stage, name, write_directory);
    }
    // Files written straight into directory (ending in "/"), named as they are.
    static card_paths direct(const std::string& directory) { return {directory, directory, {}}; }
};

// Size of an open file in bytes; the read position is back at the start and
// the end and error indicators are cleared. -1 when the file cannot be sought.
long file_size(std::FILE* file);

// word -> 0-based line number in the network compiler's word list, the last
// occurrence of a word winning: the numbers the device's recogniser reports.
word_number_map make_word_index(const std::vector<std::string>& word_list);
// The same from "boot5502.bin" of directory (without final "/"), for cards
// written earlier. Internal error 118 when the file cannot be opened or read.
word_number_map read_word_index(const std::string& directory);

// Number the device knows a phrase number by: extension numbers (above 255)
// stand for themselves, word numbers are looked up through word_ids and the
// word index (internal error 119 when either lookup fails).
std::int32_t device_number(std::int32_t phrase_number, const word_number_map& word_ids,
                           const word_number_map& word_index);

// (word index, value) pairs of extension number e, ascending by word index;
// internal errors 114, 115, 116 when the extension store or the word index
// cannot supply them.
std::vector<std::pair<std::int32_t, std::int32_t>> extension_pairs(std::int32_t e,
                                                                   const grammar::extension_store& extensions,
                                                                   const word_number_map& word_index);

// What the command and settings table is made of.
struct command_table_input {
    const text_list& entry_words;
    const magic_table& magic_word_table;
    const word_number_map& word_ids;
    word_number_map word_index;          // magic words it lacks are added as 0
    const phrase_id_lists& phrase_ids;
    const text_list& magic_words;
    const grammar::extension_store& extensions;
    const config::configuration& configuration;  // settings, checked when they are written
    std::int32_t fuzzy_level;
};

// Writes the command and settings table "boot5521.bin" of the card. A
// settings error of the configuration is raised when the settings are due,
// after the sections before them have been written.
void write_command_table(const card_paths& card, command_table_input input);

// Creates the SD-card directory (error 10 when impossible); harmless when it
// exists. directory ends in "/".
void make_sd_card_directory(const std::string& directory);

// The readable text appended to "boot5500.bin".
struct information_text {
    std::int32_t fuzzy_given = 0;
    text_list settings_listing;
    text_list recognition_listing;
};

// The copies of language files and the information text, into the card's
// write directory, which exists. source_directory ends in "/".
void write_sd_card_files(const std::string& source_directory, const card_paths& card,
                         const information_text& information);
// Byte-exact copy; error 2 when the source cannot be read, error 22 naming
// shown_target (target in the first form) when the target cannot be written.
void copy_file(const std::string& source, const std::string& target);
void copy_file(const std::string& source, const std::string& target, const std::string& shown_target);

// Lines of the information text; internal errors 121 and 122 when the
// stream's file is not open.
void write_settings_listing(std::ofstream& stream, const text_list& settings_listing);
void write_recognition_listing(std::ofstream& stream, const text_list& recognition_listing);

// Error 22 for a file on the card that could not be created, written or
// closed, with "<path>: <reason>" as the line for standard error.
diagnostics::failure not_written(const std::string& path, const std::error_code& reason);
// The reason the last failed call of the C library gave (errno), or a
// general input/output error when it gave none.
std::error_code last_system_error();

}  // namespace device
