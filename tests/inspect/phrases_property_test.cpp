// Properties of the phrase tester and enumerator on cards compiled from
// seeded random configurations of the sample kit's words:
//   - every configured phrase is accepted by its card and lands in its slot,
//     with the extension value the device reports;
//   - the phrases of a card compiled without state detection are exactly the
//     expansion of the configuration (magic word and its variants, exit words,
//     commands with every value of their extensions), and their count agrees;
//   - other random word sequences are rejected;
//   - with the optimizer on and off the accepted sets are equal.
//
// QV_PROPERTY_SEED and QV_PROPERTY_RUNS in the environment change the seed and
// the number of configurations (bench/accept_properties.sh runs many more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "tests/inspect/inspect_test_support.h"

using namespace inspect_test;

namespace {

unsigned environment_number(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

struct kit_words {
    std::map<std::string, std::vector<std::string>> magic = magic_rows();
    std::map<std::string, int> zahl = zahl_values();
    std::vector<std::string> pool;  // command words: no magic-table word, exit word or number

    kit_words() {
        std::set<std::string> excluded(exit_words.begin(), exit_words.end());
        for (const auto& [word, variants] : magic) {
            excluded.insert(word);
            excluded.insert(variants.begin(), variants.end());
        }
        for (const auto& [word, value] : zahl) excluded.insert(word);
        for (const auto& w : lines_of(kit_sources + "words.txt"))
            if (!excluded.count(w)) pool.push_back(w);
    }
};

class generator {
public:
    generator(unsigned seed, const kit_words& kit) : random_(seed), kit_(kit) {}

    std::size_t below(std::size_t n) { return random_() % n; }

    configuration next() {
        configuration config;
        auto magic = kit_.magic.begin();
        std::advance(magic, below(kit_.magic.size()));
        config.magic_word = magic->first;
        std::set<phrase> taken;
        std::size_t count = 1 + below(12);
        while (config.commands.size() < count) {
            phrase words = random_words(1 + below(5));
            if (below(6) == 0) words[below(words.size())] = "ZAHL";
            if (!taken.insert(words).second) continue;
            unsigned slot = 1 + static_cast<unsigned>(below(40));
            config.commands.emplace(slot, words);  // a taken slot keeps its phrase
        }
        return config;
    }

    phrase random_words(std::size_t n) {
        phrase words;
        for (std::size_t i = 0; i < n; ++i) words.push_back(kit_.pool[below(kit_.pool.size())]);
        return words;
    }

private:
    std::mt19937 random_;
    const kit_words& kit_;
};

// The phrases of one command: an extension word stands for each of its words.
std::vector<std::pair<phrase, std::optional<int>>> expand(const phrase& command, const std::map<std::string, int>& zahl) {
    std::vector<std::pair<phrase, std::optional<int>>> out;
    auto at = std::find(command.begin(), command.end(), "ZAHL");
    if (at == command.end()) return {{command, std::nullopt}};
    for (const auto& [word, value] : zahl) {
        phrase p = command;
        p[at - command.begin()] = word;
        out.push_back({p, value});
    }
    return out;
}

// Entry words of the default fuzzy level: the magic word, its variants at
// table positions 6, 5, 4, the exit words.
std::set<phrase> entry_phrases(const configuration& config, const kit_words& kit) {
    std::set<phrase> entries{{config.magic_word}};
    const auto& row = kit.magic.at(config.magic_word);
    for (std::size_t p : {6u, 5u, 4u})
        if (p < row.size()) entries.insert({row[p]});
    for (const auto& w : exit_words) entries.insert({w});
    return entries;
}

}  // namespace

TEST(PhraseProperties, RandomConfigurationsOfTheSampleKit) {
    const unsigned seed = environment_number("QV_PROPERTY_SEED", 13);
    const unsigned runs = environment_number("QV_PROPERTY_RUNS", 300);
    kit_words kit;
    ASSERT_GT(kit.pool.size(), 100u);
    generator random(seed, kit);
    for (unsigned run = 0; run < runs; ++run) {
        configuration config = random.next();
        SCOPED_TRACE("seed " + std::to_string(seed) + ", configuration " + std::to_string(run) + ":\n" +
                     config.text());

        // Defaults: every phrase lands in its slot with its value.
        inspect::inspected_card card = compile(config, {});
        EXPECT_EQ(inspect::test_words(card, {config.magic_word}).kind, inspect::verdict_kind::magic_word);
        for (const auto& [slot, command] : config.commands) {
            for (const auto& [words, value] : expand(command, kit.zahl)) {
                inspect::phrase_verdict verdict = inspect::test_words(card, words);
                ASSERT_EQ(verdict.kind, inspect::verdict_kind::command) << inspect::describe(verdict);
                EXPECT_EQ(verdict.slots.front().slot, slot) << inspect::describe(verdict);
                if (value) {
                    ASSERT_EQ(verdict.slots.front().extensions.size(), 1u) << inspect::describe(verdict);
                    EXPECT_EQ(verdict.slots.front().extensions[0].value, value) << inspect::describe(verdict);
                }
            }
        }

        // Without state detection the card accepts exactly the expansion.
        std::set<phrase> expected = entry_phrases(config, kit);
        for (const auto& [slot, command] : config.commands)
            for (const auto& [words, value] : expand(command, kit.zahl)) expected.insert(words);
        inspect::inspected_card plain = compile(config, {"-n"}, "plain");
        std::set<phrase> accepted = accepted_set(plain);
        EXPECT_EQ(accepted, expected);
        EXPECT_EQ(inspect::count_phrases(plain.automaton).count, expected.size());

        for (int i = 0; i < 20; ++i) {
            phrase words = random.random_words(1 + random.below(5));
            if (expected.count(words)) continue;
            EXPECT_EQ(inspect::test_words(plain, words).kind, inspect::verdict_kind::rejected);
        }

        // The optimizer changes the grammar's form, not what it accepts.
        inspect::inspected_card unoptimized = compile(config, {"-n", "-o"}, "unoptimized");
        EXPECT_EQ(accepted_set(unoptimized), accepted);

        if (HasFailure()) break;
    }
}
