// The grammar text writer: one pass over the configuration lines producing the
// recognition grammar and the word numbering.
#pragma once

#include "driver/run_settings.h"

void write_grammar(const text_list& config_lines, const text_list& vocabulary_words, text_list& grammar_lines,
                   word_number_map& word_ids, bool trainer_flag, phrase_id_lists& phrase_ids,
                   text_list& entry_words, const magic_table& magic_word_table, text_list& conflict_words,
                   text_list& found_exit_words);
