// Expansion of one command section of the configuration into its line of the
// grammar text, the numbers of its words and the rules of the extensions it
// uses.
#pragma once

#include <cstdint>
#include <string>

#include "driver/run_settings.h"

// Numbered words per phrase: the command table holds five word slots.
inline constexpr std::size_t max_phrase_words = 5;

// Expands command `command_number` (section key: section_name + number + ":").
// Appends one list to phrase_ids, the phrase's words to phrase_words, the
// rules of newly used extensions to extension_rules and one line to
// recognition_listing. Returns "      PHRASE |" or "" when the command has no
// phrase.
std::string expand_command(const text_list& config_lines, const text_list& vocabulary_words,
                           word_number_map& word_ids, std::int32_t& next_word_id, unsigned command_number,
                           const std::string& section_name, phrase_id_lists& phrase_ids, text_list& phrase_words,
                           text_list& extension_rules);

// Reads and numbers an extension the first time a pass uses it and appends its
// rule; returns its number (256 + position in the extension list).
std::int32_t expand_extension(const std::string& word, const text_list& vocabulary_words,
                              word_number_map& word_ids, std::int32_t& next_word_id, text_list& extension_rules);

// True for the grammar operators an extension body may contain.
bool has_grammar_operator(const std::string& token);
