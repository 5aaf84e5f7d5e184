// The optimizer on plain data: command word lists in, "_KO" lines out.
#include <algorithm>
#include <random>
#include <set>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "grammar/optimizer.h"
#include "grammar/vocabulary.h"
#include "tests/support/failures.h"

namespace {

using namespace grammar;

// No extension list read: the commands use none.
const extension_store no_extensions("");

// Both members are bool, so a swapped pair such as {false, true} compiles without complaint. The
// order here, state detection first, is what the positional initialisers in the tests below rely
// on.
struct switches {
    bool statedetection;
    bool stabilizer;
};

// Runs the optimizer after a header that ends in the "_KO" opener and closes
// the last line the way the grammar writer does.
text_list optimized(const std::vector<text_list>& commands, switches s) {
    phrase_id_lists phrase_ids;
    word_number_map word_ids{{"_SIL", 0}};
    // The map holds only "_SIL" and the phrase list is empty, so these runs check the text alone.
    // The 1 matches the single entry of the starting map, as the 2 in RenumbersTheWordsInTextOrder
    // matches its two.
    text_list lines = optimize_commands({"_KO   ---> ("}, commands, phrase_ids, word_ids, {{"_SIL", 0}}, 1,
                                        {s.statedetection, s.stabilizer}, no_extensions);
    // The optimizer leaves one character too many at the end of its last line. It must go before
    // ")." is added, or the text would not end in the form "     RADIO ).".
    lines.back().pop_back();
    lines.back() += ").";
    return lines;
}

struct example {
    const char* name;
    std::vector<text_list> commands;
    switches s;
    text_list lines;  // after "_KO   ---> ("
};

// The rows pin down when a group is optional. Without state detection LICHT alone is no command,
// so AN and AUS stand in round brackets; with it the group turns square, and "_EXITS" joins only
// if the stabiliser is on too. In the "later merge" row A D joins A B across X Y, after which X Z
// stays on a line of its own.
TEST(Optimizer, WritesTheTreesOfTheExamples) {
    const switches on{true, true}, off{false, false};
    const std::vector<example> examples = {
        {"two commands sharing a word, and a third", {{"LICHT", "AN"}, {"LICHT", "AUS"}, {"RADIO"}}, on,
         {"     LICHT [  AN |  AUS | _EXITS  ] | ", "     RADIO )."}},
        {"same without state detection", {{"LICHT", "AN"}, {"LICHT", "AUS"}, {"RADIO"}}, off,
         {"     LICHT (  AN |  AUS ) | ", "     RADIO )."}},
        {"a command and its extension", {{"A"}, {"A", "B"}}, on, {"     A [  B | _EXITS  ] )."}},
        {"a command and two extensions, no state detection", {{"A"}, {"A", "B"}, {"A", "D"}}, off,
         {"     A [  (  B |  D )  ] )."}},
        {"a command and two extensions, state detection", {{"A"}, {"A", "B"}, {"A", "D"}}, on,
         {"     A [  B |  D | _EXITS  ] )."}},
        {"longer command listed first", {{"A", "B", "D"}, {"A", "B"}}, on, {"     A B [  D | _EXITS  ] )."}},
        {"merged command stops the later merge", {{"A", "B"}, {"X", "Y"}, {"A", "D"}, {"X", "Z"}}, on,
         {"     A [  B |  D | _EXITS  ] | ", "     X ( Y | _EXITS )  | ", "     X ( Z | _EXITS )  )."}},
        {"one-word command never gets an exit", {{"RADIO"}}, on, {"     RADIO )."}},
        {"stabiliser off, state detection on", {{"LICHT", "AN"}, {"LICHT", "AUS"}}, {true, false},
         {"     LICHT [  AN |  AUS ] )."}},
        {"chain of one command", {{"A", "B", "C"}}, off, {"     A B C )."}},
        {"nested branches", {{"A", "B", "C"}, {"A", "B", "D"}, {"A", "E"}}, on,
         {"     A [  B [  C |  D | _EXITS  ] |  E | _EXITS  ] )."}},
    };
    for (const example& e : examples) {
        // The opener is expected unchanged whenever there is at least one command; only an empty
        // list shortens it.
        text_list expected{"_KO   ---> ("};
        expected.insert(expected.end(), e.lines.begin(), e.lines.end());
        EXPECT_EQ(optimized(e.commands, e.s), expected) << e.name;
    }
}

TEST(Optimizer, NoCommandsCutsTheOpener) {
    // The opener loses two characters, the bracket and the blank before it: the helper removes
    // just one, so the optimizer has already cut the other.
    EXPECT_EQ(optimized({}, {true, true}), text_list{"_KO   --->)."});
}

TEST(Optimizer, DuplicateCommandEndsTheRun) {
    const std::string expected =
        "\n  ! Error: Duplicate Command \" LICHT AN \"\n EC:13\n\n QuorvelCompiler has is ended with errors.\n";
    // RADIO stands between the two equal commands, so the check has to reach beyond neighbours.
    EXPECT_EQ(failure_output([] { optimized({{"LICHT", "AN"}, {"RADIO"}, {"LICHT", "AN"}}, {true, true}); }, 13),
              expected);
}

// The word numbers follow the optimized text: entry words first, then the
// command words in the order they are written; extensions keep 256 and up.
TEST(Optimizer, RenumbersTheWordsInTextOrder) {
    word_number_map word_ids{{"_SIL", 0}, {"M", 1}, {"LICHT", 2}, {"AN", 3}, {"RADIO", 4}, {"AUS", 5}};
    // LICHT AUS is merged into the line of LICHT AN, so AUS is written before RADIO: AUS goes from
    // 5 to 4 and RADIO from 4 to 5. The phrases must be rewritten with the same mapping, while 256
    // and the empty phrase stay as they are.
    phrase_id_lists phrase_ids{{2, 3}, {4, 256}, {2, 5}, {}};
    optimize_commands({"_KO   ---> ("}, {{"LICHT", "AN"}, {"RADIO", "ZAHL"}, {"LICHT", "AUS"}}, phrase_ids, word_ids,
                      {{"_SIL", 0}, {"M", 1}}, 2, {true, true}, no_extensions);
    EXPECT_EQ(phrase_ids, (phrase_id_lists{{2, 3}, {5, 256}, {2, 4}, {}}));
    EXPECT_EQ(word_ids, (word_number_map{{"_SIL", 0}, {"M", 1}, {"LICHT", 2}, {"AN", 3}, {"AUS", 4}, {"RADIO", 5},
                                         {"ZAHL", 6}}));
}

TEST(Optimizer, UnknownWordNumberIsAnInternalError) {
    word_number_map word_ids{{"_SIL", 0}, {"A", 1}};
    // The 7 has no entry in word_ids, so the phrase cannot be renumbered.
    phrase_id_lists phrase_ids{{7}};
    EXPECT_EQ(failure_output(
                  [&] {
                      optimize_commands({"_KO   ---> ("}, {{"A"}}, phrase_ids, word_ids, {{"_SIL", 0}}, 1,
                                        {true, true}, no_extensions);
                  },
                  104),
              "\n Internal Error\n Please report this bug\n EC:104\n\n QuorvelCompiler has is ended with errors.\n");
}

// --- The optimized text accepts exactly the commands -----------------------

using sentence_set = std::set<text_list>;

// Every word sequence an alternatives expression of the grammar text accepts.
class acceptor {
public:
    // Splitting at blanks works only while the optimizer writes blanks around each bracket and
    // bar; a bracket glued to a word would be read as part of that word.
    explicit acceptor(const std::string& text) {
        std::istringstream in(text);
        for (std::string t; in >> t;) tokens_.push_back(t);
    }
    // Stops at the first token that is not a bar and leaves it unread, so item() can check the
    // closing bracket and the caller can test at_end().
    sentence_set alternatives() {
        sentence_set all = sequence();
        while (peek() == "|") {
            ++pos_;
            sentence_set more = sequence();
            all.insert(more.begin(), more.end());
        }
        return all;
    }
    bool at_end() const { return pos_ == tokens_.size(); }
    std::string peek() const { return pos_ < tokens_.size() ? tokens_[pos_] : ""; }

private:
    text_list tokens_;
    std::size_t pos_ = 0;

