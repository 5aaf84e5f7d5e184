// The standalone slotgen program: arguments, grammar file, status lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/netcomp/kit_runs.h"
#include "tests/support/special_files.h"
#include "tests/support/test_support.h"

namespace {

using namespace kit_runs;

// Built once per process, in the folder of the test that asks first; each
// test process (ctest runs one per test case) has its own.
std::string example_kit() {
    static const std::string kit = [] {
        sources s = example_sources();
        s["model.cfg"] = model_cfg(exact_tables());
        return build_language_kit("slotgen-example", s);
    }();
    return kit;
}

// What the program prints for grammars it accepts and refuses, and the word
// list it writes: "_SIL" first, then the words in the order the network
// walk meets them.
TEST(SlotgenProgram, CompilesOrRefusesGrammars) {
    const struct {
        const char* name;
        const char* grammar;
        std::string out;
        const char* word_list;   // nullptr: not written
    } cases[] = {
        {"example", "start( _Entry ).\n_Entry ---> ( ONE | TWO ) END .\n", success, "_SIL\nONE\nEND\nTWO\n"},
        {"inlined", "start(_Entry). _Entry ---> _X END . _X ---> ONE | TWO . _Unused ---> THREE .", success,
         "_SIL\nONE\nEND\nTWO\n"},
        {"optional", "start(_Entry). _Entry ---> [ TWO ] ONE .", success, "_SIL\nONE\nTWO\n"},
        {"syntax-error", "start( _Entry ).\n_Entry ---> ( ONE | TWO END .\n", does_not_fit, nullptr},
        {"empty-group", "start( _Entry ).\n_Entry ---> ( ) .\n", does_not_fit, nullptr},
        {"cycle", "start(_Entry). _Entry ---> _A . _A ---> ONE _B . _B ---> _A .", does_not_fit, nullptr},
        {"self-reference", "start(_Entry). _Entry ---> ONE _Entry .", does_not_fit, nullptr},
        {"start-not-first", "start(_Entry). _A ---> ONE . _Entry ---> _A .", does_not_fit, nullptr},
        {"long-name", "start(_Entry). _Entry ---> ONEONEONEONEONEONEONEONEONEONEONE .", does_not_fit, nullptr},
    };
    for (const auto& c : cases) {
        run r = compile(std::string("slotgen-") + c.name, example_kit(), c.grammar);
        EXPECT_EQ(r.result.out, c.out) << c.name;
        EXPECT_EQ(r.result.status, c.out == success ? 0 : 1) << c.name;
        EXPECT_EQ(r.result.err, "") << c.name;
        if (c.word_list) {
            EXPECT_EQ(read_file(r.out_dir + "/boot5502.bin"), as_text(c.word_list)) << c.name;
        } else {
            EXPECT_FALSE(file_exists(r.out_dir + "/boot5502.bin")) << c.name;
        }
    }
}

TEST(SlotgenProgram, MissingGrammarFile) {
    std::string dir = fresh_directory("slotgen-missing");
    program_result r = run_program(QV_SLOTGEN, {dir + "/none.txt", dir, dir + "/", ""});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "File : \"" + dir + "/none.txt \" not found\n");
}

// A grammar file that is a FIFO or a link to /dev/zero is not found, and so
// are language files of that kind: loading them fails instead of waiting or
// reading without end.
TEST(SlotgenProgram, EndlessFilesAreNotRead) {
    const std::string grammar = "start( _Entry ).\n_Entry ---> ( ONE | TWO ) END .\n";
    for (const endless_kind& kind : endless_kinds) {
        SCOPED_TRACE(kind.name);
        std::string dir = fresh_directory("slotgen-endless");
        if (!kind.make(dir + "/grammar.txt")) GTEST_SKIP() << "no FIFOs or /dev/zero here";
        program_result r = run_program(QV_SLOTGEN, {dir + "/grammar.txt", dir, example_kit(), ""});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "File : \"" + dir + "/grammar.txt \" not found\n");
        // Required, optional (there but unusable) and text files of the kit.
        for (const char* file : {"LNG-12.bin", "LNG-13.bin", "LNG-14.bin", "LNG-1.bin", "_qs.bin", "LNG-3.bin"}) {
            SCOPED_TRACE(file);
            sources s = example_sources();
            s["model.cfg"] = model_cfg(exact_tables());
            std::string kit = build_language_kit("slotgen-endless-kit", s);
            ASSERT_TRUE(kind.make(kit + file));
            run damaged = compile("slotgen-endless-run", kit, grammar);
            EXPECT_EQ(damaged.result.out, files_missing);
            EXPECT_EQ(damaged.result.status, 1);
        }
    }
}

TEST(SlotgenProgram, NoArgumentsShowsUsage) {
    program_result r = run_program(QV_SLOTGEN, {});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Usage: slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR", 0), 0u) << r.err;
}

// The help and version words; the help's example is what the compiler runs,
// and it works on the sample kit.
TEST(SlotgenProgram, HelpAndVersion) {
    for (const char* word : {"-h", "--help"}) {
        program_result r = run_program(QV_SLOTGEN, {word});
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_EQ(r.err, "") << word;
        EXPECT_EQ(r.out.rfind("Usage: slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("  slotgen grammar.txt SD build/sample-kit/ \"\" 1 0 1 1 0 0 2\n"), std::string::npos);
    }
    program_result version = run_program(QV_SLOTGEN, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("slotgen (QuorvelCompiler) v2.004") + platform::version_suffix + "\n");

    const std::string dir = fresh_directory("slotgen-help-example");
    write_file(dir + "/grammar.txt", "start( _Entry ).\n_Entry ---> ( LICHT | RADIO ) .\n");
    std::filesystem::create_directories(dir + "/SD");
    copy_tree(QV_BINARY_ROOT "/sample-kit", dir + "/build/sample-kit");
    program_result example =
        run_program(QV_SLOTGEN, {"grammar.txt", "SD", "build/sample-kit/", "", "1", "0", "1", "1", "0", "0", "2"}, dir);
    EXPECT_EQ(example.status, 0) << example.out;
    EXPECT_EQ(example.out, " Language files sucessfully loaded \n Quorvel Files are written successfully\n");
    EXPECT_TRUE(file_exists(dir + "/SD/boot5502.bin"));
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
