// The network compiler as a library call: the result of each outcome (status,
// lines, word list), the options reaching their steps, and the argument-vector
// entry as a plain function that returns its status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "netcomp/netcomp.h"
#include "tests/netcomp/kit_runs.h"

namespace {

using namespace kit_runs;
using netcomp::network_options;
using netcomp::network_status;

const std::string loaded_line = " Language files sucessfully loaded ";
const std::string written_line = " Quorvel Files are written successfully";
const std::string missing_line = "Files missing";
const std::string mismatch_line = " ! Grammar doesnot fit to pre-learned vocabulary";
const std::string output_line = " ! Grammar output error";

// The worked example's kit, with a second pronunciation of TWO for the
// variant mode. One per test: ctest runs the tests side by side.
std::string api_kit(const std::string& name) {
    sources s = example_sources();
    s["lexicon.dict"] = "ONE o\nTWO t u\nTWO t o\nEND e\n";
    s["model.cfg"] = model_cfg(exact_tables());
    return build_language_kit(name, s);
}

// What standard output receives while the action runs.
std::string printed(const std::function<void()>& action) {
    std::ostringstream captured;
    struct redirect {
        std::streambuf* previous;
        ~redirect() { std::cout.rdbuf(previous); }
    } guard{std::cout.rdbuf(captured.rdbuf())};
    action();
    return captured.str();
}

// boot5502.bin read back as the device image writer reads it: in text mode,
// one word per line, each up to its first NUL.
std::vector<std::string> read_back_word_list(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\0')));
    return lines;
}

struct outcome_case {
    const char* name;
    std::string grammar;
    std::string language_dir;   // "" = the kit
    std::string output_dir;     // "" = a fresh directory
    network_status status;
    std::vector<std::string> messages;
    std::vector<std::string> word_list;
};

TEST(CompileNetwork, EachOutcomeGivesItsStatusLinesAndWordList) {
    const std::string kit = api_kit("netcomp-api-outcomes");
    const std::string dir = fresh_directory("netcomp-api-outcomes");
    write_file(dir + "/a-file", "not a directory");
    const outcome_case cases[] = {
        {"example", example_grammar, "", "", network_status::ok, {loaded_line, written_line},
         {"_SIL", "ONE", "END", "TWO"}},
        {"no-language-dir", example_grammar, dir + "/none/", "", network_status::files_missing, {missing_line}, {}},
        {"syntax-error", "start( _Entry ).\n_Entry ---> ( ONE | TWO END .\n", "", "",
         network_status::grammar_mismatch, {loaded_line, mismatch_line}, {}},
        {"unknown-word", "start( _Entry ).\n_Entry ---> THREE .\n", "", "", network_status::grammar_mismatch,
         {loaded_line, mismatch_line}, {}},
        {"no-output-dir", example_grammar, "", dir + "/not-there", network_status::output_error,
         {loaded_line, output_line}, {}},
        {"output-dir-is-a-file", example_grammar, "", dir + "/a-file", network_status::output_error,
         {loaded_line, output_line}, {}},
    };
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = c.output_dir.empty() ? fresh_directory(std::string("netcomp-api-") + c.name)
                                                     : c.output_dir;
        const std::string language_dir = c.language_dir.empty() ? kit : c.language_dir;
        netcomp::network_result result;
        // The library call prints nothing: the lines are the caller's.
        EXPECT_EQ(printed([&] {
                      result = netcomp::compile_network(c.grammar, language_dir, network_options{}, out);
                  }),
                  "");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.exit_status(), c.status == network_status::ok ? 0 : 1);
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_EQ(result.word_list, c.word_list);
        if (c.status == network_status::ok) {
            EXPECT_EQ(result.word_list, read_back_word_list(out + "/boot5502.bin"));
        }
        // A directory that takes no file: the first file, the word list, is
        // named with the system's reason.
        if (c.status == network_status::output_error) {
            EXPECT_EQ(result.unwritten_file, "boot5502.bin");
            EXPECT_TRUE(result.unwritten_reason);
        } else {
            EXPECT_EQ(result.unwritten_file, "");
        }
    }
}

struct option_case {
    const char* name;
    std::function<void(network_options&)> change;
    network_status status;
    std::vector<std::string> word_list;
    std::vector<std::uint16_t> switches;   // boot5516.bin in the run's byte order; empty: not checked
};

