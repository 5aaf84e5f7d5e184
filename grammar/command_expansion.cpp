// Command sections: a header line holding "__COMMANDn:" followed by one phrase
// line. Every vocabulary word of the phrase gets a word number (shared with
// the entry words of the pass), an extension word gets 256 + its position in
// the extension list and brings in the rule of its sub-grammar.
#include "grammar/command_expansion.h"

#include <algorithm>

#include <boost/tokenizer.hpp>

#include "driver/diagnostics.h"
#include "grammar/vocabulary.h"

namespace {

std::size_t find_line_containing(const text_list& lines, const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
}

}  // namespace

bool has_grammar_operator(const std::string& token) { return token.find_first_of("|()[]") != std::string::npos; }

std::int32_t expand_extension(const std::string& word, const text_list& vocabulary_words,
                              word_number_map& word_ids, std::int32_t& next_word_id, text_list& extension_rules) {
    if (std::find(expanded_extensions.begin(), expanded_extensions.end(), word) != expanded_extensions.end())
        return extension_id(word);
    auto file = extension_files.find(word);
    if (file == extension_files.end()) report_internal_error(code::extension_file_name);

    text_list tokens;
    std::map<std::string, std::int32_t> values;
    read_extension_file(source_dir + file->second, "@END", tokens, values);

    extension_rules.push_back(word + " ---> (" + "    ");
    std::string body;
    for (const std::string& token : tokens) {
        body += " " + token;
        if (word_ids.count(token)) continue;
        if (has_grammar_operator(token)) {
            if (token.size() != 1) report_internal_error(code::extension_token);
            continue;
        }
        if (vocabulary_contains(vocabulary_words, token, false) != 0)
            report_error(code::numbers_not_in_vocabulary, "Numbers are not fully in vocabulary");
        word_ids[token] = next_word_id++;
    }
    extension_rules.push_back(body);
    extension_rules.push_back("\n).");

    expanded_extensions.push_back(word);
    extension_tokens[word] = tokens;
    extension_values[word] = values;
    return extension_id(word);
}

std::string expand_command(const text_list& config_lines, const text_list& vocabulary_words,
                           word_number_map& word_ids, std::int32_t& next_word_id, unsigned command_number,
                           const std::string& section_name, phrase_id_lists& phrase_ids, text_list& phrase_words,
                           text_list& extension_rules) {
    const std::string key = section_name + std::to_string(command_number) + ":";
    const std::size_t header = find_line_containing(config_lines, key, 0);
    if (header == config_lines.size()) {
        phrase_ids.emplace_back();
        return "";
    }

    // The block ends before the next line with a colon. Without one it runs to
    // the end of the file, where the last line of a longer block is left out.
    std::size_t first = header + 1;
    std::size_t end = find_line_containing(config_lines, ":", first);
    if (end == config_lines.size() && end - first >= 2) --end;
    if (first >= end) {
        phrase_ids.emplace_back();
        return "";
    }

    std::string block;
    for (std::size_t line_index = first; line_index < end; ++line_index) {
        const std::string& phrase = config_lines[line_index];
        phrase_ids.emplace_back();
        std::vector<std::int32_t>& numbers = phrase_ids.back();
        boost::tokenizer<boost::char_separator<char>> words(phrase, boost::char_separator<char>(" "));
        for (const std::string& word : words) {
            if (numbers.size() >= max_phrase_words)
                report_error(code::word_sequence_too_long,
                             "Too long word-sequence (Max " + std::to_string(max_phrase_words) + " words):  " + phrase);
            if (vocabulary_contains(vocabulary_words, word, false) != 0) {
                // Neither vocabulary word nor extension: no number here; the
                // network compiler decides about the word.
                if (is_extension(word))
                    numbers.push_back(expand_extension(word, vocabulary_words, word_ids, next_word_id, extension_rules));
                phrase_words.push_back(word);
                continue;
            }
            auto known = word_ids.find(word);
            if (known != word_ids.end()) {
                numbers.push_back(known->second);
            } else {
                word_ids[word] = next_word_id;
                numbers.push_back(next_word_id++);
            }
            phrase_words.push_back(word);
        }
        block += "      " + phrase + (line_index + 1 == end ? " |" : " |\n");
    }
    if (!block.empty() && block.back() == '\n') block.pop_back();
    if (end - first > 1) report_error(code::too_many_slots, "Too many slots for " + key);

    std::string shown = block.substr(0, block.size() - 1);
    recognition_listing.push_back("Command" + std::to_string(recognition_listing.size()) + ":" + shown);
    return block;
}
