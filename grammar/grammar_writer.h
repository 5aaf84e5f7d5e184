// The grammar text writer: one pass over the configuration producing the
// recognition grammar and the word numbering; and the two passes a run makes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "diagnostics/diagnostics.h"
#include "grammar/vocabulary.h"

namespace grammar {

// The words that may end a command for the end-state stabiliser, in the
// order they are looked up, and the rule that lists them.
inline constexpr std::array<const char*, 3> exit_words = {"KELVARO", "MIRENTU", "UNTERHALTUNG"};
inline constexpr const char* exit_rule_name = "_EXITS";

struct grammar_options {
    std::int32_t fuzzy_level = 3;   // magic-word variants taken: 0 none .. 7 all
    bool optimizer_off = false;
    bool statedetection_on = true;
    bool stabilizer_on = true;      // end-state stabiliser (exit words after a command)
};

struct grammar_result {
    text_list grammar_lines;
    word_number_map word_ids;         // "_SIL" = 0, entry words, then command words
    phrase_id_lists phrase_ids;       // 40 lists of word numbers, one per command
    text_list entry_words;            // magic words, their variants, exit words
    text_list conflict_words;         // one-word commands equal to an entry word
    text_list magic_words;            // the configured magic words
    text_list recognition_listing;    // for the information text on the card
    bool stabilizer_on = true;        // the stabiliser decision of this pass

    // The grammar lines joined by single line feeds, without a final one.
    std::string grammar_text() const;
};

// One pass. conflict_words is empty on the first pass; on the second it holds
// the first pass's conflicts, whose magic-word variants are then left out.
// Warnings (5, 20) go to warn as they arise.
grammar_result write_grammar(const config::configuration& configuration, const text_list& vocabulary_words,
                             const magic_table& magic_word_table, extension_store& extensions,
                             const grammar_options& options, const text_list& conflict_words,
                             const diagnostics::warning_sink& warn);
// The same with an index of vocabulary_words built already.
grammar_result write_grammar(const config::configuration& configuration, const text_list& vocabulary_words,
                             const word_index& vocabulary_index, const magic_table& magic_word_table,
                             extension_store& extensions, const grammar_options& options,
                             const text_list& conflict_words, const diagnostics::warning_sink& warn);
grammar_result write_grammar(const config::configuration& configuration, const word_lookup& vocabulary,
                             const magic_table& magic_word_table, extension_store& extensions,
                             const grammar_options& options, const text_list& conflict_words,
                             const diagnostics::warning_sink& warn);

// The grammar of a run: a first pass and, when a one-word command equals a
// magic-word variant, a second pass without that variant; error 18 when a
// conflict remains.
grammar_result generate_grammar(const config::configuration& configuration, const text_list& vocabulary_words,
                                const magic_table& magic_word_table, extension_store& extensions,
                                const grammar_options& options, const diagnostics::warning_sink& warn);
grammar_result generate_grammar(const config::configuration& configuration, const word_lookup& vocabulary,
                                const magic_table& magic_word_table, extension_store& extensions,
                                const grammar_options& options, const diagnostics::warning_sink& warn);

// The words the grammar of this configuration looks up in the vocabulary
// before it reads any extension: the exit words, the magic words with every
// variant of their rows, the words of every phrase (in no order, repeats
// possible). Extension tokens and names come later (word_lookup::expect).
text_list looked_up_words(const config::configuration& configuration, const magic_table& magic_word_table);

// The texts joined by single line feeds, without a final one.
std::string join_lines(const text_list& lines);

}  // namespace grammar
