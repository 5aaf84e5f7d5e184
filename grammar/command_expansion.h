// Expansion of one command section of the configuration into its line of the
// grammar text, the numbers of its words and the rules of the extensions it
// uses.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "grammar/vocabulary.h"

namespace grammar {

// Numbered words per phrase: the command table holds five word slots.
inline constexpr std::size_t max_phrase_words = 5;

// What one pass of the grammar writer builds up while it expands the
// commands in order.
struct expansion_pass {
    const word_lookup& vocabulary;
    extension_store& extensions;
    word_number_map word_ids;
    std::int32_t next_word_id = 0;
    phrase_id_lists phrase_ids;       // one list per command 1 .. 40
    text_list extension_rules;        // rules of the extensions used, in order of first use
    text_list expanded_extensions;    // extensions whose rule this pass has written
    text_list recognition_listing;    // "MagicWord:" line, then one "Command" line per command
};

// Expands one command: appends one list to pass.phrase_ids, the phrase's
// words to phrase_words, the rules of newly used extensions to
// pass.extension_rules and one line to pass.recognition_listing. Returns
// "      PHRASE |" or "" when the command has no phrase. Errors 8, 9, 17 and
// the extension files' errors end the pass.
std::string expand_command(expansion_pass& pass, const config::command_section& command, text_list& phrase_words);

// Reads and numbers an extension the first time a pass uses it and appends its
// rule; returns its number (256 + position in the extension list).
std::int32_t expand_extension(expansion_pass& pass, const std::string& word);

// True for the grammar operators an extension body may contain.
bool has_grammar_operator(const std::string& token);

}  // namespace grammar
