// The vocabulary's word helpers and the joining of grammar lines.
#include <string>

#include <gtest/gtest.h>

#include "grammar/grammar_writer.h"
#include "grammar/vocabulary.h"

namespace {

using namespace grammar;

TEST(StripUnderscores, RemovesEveryUnderscoreAndCopiesOnlyChangedWords) {
    struct strip_case {
        text_list words;
        text_list stripped;
        text_list output;
    };
    const std::vector<strip_case> cases = {
        {{}, {}, {}},
        {{"LICHT", "AN"}, {"LICHT", "AN"}, {}},
        {{"LICHT_2", "AN", "X_Y_Z", "_"}, {"LICHT2", "AN", "XYZ", ""}, {"LICHT2", "XYZ", ""}},
        {{"__A__"}, {"A"}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        text_list words = c.words;
        EXPECT_EQ(strip_underscores(words), c.output);
        EXPECT_EQ(words, c.stripped);
    }
}

TEST(JoinLines, JoinsWithLineFeedsAndNoneAtTheEnd) {
    const std::vector<std::pair<text_list, std::string>> cases = {
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "", "B C"}, "A\n\nB C"},
    };
    for (const auto& [lines, joined] : cases) EXPECT_EQ(join_lines(lines), joined);
}

}  // namespace
