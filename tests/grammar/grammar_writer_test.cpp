// The grammar stage as a library call: what a run takes from it besides the
// text (word numbers, phrase numbers, listing lines, the stabiliser decision),
// warnings handed over as values in the order they arise, and failures as
// values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_file.h"
#include "grammar/grammar_writer.h"
#include "grammar/vocabulary.h"
#include "platform/platform.h"
#include "tests/grammar/grammar_test_support.h"
#include "tests/support/failures.h"

namespace {

using namespace grammar;
using grammar_test::build_kit;
using grammar_test::work_directory;

struct stage_run {
    grammar_result result;
    std::vector<diagnostics::warning> warnings;
};

// The grammar of a configuration against a kit's language directory.
stage_run generate(const std::string& language, const std::vector<std::string>& lines,
                   const grammar_options& options = {}) {
    const vocabulary read = read_vocabulary(language + "/");
    extension_store extensions(language + "/");
    stage_run run;
    const config::configuration configuration = config::parse_configuration(config::text_list(lines));
    run.result = generate_grammar(configuration, read.words, read.magic_word_table, extensions, options,
                                  [&](const diagnostics::warning& w) { run.warnings.push_back(w); });
    return run;
}

TEST(GenerateGrammar, ResultHoldsWhatTheLaterStagesNeed) {
    const std::string language = build_kit(work_directory(), "basic");
    const stage_run run = generate(language, {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "__COMMAND3:",
                                              "RADIO ZAHL", "__COMMAND4:", "LICHT AUS"});
    const grammar_result& g = run.result;
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(g.magic_words, text_list{"HALLO"});
    EXPECT_EQ(g.entry_words, (text_list{"HALLO", "WALLO", "BALLO", "KALLO", "MIRENTU"}));
    EXPECT_TRUE(g.stabilizer_on);
    EXPECT_TRUE(g.conflict_words.empty());
    // Numbers follow the optimized text; the extension keeps 256 + its place.
    EXPECT_EQ(g.word_ids, (word_number_map{{"_SIL", 0}, {"HALLO", 1}, {"WALLO", 2}, {"BALLO", 3}, {"KALLO", 4},
                                           {"MIRENTU", 5}, {"LICHT", 6}, {"AN", 7}, {"AUS", 8}, {"RADIO", 9},
                                           {"EINS", 10}, {"ZWEI", 11}, {"DREI", 12}}));
    phrase_id_lists phrases(40);
    phrases[0] = {6, 7};
    phrases[2] = {9, 256};
    phrases[3] = {6, 8};
    EXPECT_EQ(g.phrase_ids, phrases);
    EXPECT_EQ(g.recognition_listing, (text_list{"MagicWord:  HALLO", "Command1:      LICHT AN ",
                                                "Command2:      RADIO ZAHL ", "Command3:      LICHT AUS "}));
    EXPECT_EQ(g.grammar_text(), join_lines(g.grammar_lines));
    EXPECT_TRUE(g.grammar_text().ends_with("ZAHL ---> (    \n ( EINS | ZWEI | DREI )\n\n)."));
}

// A one-word command equal to a magic-word variant: the second pass leaves
// the variant out; its listing replaces the first pass's.
TEST(GenerateGrammar, SecondPassDropsTheConflictingVariant) {
    const std::string language = build_kit(work_directory(), "basic");
    const stage_run run = generate(language, {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "KALLO"});
    EXPECT_EQ(run.result.entry_words, (text_list{"HALLO", "WALLO", "BALLO", "MIRENTU"}));
    EXPECT_TRUE(run.result.conflict_words.empty());
    EXPECT_EQ(run.result.recognition_listing, (text_list{"MagicWord:  HALLO", "Command1:      KALLO "}));
}

// Warnings come as values, once each, in the order of the run: the limited
// kit has no exit word (20) and lacks the magic word itself (5).
TEST(GenerateGrammar, WarningsAreHandedOverInOrder) {
    const std::string language = build_kit(work_directory(), "limited");
    const stage_run run = generate(language, {"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN"});
    const diagnostics::warning limited{20, " *** Used Glossant is limited *** "};
    const diagnostics::warning incomplete{5,
                                          "Used Glossant is compatible, but may not use all features of "
                                          "QuorvelCompiler!",
                                          "word HALLO is not in the vocabulary (LNG-41.bin)"};
    // The Windows build switches the stabiliser off without warning 20.
    std::vector<diagnostics::warning> expected{incomplete};
    if (platform::warn_limited_vocabulary) expected.insert(expected.begin(), limited);
    EXPECT_EQ(run.warnings, expected);
    EXPECT_FALSE(run.result.stabilizer_on);
}

TEST(GenerateGrammar, FailuresAreValues) {
    const std::string language = build_kit(work_directory(), "basic");
    struct failure_case {
        std::vector<std::string> lines;
        int status;
        std::string message;
    };
    const std::vector<failure_case> cases = {
        {{"__COMMAND1:", "LICHT AN"}, 5, "Wrong grammar for Magic Word"},
        {{"__MAGIC WORD:", "HOLLA", "__COMMAND1:", "AN"}, 15, ">HOLLA< isnot a valid magic word in your vocab"},
        {{"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN AN AN AN AN"},
         8,
         "Too long word-sequence (Max 5 words):  LICHT AN AN AN AN AN"},
        {{"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "LICHT AUS", "RADIO"}, 9, "Too many slots for __COMMAND1:"},
        {{"__MAGIC WORD:", "HALLO", "__COMMAND1:", "LICHT AN", "__COMMAND2:", "LICHT AN"},
         13,
         "Duplicate Command \" LICHT AN \""},
        {{"__MAGIC WORD:", "HALLO", "__COMMAND1:", "HALLO"}, 18, "Magic word cannot be used for a command."},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines));
        const auto stop = failure_of([&] { generate(language, c.lines); });
        ASSERT_TRUE(stop.has_value());
        EXPECT_EQ(stop->status(), c.status);
        EXPECT_EQ(stop->message(), c.message);
    }
}

}  // namespace
