// The driver's two list helpers.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "driver/driver.h"

namespace {

// The words are changed in place and keep their positions; the changed ones are also collected in
// order. A word of underscores alone becomes an empty entry in both lists and is not dropped.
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
        // The call edits its argument, so it works on a copy of the constant case.
        text_list words = c.words;
        text_list output = {"LEFT OVER"};  // emptied first
        strip_underscores(output, words);
        EXPECT_EQ(words, c.stripped);
        EXPECT_EQ(output, c.output);
    }
}

// Line feeds stand between entries: three entries give two, even when the middle one is empty.
TEST(WriteLines, JoinsWithLineFeedsAndNoneAtTheEnd) {
    const std::vector<std::pair<text_list, std::string>> cases = {
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "", "B C"}, "A\n\nB C"},
    };
    for (const auto& [lines, joined] : cases) {
        std::ostringstream out;
        write_lines(out, lines);
        EXPECT_EQ(out.str(), joined);
    }
}

}  // namespace
