// The standalone slotgen program: arguments, grammar file, status lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

TEST(SlotgenProgram, MissingGrammarFile) {
    std::string dir = fresh_directory("slotgen-missing");
    program_result r = run_program(QV_SLOTGEN, {dir + "/none.txt", dir, dir + "/", ""});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "File : \"" + dir + "/none.txt \" not found\n");
}

TEST(SlotgenProgram, NoArgumentsShowsUsage) {
    program_result r = run_program(QV_SLOTGEN, {});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Usage: slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR", 0), 0u) << r.err;
}

// Argument counts other than 5, 11 and 12 are reported and the run goes on
// with the defaults; here it then finds no language files.
TEST(SlotgenProgram, ArgumentCounts) {
    std::string dir = fresh_directory("slotgen-counts");
    write_file(dir + "/g.txt", "start( _Entry ). _Entry ---> A .");
    const std::string g = dir + "/g.txt", out = dir + "/out", lang = dir + "/nolang/";
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{g, out, lang, ""}, "Files missing\n"},
        {{g, out, lang, "", "1"}, "Invalid argument set\nFiles missing\n"},
        {{g, out, lang, "", "1", "0", "1", "1", "0"}, "Invalid argument set\nFiles missing\n"},
        {{g, out, lang, "", "1", "0", "1", "1", "0", "0"}, "Files missing\n"},
        {{g, out, lang, "", "1", "0", "1", "1", "0", "0", "2"}, "Files missing\n"},
        {{g, out, lang, "", "1", "0", "1", "1", "0", "0", "2", "x"}, "Invalid argument set\nFiles missing\n"},
        {{g}, "Invalid argument set\nFiles missing\n"},
    };
    for (const auto& c : cases) {
        program_result r = run_program(QV_SLOTGEN, c.args);
        EXPECT_EQ(r.status, 1) << c.args.size();
        EXPECT_EQ(r.out, c.expected) << c.args.size();
        EXPECT_EQ(r.err, "") << c.args.size();
    }
}

}  // namespace
