// The catalogue of a language directory for `quorvel words`.
#include "check/words.h"

#include <algorithm>
#include <unordered_set>

#include "check/spelling.h"
#include "diagnostics/diagnostics.h"
#include "formats/scramble.h"
#include "grammar/vocabulary.h"

namespace check {

// Filters command words, magic words and extensions in turn. A failure from read_vocabulary
// reaches the caller, while one from extension_list or from a single extension file still yields a
// catalogue.
word_catalogue list_words(const std::string& language_dir, const std::string& pattern) {
    const std::string source_dir =
        language_dir.empty() || language_dir.back() != '/' ? language_dir + "/" : language_dir;
    const grammar::vocabulary vocabulary = grammar::read_vocabulary(source_dir);
    const std::unordered_set<std::string> known(vocabulary.words.begin(), vocabulary.words.end());

    word_catalogue catalogue;
    catalogue.pattern = pattern;
    std::unordered_set<std::string> listed;
    // The pattern test comes first, and insert reports false for a repeat, so each word keeps its
    // first place in the vocabulary.
    for (const std::string& word : vocabulary.words)
        if (matches_pattern(pattern, word) && listed.insert(word).second) catalogue.command_words.push_back(word);

    for (const auto& [word, variants] : vocabulary.magic_word_table) {
        const bool match = matches_pattern(pattern, word) ||
                           std::any_of(variants.begin(), variants.end(),
                                       [&](const std::string& variant) { return matches_pattern(pattern, variant); });
        // One matching variant keeps the entry with all its variants.
        if (match) catalogue.magic_words.push_back({word, variants, known.count(word) != 0});
    }

    // A language directory without an extension list has no extensions to
    // show; a command using one would be refused (error 21).
    grammar::extension_store extensions(source_dir);
    grammar::text_list names;
    try {
        names = extensions.extension_list();
    } catch (const diagnostics::failure&) {
        return catalogue;
    }
    for (const std::string& name : names) {
        extension_entry entry;
        entry.word = name;
        // Worked out before the file is touched, so an extension matched by name is listed with
        // its problem even if reading fails.
        const bool name_matches = matches_pattern(pattern, name);
        try {
            const std::string path = extensions.file_path(name);
            // Cuts off the directory, which relies on file_path returning a path that begins with
            // source_dir.
            entry.file = path.substr(source_dir.size());
            const grammar::extension_file contents = grammar::read_extension_file(path, formats::scramble::end_marker);
            for (const auto& [spoken, value] : contents.values)
                if (name_matches || matches_pattern(pattern, spoken)) entry.values.emplace_back(spoken, value);
            // Stable, so words with the same value keep the order they were read in.
            std::stable_sort(entry.values.begin(), entry.values.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        } catch (const diagnostics::failure& broken) {
            entry.problem = broken.message().empty() ? "internal error " + std::to_string(broken.status())
                                                     : broken.message();
        }
        // With an unreadable file there are no values to match, so an extension whose name does
        // not match is left out, problem included.
        if (name_matches || !entry.values.empty()) catalogue.extensions.push_back(std::move(entry));
    }
    return catalogue;
}

}  // namespace check
