// The pre-learned vocabulary: word list, magic-word table, extension list and
// extension files of the language directory.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "driver/run_settings.h"

// Extension store, filled as commands use extensions.
extern text_list extension_list;
extern std::map<std::string, std::string> extension_files;
extern std::map<std::string, text_list> extension_tokens;
extern std::map<std::string, std::map<std::string, std::int32_t>> extension_values;
extern text_list expanded_extensions;

// 0 when the word is in the list, -1 otherwise (warning 5 when warn is set).
std::int32_t vocabulary_contains(const text_list& vocabulary_words, const std::string& word, bool warn);
magic_table read_magic_word_table(const std::string& path);
void load_extension_list(const std::string& source_directory);
bool is_extension(const std::string& word);
std::int32_t extension_id(const std::string& word);
void read_extension_file(const std::string& path, const std::string& marker, text_list& tokens,
                         std::map<std::string, std::int32_t>& values);
void write_extension_listing(std::ostream& stream);
