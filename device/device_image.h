// The device image: word index, the command and settings table
// "boot5521.bin", and the rest of the SD-card file set.
//
// Every file the device boots from is written here or by the network
// compiler. A create, write or close that fails on the card is error 22
// ("File : \"<path> \" can not be written"); a language file that is missing
// in the source directory is error 2.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "grammar/vocabulary.h"

namespace device {

using config::text_list;
using grammar::magic_table;
using grammar::phrase_id_lists;
using grammar::word_number_map;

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

// Writes directory + "/" + file_name, the command and settings table. A
// settings error of the configuration is raised when the settings are due,
// after the sections before them have been written.
void write_command_table(const std::string& directory, const std::string& file_name, command_table_input input);

// Creates the SD-card directory (error 10 when impossible); harmless when it
// exists. directory ends in "/".
void make_sd_card_directory(const std::string& directory);

// The readable text appended to "boot5500.bin".
struct information_text {
    std::int32_t fuzzy_given = 0;
    text_list settings_listing;
    text_list recognition_listing;
};

// source_directory and directory both end in "/".
void write_sd_card_files(const std::string& source_directory, const std::string& directory,
                         const information_text& information);
// Byte-exact copy; error 2 when the source cannot be read, error 22 when the
// target cannot be written.
void copy_file(const std::string& source, const std::string& target);

// Lines of the information text; internal errors 121 and 122 when the
// stream's file is not open.
void write_settings_listing(std::ofstream& stream, const text_list& settings_listing);
void write_recognition_listing(std::ofstream& stream, const text_list& recognition_listing);

// Error 22 for a file on the card that could not be created, written or closed.
diagnostics::failure not_written(const std::string& path);

}  // namespace device