// Each option reaches the step that reads it.
TEST(CompileNetwork, OptionsReachTheirSteps) {
    const std::string kit = api_kit("netcomp-api-options");
    // The kit once more, one folder further down.
    const std::string parent = fresh_directory("netcomp-api-parent");
    copy_tree(kit, parent + "/sub");
    const std::vector<std::string> example_words = {"_SIL", "ONE", "END", "TWO"};
    const option_case cases[] = {
        {"driver-values", [](network_options&) {}, network_status::ok, example_words, words({0, 0, 1})},
        {"no-silence", [](network_options& o) { o.silence = 0; }, network_status::ok, {"ONE", "END", "TWO"}, {}},
        {"most-significant-byte-first", [](network_options& o) { o.byte_order = 0; }, network_status::ok,
         example_words, words({0, 0, 0})},
        {"variants", [](network_options& o) { o.variant_mode = 3; }, network_status::ok,
         {"_SIL", "ONE", "END", "TWO", "TWO+1"}, {}},
        // Lexicon mode 2 leaves nothing but the lexicon to take pronunciations from.
        {"no-variant-without-rules", [](network_options& o) { o.variant_mode = 0; }, network_status::grammar_mismatch,
         {}, {}},
        {"rules-without-rules", [](network_options& o) { o.rule_transcription = 1; },
         network_status::grammar_mismatch, {}, {}},
        // The kit has no phone set for the letter-to-sound rules.
        {"rules-on", [](network_options& o) { o.lexicon_mode = 0; }, network_status::files_missing, {}, {}},
        // 8-bit device models from 16-bit data need the side models (dim.bin).
        {"eight-bit-means", [](network_options& o) { o.means_8bit = 1; }, network_status::output_error, {}, {}},
        {"eight-bit-variances", [](network_options& o) { o.variances_8bit = 1; }, network_status::output_error, {},
         {}},
        {"sub-directory", [](network_options& o) { o.sub_directory = "sub"; }, network_status::ok, example_words,
         {}},
        {"wrong-sub-directory", [](network_options& o) { o.sub_directory = "none"; }, network_status::files_missing,
         {}, {}},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.name);
        network_options options;
        c.change(options);
        const std::string language_dir = options.sub_directory.empty() ? kit : parent + "/";
        const std::string out = fresh_directory(std::string("netcomp-api-option-") + c.name);
        const netcomp::network_result result = netcomp::compile_network(example_grammar, language_dir, options, out);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.word_list, c.word_list);
        if (!c.switches.empty()) {
            EXPECT_EQ(words_of(out + "/boot5516.bin", options.byte_order), c.switches);
        }
    }
}

struct entry_case {
    const char* name;
    std::vector<std::string> arguments;   // after "slotgen" and the unread entry 1
    std::string grammar;
    std::string printed;
    int status;
};

// The argument-vector entry prints the lines and returns: the caller goes on.
TEST(CompileNetwork, SlotgenMainReturnsItsStatus) {
    const std::string out = fresh_directory("netcomp-api-entry");
    const std::string kit = api_kit("netcomp-api-entry"), none = out + "/none/";
    const std::string bad = "start( _Entry ).\n_Entry ---> ( ONE .\n";
    const entry_case cases[] = {
        {"driver", {out, kit, "", "1", "0", "1", "1", "0", "0", "2"}, example_grammar, success, 0},
        // Without entry 11 the lexicon mode is 1: the phone set is needed, and the kit has none.
        {"eleven", {out, kit, "", "1", "0", "1", "1", "0", "0"}, example_grammar, files_missing, 1},
        {"grammar", {out, kit, "", "1", "0", "1", "1", "0", "0", "2"}, bad, does_not_fit, 1},
        {"no-kit", {out, none, ""}, example_grammar, files_missing, 1},
        {"count-six", {out, none, "", "1"}, example_grammar, "Invalid argument set\n" + files_missing, 1},
    };
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> argv = {"slotgen", "grammar.txt"};
        for (const std::string& a : c.arguments) argv.push_back(a.c_str());
        int status = -1;
        EXPECT_EQ(printed([&] {
                      status = netcomp::slotgen_main(static_cast<int>(argv.size()), argv.data(), c.grammar);
                  }),
                  c.printed);
        EXPECT_EQ(status, c.status);
    }
}

}  // namespace
