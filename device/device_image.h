// The device image: word index read back from the word list, the command and
// settings table "boot5521.bin", and the rest of the SD-card file set.
//
// Every file the device boots from is written here or by the network
// compiler. A create, write or close that fails on the card ends the run with
// error 22 ("File : \"<path> \" can not be written"); a language file that is
// missing in the source directory ends it with error 2.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_settings.h"

// Size of an open file in bytes; the read position is back at the start and
// the end and error indicators are cleared. -1 when the file cannot be sought.
long file_size(std::FILE* file);

// Reads "boot5502.bin" of directory (without final "/"): word -> 0-based line
// number, the last occurrence of a word wins. Internal error 118 when the file
// cannot be opened or read.
void read_word_index(const std::string& directory, word_number_map& word_index);

// Number the device knows a phrase number by: extension numbers (above 255)
// stand for themselves, word numbers are looked up through word_ids and the
// word index (internal error 119 when either lookup fails).
std::int32_t device_number(std::int32_t phrase_number, const word_number_map& word_ids,
                           const word_number_map& word_index);

// (word index, value) pairs of extension number e, ascending by word index;
// internal errors 114, 115, 116 when the extension store or the word index
// cannot supply them.
std::vector<std::pair<std::int32_t, std::int32_t>> extension_pairs(std::int32_t e,
                                                                   const word_number_map& word_index);

// Writes directory + "/" + file_name, the command and settings table.
void write_command_table(const std::string& directory, const std::string& file_name, const text_list& entry_words,
                         const magic_table& magic_word_table, const word_number_map& word_ids,
                         word_number_map& word_index, const phrase_id_lists& phrase_ids, bool trainer_flag,
                         const text_list& config_lines, const text_list& found_exit_words,
                         const text_list& magic_words);

// Creates the SD-card directory (error 10 when impossible); harmless when it
// exists. directory ends in "/".
void make_sd_card_directory(const std::string& directory);
// source_directory and directory both end in "/".
void write_sd_card_files(const std::string& source_directory, const std::string& directory);
// Byte-exact copy; error 2 when the source cannot be read, error 22 when the
// target cannot be written.
void copy_file(const std::string& source, const std::string& target);

// Lines of the information text appended to "boot5500.bin"; internal errors
// 121 and 122 when the stream's file is not open.
void write_settings_listing(std::ofstream& stream);
void write_recognition_listing(std::ofstream& stream);

// Error 22 for a file on the card that could not be created, written or closed.
[[noreturn]] void report_not_written(const std::string& path);
