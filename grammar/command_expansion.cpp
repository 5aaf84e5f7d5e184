// Command sections: a header line holding "__COMMANDn:" followed by one phrase
// line. Every vocabulary word of the phrase gets a word number (shared with
// the entry words of the pass), an extension word gets 256 + its position in
// the extension list and brings in the rule of its sub-grammar.
#include "grammar/command_expansion.h"

#include <algorithm>

#include <boost/tokenizer.hpp>

#include "formats/scramble.h"

namespace grammar {

namespace {
using diagnostics::failure;
namespace code = diagnostics::code;
}  // namespace

bool has_grammar_operator(const std::string& token) { return token.find_first_of("|()[]") != std::string::npos; }

std::int32_t expand_extension(expansion_pass& pass, const std::string& word) {
    extension_store& extensions = pass.extensions;
    if (std::find(pass.expanded_extensions.begin(), pass.expanded_extensions.end(), word) !=
        pass.expanded_extensions.end())
        return extensions.extension_id(word);
    extension_file contents = read_extension_file(extensions.file_path(word), formats::scramble::end_marker);

    pass.extension_rules.push_back(word + " ---> (" + "    ");
    std::string body;
    pass.vocabulary.expect(contents.tokens);
    for (const std::string& token : contents.tokens) {
        body += " " + token;
        if (pass.word_ids.count(token)) continue;
        if (has_grammar_operator(token)) {
            if (token.size() != 1) throw failure::internal_error(code::extension_token);
            continue;
        }
        if (vocabulary_contains(pass.vocabulary, token) != 0)
            throw failure::error(code::numbers_not_in_vocabulary, "Numbers are not fully in vocabulary");
        pass.word_ids[token] = pass.next_word_id++;
    }
    pass.extension_rules.push_back(body);
    pass.extension_rules.push_back("\n).");

    pass.expanded_extensions.push_back(word);
    extensions.store(word, std::move(contents));
    return extensions.extension_id(word);
}

namespace {

[[noreturn]] void too_long(const std::string& phrase) {
    throw failure::error(code::word_sequence_too_long,
                         "Too long word-sequence (Max " + std::to_string(max_phrase_words) + " words):  " + phrase);
}

// A word outside the vocabulary: the extension's number when the list has it
// (its rule is brought in on first use), -1 otherwise.
std::int32_t outside_word(expansion_pass& pass, const std::string& word) {
    const bool listed = pass.extensions.is_extension(word);
    pass.extensions.check_outside(pass.vocabulary);
    return listed ? expand_extension(pass, word) : -1;
}

// A block of several phrase lines is error 9, unless one of its lines ends
// the run first with the error its expansion would raise (8, 17, 21, an
// extension file's). The lines are checked in order, word by word, exactly as
// the expansion would meet them, but nothing is built: a block of a million
// lines costs one look-up per word.
[[noreturn]] void refuse_block(expansion_pass& pass, const config::command_section& command) {
    for (const std::string& phrase : command.phrases) {
        std::size_t numbered = 0;
        boost::tokenizer<boost::char_separator<char>> words(phrase, boost::char_separator<char>(" "));
        for (const std::string& word : words) {
            if (numbered >= max_phrase_words) too_long(phrase);
            if (pass.vocabulary.contains(word) || outside_word(pass, word) >= 0) ++numbered;
        }
    }
    throw failure::error(code::too_many_slots, "Too many slots for " + command.key);
}

}  // namespace

std::string expand_command(expansion_pass& pass, const config::command_section& command, text_list& phrase_words) {
    if (command.phrases.empty()) {
        pass.phrase_ids.emplace_back();
        return "";
    }
    if (command.phrases.size() > 1) refuse_block(pass, command);

    const std::string& phrase = command.phrases.front();
    pass.phrase_ids.emplace_back();
    boost::tokenizer<boost::char_separator<char>> words(phrase, boost::char_separator<char>(" "));
    for (const std::string& word : words) {
        if (pass.phrase_ids.back().size() >= max_phrase_words) too_long(phrase);
        if (vocabulary_contains(pass.vocabulary, word) != 0) {
            // Neither vocabulary word nor extension: no number here; the
            // network compiler decides about the word.
            const std::int32_t id = outside_word(pass, word);
            if (id >= 0) pass.phrase_ids.back().push_back(id);
            phrase_words.push_back(word);
            continue;
        }
        auto known = pass.word_ids.find(word);
        if (known != pass.word_ids.end()) {
            pass.phrase_ids.back().push_back(known->second);
        } else {
            pass.word_ids[word] = pass.next_word_id;
            pass.phrase_ids.back().push_back(pass.next_word_id++);
        }
        phrase_words.push_back(word);
    }
    const std::string block = "      " + phrase + " |";
    std::string shown = block.substr(0, block.size() - 1);
    pass.recognition_listing.push_back("Command" + std::to_string(pass.recognition_listing.size()) + ":" + shown);
    return block;
}

}  // namespace grammar
