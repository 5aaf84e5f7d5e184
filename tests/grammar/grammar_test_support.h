// Language kits and runs of the grammar_dump program for the grammar tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace grammar_test {

// What every run prints before its own work: banner and warranty lines.
inline std::string preamble() {
    return std::string("\n   +---+ QuorvelCompiler  - v2.004") + platform::version_suffix + " +---+  \n" +
           "\n There is absolutely no warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE\n" +
           " No warranty for any damage to the user, his computer or system, his programs, its healthy.\n";
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// The test's work directory (fresh_directory keeps it to the running test).
inline std::string work_directory() { return fresh_directory("grammar"); }

// Builds the kit tests/grammar/kits/<kit> (completed by kits/common) with
// quorvel-langkit into <work>/<kit>; returns the language directory.
inline std::string build_kit(const std::string& work, const std::string& kit) {
    namespace fs = std::filesystem;
    const fs::path kits = fs::path(QV_GRAMMAR_KITS);
    const fs::path sources = fs::path(work) / (kit + "-src");
    fs::create_directories(sources);
    for (const char* part : {"common", kit.c_str()}) copy_tree((kits / part).generic_string(), sources.generic_string());
    const std::string language = (fs::path(work) / kit).generic_string();
    program_result built = run_program(QV_LANGKIT, {sources.generic_string(), language});
    EXPECT_EQ(built.status, 0) << built.out << built.err;
    return language;
}

struct dump_result {
    program_result run;
    std::string grammar;  // the grammar text, "" when the run ended before it
};

// Runs grammar_dump on a configuration text with the language directory.
inline dump_result dump_grammar(const std::string& work, const std::string& language, const std::string& config,
                                const std::vector<std::string>& options = {}) {
    const std::string config_path = work + "/device.cfg";
    const std::string grammar_path = work + "/grammar.txt";
    write_file(config_path, config);
    std::filesystem::remove(grammar_path);
    std::vector<std::string> args{grammar_path, "-d", language, "-c", config_path};
    args.insert(args.end(), options.begin(), options.end());
    dump_result result;
    result.run = run_program(QV_GRAMMAR_DUMP, args);
    result.grammar = read_file(grammar_path);
    return result;
}

}  // namespace grammar_test
