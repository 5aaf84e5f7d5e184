// The device image: word index read back from the word list, the command and
// settings table "boot5521.bin", and the rest of the SD-card file set.
#pragma once

#include <cstdio>
#include <string>

#include "driver/run_settings.h"

// directory without final "/".
void read_word_index(const std::string& directory, word_number_map& word_index);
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
void copy_file(const std::string& source, const std::string& target);
