// Complete runs on the bundled sample kit: what the driver adds to a run
// (summary, closing lines, second grammar pass, the card directory) and how
// a run ends when something unexpected is thrown.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

const std::string kit = QV_BINARY_ROOT "/sample-kit";
const std::string example = QV_SOURCE_ROOT "/examples/example.cfg";
const std::string start =
    std::string("\n   +---+ QuorvelCompiler  - v2.004") + platform::version_suffix + " +---+  \n" +
    "\n There is absolutely no warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE\n"
    " No warranty for any damage to the user, his computer or system, his programs, its healthy.\n";
const std::string closing =
    "\n\n QuorvelCompiler has been sucessfully ended\n"
    "\n (c) 2026 The QuorvelCompiler developers \n https://quorvel.example.org\n";

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The word count of the summary line, or -1 when there is none.
long words_used(const std::string& out) {
    auto end = out.find(" words used.\n Fuzzy parameter: ");
    if (end == std::string::npos) return -1;
    auto begin = out.rfind("\n ", end);
    return std::stol(out.substr(begin + 2, end - begin - 2));
}

TEST(CompleteRun, SummaryCountsSpokenWordsLessTheFuzzyValueButNeverBelowZero) {
    std::string dir = fresh_directory("driver-run-summary");
    // The card directory does not exist yet: the first run makes it.
    program_result plain = run_program(QV_COMPILER, {"-d", kit, "-c", example, "-s", "card", "-g", "x.grm"}, dir);
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out.substr(0, start.size()), start);
    long spoken = words_used(plain.out);
    ASSERT_GT(spoken, 3);
    EXPECT_TRUE(plain.out.ends_with("\n " + std::to_string(spoken) + " words used.\n Fuzzy parameter: 0" + closing));
    EXPECT_EQ(plain.err, "");
    EXPECT_FALSE(file_exists(dir + "/x.grm"));
    const std::string table = read_file(dir + "/card/boot5521.bin");
    EXPECT_FALSE(table.empty());

    // The fuzzy level also changes how many magic-word variants the grammar
    // holds, but never by a thousand words.
    struct fuzzy_case {
        std::string value;
        long words;
    };
    const std::vector<fuzzy_case> cases = {
        {"3", spoken - 3}, {"1000", 0}, {"2147483647", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        program_result r = run_program(QV_COMPILER, {"-d", kit, "-c", example, "-s", "card", "-z", c.value}, dir);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.out.ends_with("\n " + std::to_string(c.words) + " words used.\n Fuzzy parameter: " + c.value +
                                    closing))
            << r.out;
    }
    // Without -z the grammar is built with fuzzy level 3: the same table as -z 3.
    run_program(QV_COMPILER, {"-d", kit, "-c", example, "-s", "card", "-z", "3"}, dir);
    EXPECT_EQ(read_file(dir + "/card/boot5521.bin"), table);
}

TEST(CompleteRun, ListingAndCompilationEachEndWithTheClosingLine) {
    std::string dir = fresh_directory("driver-run-listing");
    program_result only = run_program(QV_COMPILER, {"-d", kit, "-u", "list.txt", "-s", "card"}, dir);
    EXPECT_EQ(only.status, 0);
    EXPECT_TRUE(only.out.ends_with(closing));
    EXPECT_EQ(count_of(only.out, "has been sucessfully ended"), 1u);
    EXPECT_TRUE(file_exists(dir + "/list.txt"));
    EXPECT_FALSE(file_exists(dir + "/card"));

    // -h does not stop a run that writes the listing.
    program_result both = run_program(QV_COMPILER, {"-h", "-d", kit, "-u", "list2.txt", "-c", example, "-s", "card"}, dir);
    EXPECT_EQ(both.status, 0);
    EXPECT_TRUE(both.out.ends_with(closing));
    EXPECT_EQ(count_of(both.out, "has been sucessfully ended"), 2u);
    EXPECT_EQ(count_of(both.out, " words used."), 1u);
    EXPECT_EQ(read_file(dir + "/list2.txt"), read_file(dir + "/list.txt"));
    EXPECT_TRUE(file_exists(dir + "/card/boot5521.bin"));
}

TEST(CompleteRun, MagicWordAsCommand) {
    struct conflict_case {
        std::string command;
        int status;
    };
    const std::vector<conflict_case> cases = {
        // A variant of the magic word: the second pass leaves the variant out.
        {"HAUSMEISTER", 0},
        // The magic word itself stays a conflict.
        {"hausgeist", 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::string dir = fresh_directory("driver-run-conflict");
        write_file(dir + "/device.cfg", "__MAGIC WORD:\nHAUSGEIST\n__COMMAND1:\n" + c.command +
                                            "\n__COMMAND2:\nLICHT AN\n");
        program_result r = run_program(QV_COMPILER, {"-d", kit, "-c", "device.cfg", "-s", "card"}, dir);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            EXPECT_TRUE(r.out.ends_with(closing));
        } else {
            EXPECT_EQ(r.out, start + "\n  ! Error: Magic word cannot be used for a command.\n EC:18\n"
                                     "\n QuorvelCompiler has is ended with errors.\n");
            EXPECT_FALSE(file_exists(dir + "/card"));
        }
    }
}

