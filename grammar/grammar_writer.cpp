// The recognition grammar of a run:
//
//   start( _Entry ).
//   _Entry   ---> (MAGIC | VARIANT ... | EXITWORD ) | _KO .
//   _EXITS ---> ( EXITWORD ... ) .            (end-state stabiliser only)
//   _KO   ---> (
//         COMMAND ... |                        (one line per command or tree)
//         LAST COMMAND ).
//   EXTENSION ---> (    ... ).                 (one rule per extension used)
//
// Word numbers: "_SIL" is 0, then the entry words in the order they are taken,
// then the command words.
#include "grammar/grammar_writer.h"

#include <algorithm>

#include "driver/diagnostics.h"
#include "grammar/command_expansion.h"
#include "grammar/optimizer.h"
#include "grammar/vocabulary.h"
#include "platform/platform.h"

namespace {

// Commands 1 .. 40: the slots of the device's command table.
constexpr unsigned command_count = 40;
// Variant positions 0 .. 6 of a magic word's row; fuzzy level 7 takes all.
constexpr std::int32_t highest_variant = 6;
constexpr std::size_t max_magic_words = 2;

bool contains(const text_list& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

void write_grammar(const text_list& config_lines, const text_list& vocabulary_words, text_list& grammar_lines,
                   word_number_map& word_ids, bool /*trainer_flag*/, phrase_id_lists& phrase_ids,
                   text_list& entry_words, const magic_table& magic_word_table, text_list& conflict_words,
                   text_list& found_exit_words) {
    const bool first_pass = conflict_words.empty();
    std::int32_t next_word_id = 0;
    word_ids["_SIL"] = next_word_id++;
    auto take_entry_word = [&](const std::string& word) {
        entry_words.push_back(word);
        word_ids[word] = next_word_id++;
    };

    // Magic word section: header, then the magic words up to the first command.
    auto header = std::find_if(config_lines.begin(), config_lines.end(), [](const std::string& line) {
        return line.find("__MAGIC WORD:") != std::string::npos;
    });
    if (header == config_lines.end()) report_error(code::magic_word, "Wrong grammar for Magic Word");
    if (header + 1 == config_lines.end()) report_error(code::magic_word, "Magic Word is missing");
    recognition_listing.push_back("MagicWord:  " + *(header + 1));
    auto magic_end = std::find_if(header + 1, config_lines.end(), [](const std::string& line) {
        return line.find("__COMMAND") != std::string::npos;
    });
    if (static_cast<std::size_t>(magic_end - (header + 1)) > max_magic_words)
        report_error(code::magic_word, "Too many Magic Words");

    // Fuzzy levels above 7 take every variant, like 7; below 0 none, like 0.
    const std::int32_t fuzzy = std::clamp<std::int32_t>(fuzzy_level, 0, highest_variant + 1);
    for (auto line = header + 1; line != magic_end; ++line) {
        const std::string& magic = *line;
        auto row_entry = magic_word_table.find(magic);
        if (row_entry == magic_word_table.end())
            report_error(code::invalid_magic_word, ">" + magic + "< isnot a valid magic word in your vocab");
        take_entry_word(magic);
        const text_list& row = row_entry->second;
        if (row.size() <= 5) report_internal_error(code::magic_word_row);
        magic_words.push_back(magic);

        for (std::int32_t p = highest_variant; p > highest_variant - fuzzy; --p) {
            if (static_cast<std::size_t>(p) >= row.size()) continue;  // a row of six variants has no position 6
            const std::string& variant = row[static_cast<std::size_t>(p)];
            if (contains(entry_words, variant) || contains(conflict_words, variant)) continue;
            take_entry_word(variant);
        }
        for (const std::string& exit_word : exit_words) {
            if (contains(entry_words, exit_word) || vocabulary_contains(vocabulary_words, exit_word, false) != 0)
                continue;
            take_entry_word(exit_word);
            if (stabilizer_on) found_exit_words.push_back(exit_word);
        }
        if (stabilizer_on && found_exit_words.empty()) {
            stabilizer_on = false;
            if (platform::warn_limited_vocabulary)
                report_warning(code::vocabulary_limited, " *** Used Glossant is limited *** ");
        }
    }
    const word_number_map entry_ids = word_ids;
    const std::int32_t entry_count = next_word_id;

    std::string alternatives;
    for (const std::string& word : entry_words) {
        if (vocabulary_contains(vocabulary_words, word, true) != 0) continue;
        if (!alternatives.empty()) alternatives += " | ";
        alternatives += word;
    }
    grammar_lines.push_back("start( _Entry ).");
    grammar_lines.push_back("_Entry   ---> (" + alternatives + " ) | _KO .");
    if (stabilizer_on) {
        std::string exits;
        for (const std::string& word : found_exit_words) exits += (exits.empty() ? "" : " | ") + word;
        grammar_lines.push_back(exit_rule_name + " ---> ( " + exits + " ) .");
    }
    grammar_lines.push_back("_KO   ---> (");
    const text_list header_lines = grammar_lines;

    text_list extension_rules;
    std::vector<text_list> sequences;
    for (unsigned n = 1; n <= command_count; ++n) {
        text_list phrase_words;
        std::string block = expand_command(config_lines, vocabulary_words, word_ids, next_word_id, n, "__COMMAND",
                                           phrase_ids, phrase_words, extension_rules);
        if (block.empty()) continue;
        grammar_lines.push_back(block);
        if (first_pass && phrase_words.size() == 1) conflict_words.push_back(phrase_words[0]);
        sequences.push_back(phrase_words);
    }

    // Conflicts that stay: one-word commands equal to a word of the entry rule.
    text_list remaining;
    for (const std::string& word : entry_words)
        if (contains(conflict_words, word)) remaining.push_back(word);
    conflict_words = remaining;

    expanded_extensions.clear();

    if (!optimizer_off)
        grammar_lines = optimize_commands(header_lines, sequences, phrase_ids, word_ids, entry_ids, entry_count);

    std::string& last = grammar_lines.back();
    if (!last.empty()) last.pop_back();
    last += ").";
    grammar_lines.insert(grammar_lines.end(), extension_rules.begin(), extension_rules.end());
}
