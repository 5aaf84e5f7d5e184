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
// then the command words and the words of the extensions they use; all must
// stay below 256, where the extension numbers begin (error 23).
#include "grammar/grammar_writer.h"

#include <algorithm>

#include <boost/tokenizer.hpp>

#include "grammar/command_expansion.h"
#include "grammar/optimizer.h"
#include "platform/platform.h"

namespace grammar {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;

// Variant positions 0 .. 6 of a magic word's row; fuzzy level 7 takes all.
constexpr std::int32_t highest_variant = 6;
// A magic word's row must hold more variants than this.
constexpr std::size_t min_variant_row = 5;

bool contains(const text_list& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

std::string join_lines(const text_list& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

std::string grammar_result::grammar_text() const { return join_lines(grammar_lines); }

grammar_result write_grammar(const config::configuration& configuration, const text_list& vocabulary_words,
                             const magic_table& magic_word_table, extension_store& extensions,
                             const grammar_options& options, const text_list& conflict_words,
                             const diagnostics::warning_sink& warn) {
    return write_grammar(configuration, vocabulary_words, word_index(vocabulary_words), magic_word_table, extensions,
                         options, conflict_words, warn);
}

grammar_result write_grammar(const config::configuration& configuration, const text_list& vocabulary_words,
                             const word_index& vocabulary_index, const magic_table& magic_word_table,
                             extension_store& extensions, const grammar_options& options,
                             const text_list& conflict_words, const diagnostics::warning_sink& warn) {
    return write_grammar(configuration, indexed_words(vocabulary_words, vocabulary_index), magic_word_table,
                         extensions, options, conflict_words, warn);
}

grammar_result write_grammar(const config::configuration& configuration, const word_lookup& vocabulary,
                             const magic_table& magic_word_table, extension_store& extensions,
                             const grammar_options& options, const text_list& conflict_words,
                             const diagnostics::warning_sink& warn) {
    const bool first_pass = conflict_words.empty();
    grammar_result result;
    result.stabilizer_on = options.stabilizer_on;
    expansion_pass pass{vocabulary, extensions, {}, 0, {}, {}, {}, {}};
    pass.word_ids["_SIL"] = pass.next_word_id++;
    text_list found_exit_words;  // the exit words of the "_EXITS" rule
    auto take_entry_word = [&](const std::string& word) {
        result.entry_words.push_back(word);
        pass.word_ids[word] = pass.next_word_id++;
    };

    // Magic word section: header, then the magic words up to the first command.
    const config::magic_section& magic_section = configuration.magic;
    if (magic_section.error) throw *magic_section.error;
    pass.recognition_listing.push_back("MagicWord:  " + magic_section.first_line);

    // Fuzzy levels above 7 take every variant, like 7; below 0 none, like 0.
    const std::int32_t fuzzy = std::clamp<std::int32_t>(options.fuzzy_level, 0, highest_variant + 1);
    for (const std::string& magic : magic_section.words) {
        auto row_entry = magic_word_table.find(magic);
        if (row_entry == magic_word_table.end())
            throw failure::error(code::invalid_magic_word, ">" + magic + "< isnot a valid magic word in your vocab");
        take_entry_word(magic);
        const text_list& row = row_entry->second;
        if (row.size() <= min_variant_row) throw failure::internal_error(code::magic_word_row);
        result.magic_words.push_back(magic);

        for (std::int32_t p = highest_variant; p > highest_variant - fuzzy; --p) {
            if (static_cast<std::size_t>(p) >= row.size()) continue;  // a row of six variants has no position 6
            const std::string& variant = row[static_cast<std::size_t>(p)];
            if (contains(result.entry_words, variant) || contains(conflict_words, variant)) continue;
            take_entry_word(variant);
        }
        for (const std::string exit_word : exit_words) {
            if (contains(result.entry_words, exit_word) ||
                vocabulary_contains(vocabulary, exit_word) != 0)
                continue;
            take_entry_word(exit_word);
            if (result.stabilizer_on) found_exit_words.push_back(exit_word);
        }
        if (result.stabilizer_on && found_exit_words.empty()) {
            result.stabilizer_on = false;
            if (platform::warn_limited_vocabulary)
                warn({code::vocabulary_limited, " *** Used Glossant is limited *** "});
        }
    }
    const word_number_map entry_ids = pass.word_ids;
    const std::int32_t entry_count = pass.next_word_id;

    std::string alternatives;
    for (const std::string& word : result.entry_words) {
        if (vocabulary_contains(vocabulary, word, warn) != 0) continue;
        if (!alternatives.empty()) alternatives += " | ";
        alternatives += word;
    }
    text_list& grammar_lines = result.grammar_lines;
    grammar_lines.push_back("start( _Entry ).");
    grammar_lines.push_back("_Entry   ---> (" + alternatives + " ) | _KO .");
    if (result.stabilizer_on) {
        std::string exits;
        for (const std::string& word : found_exit_words) exits += (exits.empty() ? "" : " | ") + word;
        grammar_lines.push_back(std::string(exit_rule_name) + " ---> ( " + exits + " ) .");
    }
    grammar_lines.push_back("_KO   ---> (");
    const text_list header_lines = grammar_lines;

    std::vector<text_list> sequences;
    text_list conflicts = first_pass ? text_list{} : conflict_words;
    for (const config::command_section& command : configuration.commands) {
        text_list phrase_words;
        std::string block = expand_command(pass, command, phrase_words);
        if (block.empty()) continue;
        grammar_lines.push_back(block);
        if (first_pass && phrase_words.size() == 1) conflicts.push_back(phrase_words[0]);
        sequences.push_back(phrase_words);
    }

    // The device tells a word from an extension by its number alone: the word
    // numbers must stay below the first extension number, or a command would
    // be written as a different one (or not at all). Checked before the
    // optimizer renumbers and before anything is written.
    if (pass.next_word_id > first_extension_id)
        throw failure::error(code::too_many_words,
                             "Too many words for the device: the grammar numbers " +
                                 std::to_string(pass.next_word_id) +
                                 " words (magic words with variants, command words, extension values), only " +
                                 std::to_string(first_extension_id) +
                                 " fit below the extension numbers; use fewer or smaller extensions or fewer "
                                 "different command words");

    // Conflicts that stay: one-word commands equal to a word of the entry rule.
    for (const std::string& word : result.entry_words)
        if (contains(conflicts, word)) result.conflict_words.push_back(word);

    if (!options.optimizer_off)
        grammar_lines = optimize_commands(header_lines, sequences, pass.phrase_ids, pass.word_ids, entry_ids,
                                          entry_count, {options.statedetection_on, result.stabilizer_on},
                                          extensions);

    std::string& last = grammar_lines.back();
    if (!last.empty()) last.pop_back();
    last += ").";
    grammar_lines.insert(grammar_lines.end(), pass.extension_rules.begin(), pass.extension_rules.end());

    result.word_ids = std::move(pass.word_ids);
    result.phrase_ids = std::move(pass.phrase_ids);
    result.recognition_listing = std::move(pass.recognition_listing);
    return result;
}

grammar_result generate_grammar(const config::configuration& configuration, const text_list& vocabulary_words,
                                const magic_table& magic_word_table, extension_store& extensions,
                                const grammar_options& options, const diagnostics::warning_sink& warn) {
    const word_index vocabulary_index(vocabulary_words);
    return generate_grammar(configuration, indexed_words(vocabulary_words, vocabulary_index), magic_word_table,
                            extensions, options, warn);
}

grammar_result generate_grammar(const config::configuration& configuration, const word_lookup& vocabulary,
                                const magic_table& magic_word_table, extension_store& extensions,
                                const grammar_options& options, const diagnostics::warning_sink& warn) {
    grammar_result first =
        write_grammar(configuration, vocabulary, magic_word_table, extensions, options, {}, warn);
    if (first.conflict_words.empty()) return first;
    // The stabiliser decision of the first pass holds for the second.
    grammar_options again = options;
    again.stabilizer_on = first.stabilizer_on;
    grammar_result second =
        write_grammar(configuration, vocabulary, magic_word_table, extensions, again, first.conflict_words, warn);
    if (!second.conflict_words.empty())
        throw failure::error(code::magic_word_as_command, "Magic word cannot be used for a command.");
    return second;
}

text_list looked_up_words(const config::configuration& configuration, const magic_table& magic_word_table) {
    text_list words(exit_words.begin(), exit_words.end());
    for (const std::string& magic : configuration.magic.words) {
        words.push_back(magic);
        auto row = magic_word_table.find(magic);
        if (row != magic_word_table.end()) words.insert(words.end(), row->second.begin(), row->second.end());
    }
    for (const config::command_section& command : configuration.commands)
        for (const std::string& phrase : command.phrases)
            for (const std::string& word :
                 boost::tokenizer<boost::char_separator<char>>(phrase, boost::char_separator<char>(" ")))
                words.push_back(word);
    return words;
}

}  // namespace grammar
