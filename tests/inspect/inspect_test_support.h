// Helpers of the card-reading tests: the sample kit's words, cards compiled
// in this process from configuration texts, and the expansion of a
// configuration into the phrases a card should accept.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/compile.h"
#include "inspect/phrases.h"
#include "tests/support/test_support.h"

namespace inspect_test {

inline const std::string sample_kit = QV_BINARY_ROOT "/sample-kit/";
inline const std::string kit_sources = QV_SOURCE_ROOT "/examples/kit/";

using phrase = std::vector<std::string>;

inline std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

inline std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Magic word -> its variants in table order, from the kit's source.
inline std::map<std::string, std::vector<std::string>> magic_rows() {
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& line : lines_of(kit_sources + "magic.txt")) {
        auto words = words_of(line);
        rows[words[0]] = std::vector<std::string>(words.begin() + 1, words.end());
    }
    return rows;
}

// The spoken words of the extension ZAHL and their values, from the kit's source.
inline std::map<std::string, int> zahl_values() {
    std::map<std::string, int> values;
    std::istringstream in(read_file(kit_sources + "LNG-44.bin.ext"));
    bool past_rule = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "@END") {
            past_rule = true;
            continue;
        }
        auto words = words_of(line);
        if (past_rule && words.size() == 2) values[words[0]] = std::stoi(words[1]);
    }
    return values;
}

inline const std::vector<std::string> exit_words = {"KELVARO", "MIRENTU", "UNTERHALTUNG"};

// A configuration: magic word and commands by slot.
struct configuration {
    std::string magic_word;
    std::map<unsigned, phrase> commands;

    std::string text() const {
        std::string t = "__MAGIC WORD:\n" + magic_word + "\n";
        for (const auto& [slot, words] : commands) {
            t += "__COMMAND" + std::to_string(slot) + ":\n";
            for (std::size_t i = 0; i < words.size(); ++i) t += (i ? " " : "") + words[i];
            t += "\n";
        }
        return t;
    }
};

// Compiles the configuration with the sample kit into a fresh card directory
// of the running test and reads the card; fails the test when the compiler
// does not succeed.
inline inspect::inspected_card compile(const configuration& config, const std::vector<std::string>& options,
                                       const std::string& name = "card") {
    std::string dir = fresh_directory(name);
    write_file(dir + "/device.cfg", config.text());
    inspect::compile_result result = inspect::compile_card(dir + "/device.cfg", sample_kit, dir + "/SD", options);
    EXPECT_EQ(result.status, 0) << config.text() << result.output;
    return inspect::inspected_card(inspect::read_card(dir + "/SD"));
}

inline std::set<phrase> accepted_set(const inspect::inspected_card& card) {
    auto list = inspect::list_phrases(card.automaton, std::nullopt);
    return {list.begin(), list.end()};
}

}  // namespace inspect_test