TEST(CompleteRun, MissingConfigurationFileIsStatus2) {
    std::string dir = fresh_directory("driver-run-no-config");
    program_result r = run_program(QV_COMPILER, {"-d", kit, "-c", "missing.cfg"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, start);
    EXPECT_EQ(r.err, "File : \"missing.cfg \" not found\n");
}

// The word list is read after the configuration now (to know the words the
// grammar asks for), but every failure is still reported in the order of the
// files: word list, magic-word table, second word list, configuration.
TEST(CompleteRun, FailuresOfTheInputsKeepTheirOrder) {
    const std::string broken_words = "Line break with two >\\<-characters at the end in >WORDS \\<";
    const std::string broken_second = "Line break with two >\\<-characters at the end in >SECOND \\<";
    const std::string broken_config = "Line break with two >\\<-characters at the end in >CONFIG \\<";
    struct order_case {
        bool words, magic, second;
        std::string config;  // "missing", "broken" or "good"
        int status;
        std::string shown;   // on standard output or standard error
    };
    const std::vector<order_case> cases = {
        {true, true, true, "broken", 4, broken_words},
        {false, true, true, "broken", 2, "LNG-21.bin \" not found"},
        {false, false, true, "missing", 4, broken_second},
        {false, false, false, "missing", 2, "a.cfg \" not found"},
        {false, false, false, "broken", 4, broken_config},
        {true, false, false, "good", 4, broken_words},
        {false, false, true, "good", 4, broken_second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.shown));
        const std::string dir = fresh_directory("driver-run-order");
        std::filesystem::copy(kit, dir + "/lang", std::filesystem::copy_options::recursive);
        if (c.words) write_file(dir + "/lang/LNG-41.bin", read_file(kit + "/LNG-41.bin") + "WORDS \\\nX\n");
        if (c.magic) std::filesystem::remove(dir + "/lang/LNG-21.bin");
        if (c.second) write_file(dir + "/lang/LNG-22.bin", "SECOND \\\nX\n");
        if (c.config == "broken") write_file(dir + "/a.cfg", "CONFIG \\\nX\n");
        if (c.config == "good") std::filesystem::copy_file(example, dir + "/a.cfg");
        program_result r = run_program(QV_COMPILER, {"-d", "lang", "-c", "a.cfg", "-s", "card"}, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(file_exists(dir + "/card"));
    }
}

// Runs the compiler in this process on the example with a hook once the
// grammar text is there; returns the status and standard output.
std::pair<int, std::string> run_with_hook(const driver::run_hooks& hooks, const std::string& card) {
    const char* args[] = {"quorvelcompiler", "-d", kit.c_str(), "-c", example.c_str(), "-s", card.c_str()};
    testing::internal::CaptureStdout();
    const int status = driver::run_compiler(7, args, hooks);
    return {status, testing::internal::GetCapturedStdout()};
}

// Anything thrown out of a stage ends the run as internal error 126, not as
// an abort.
TEST(CompleteRun, ExceptionFromAStageIsInternalError126) {
    const std::vector<std::function<void()>> throwers = {
        [] { throw std::bad_alloc(); },
        [] { throw 7; },
    };
    for (const auto& thrower : throwers) {
        std::string card = fresh_directory("driver-run-exception") + "/card";
        driver::run_hooks hooks;
        hooks.grammar_ready = [&](const std::string&) -> std::optional<int> {
            thrower();
            return std::nullopt;
        };
        const auto [status, out] = run_with_hook(hooks, card);
        EXPECT_EQ(status, 126);
        EXPECT_TRUE(out.ends_with("\n Internal Error\n Please report this bug\n EC:126\n"
                                  "\n QuorvelCompiler has is ended with errors.\n"))
            << out;
        EXPECT_FALSE(file_exists(card));
    }
}

// In one process, two runs in a row give the same output: nothing of a run
// stays behind for the next.
TEST(CompleteRun, RunsInOneProcessAreIndependent) {
    const std::string dir = fresh_directory("driver-run-twice");
    std::string first_grammar;
    driver::run_hooks hooks;
    hooks.grammar_ready = [&](const std::string& text) -> std::optional<int> {
        if (first_grammar.empty()) first_grammar = text;
        else EXPECT_EQ(text, first_grammar);
        return std::nullopt;
    };
    const auto [first_status, first_out] = run_with_hook(hooks, dir + "/one");
    const auto [second_status, second_out] = run_with_hook(hooks, dir + "/two");
    EXPECT_EQ(first_status, 0);
    EXPECT_EQ(second_status, 0);
    EXPECT_EQ(second_out, first_out);
    EXPECT_FALSE(first_grammar.empty());
    for (const char* file : {"boot5501.bin", "boot5502.bin", "boot5521.bin"})
        EXPECT_EQ(read_file(dir + "/two/" + file), read_file(dir + "/one/" + file)) << file;
}

}  // namespace