    sentence_set sequence() {
        // Starts with the one empty sentence, not with no sentences, because each step pairs every
        // sentence so far with every one of the next item. For "A [ B ]" it goes from {A} times
        // {empty, B} to {A, A B}.
        sentence_set result{{}};
        bool any = false;
        for (;;) {
            std::string t = peek();
            if (t.empty() || t == "|" || t == ")" || t == "]") break;
            sentence_set part = item();
            sentence_set joined;
            for (const text_list& a : result)
                for (const text_list& b : part) {
                    text_list c = a;
                    c.insert(c.end(), b.begin(), b.end());
                    joined.insert(c);
                }
            result = joined;
            any = true;
        }
        // Catches a dangling bar or an empty group. The flag is needed because the result alone
        // cannot tell: "[ B ]" also yields the empty sentence, yet is valid.
        if (!any) throw std::runtime_error("empty alternative at token " + std::to_string(pos_));
        return result;
    }
    sentence_set item() {
        std::string t = tokens_[pos_++];
        if (t == "(" || t == "[") {
            sentence_set inner = alternatives();
            // At the end of the text this becomes "", which matches neither bracket, so an
            // unclosed group throws as well.
            std::string close = pos_ < tokens_.size() ? tokens_[pos_++] : "";
            if (close != (t == "(" ? ")" : "]")) throw std::runtime_error("unbalanced group");
            if (t == "[") inner.insert(text_list{});
            return inner;
        }
        return {{t}};
    }
};

// Both switches stay off because the acceptor would take "_EXITS" for an ordinary word, and square
// groups would accept beginnings such as LICHT that are no commands.
TEST(Optimizer, AcceptsExactlyTheCommandsWithoutStateDetection) {
    std::mt19937 random(4711);
    const text_list words{"A", "B", "C", "D", "E"};
    for (int round = 0; round < 300; ++round) {
        sentence_set commands;
        const int wanted = 1 + static_cast<int>(random() % 14);
        // The set drops repeats, which would otherwise end the run as duplicate commands. The loop
        // can always finish: five words in lengths 1 to 4 give 780 commands, and at most 14 are
        // wanted.
        while (static_cast<int>(commands.size()) < wanted) {
            text_list command(1 + random() % 4);
            for (std::string& w : command) w = words[random() % words.size()];
            commands.insert(command);
        }
        std::vector<text_list> listed(commands.begin(), commands.end());
        // The set iterates in sorted order, with each command before its extensions; shuffling
        // also brings the longer one first and separates commands that share a first word.
        std::shuffle(listed.begin(), listed.end(), random);

        text_list lines = optimized(listed, {false, false});
        std::string body;
        for (std::size_t i = 1; i < lines.size(); ++i) body += lines[i] + "\n";
        // Must stop the test here, since size() - 3 would wrap around for a shorter text.
        ASSERT_GE(body.size(), 3u);
        ASSERT_EQ(body.substr(body.size() - 3), ").\n") << body;
        acceptor grammar(body.substr(0, body.size() - 3));
        sentence_set accepted;
        ASSERT_NO_THROW(accepted = grammar.alternatives()) << body;
        ASSERT_TRUE(grammar.at_end()) << body;
        // Equality checks both directions: no command is lost and no extra word sequence is
        // accepted.
        EXPECT_EQ(accepted, commands) << body;
    }
}

}  // namespace
