// The built quorvel program, check and words as a user runs them, and the
// compiler's pointer to quorvel check.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {

// There is no slash at the end, unlike `sample_kit` in the test support header. The compiler's
// hint prints the directory with one, so the last test adds it to the expected text.
const std::string kit = QV_BINARY_ROOT "/sample-kit";
const std::string example = QV_SOURCE_ROOT "/examples/example.cfg";

// The issue's beginner: a word outside the vocabulary, the umlaut spelling,
// "#" taken for a comment, the phrase beside its key, a second block for one
// command, a key without underscores and a value without its key.
const std::string beginner =
    "NOISE:\n"
    "LOUD\n"
    "__MAGIC WORD:\n"
    "HAUSGEIST\n"
    "__COMMAND1: licht an\n"
    "__COMMAND2:\n"
    "kinomodus starten\n"
    "__COMMAND3:\n"
    "rollläden hoch\n"
    "__COMMAND4:\n"
    "radio lauter # Wohnzimmer\n"
    "__COMMAND5:\n"
    "RADIO LEISER\n"
    "__COMMAND5:\n"
    "ALLES AUS\n"
    "__COMMAND6:\n"
    "HAUSGEIZ\n";

// The findings go to standard output, and status 1 says that there are errors. The program runs
// inside the work directory with a relative file name, which keeps the expected text free of
// machine-dependent paths.
TEST(QuorvelCheck, ShowsEveryProblemWithItsPlace) {
    const std::string work = fresh_directory("beginner");
    write_file(work + "/home.cfg", beginner);
    const program_result run = run_program(QV_QUORVEL, {"check", "-d", kit, "-c", "home.cfg"}, work);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "home.cfg:1:1: warning: `NOISE:` is not a key (a key begins with two underscores and ends with a colon): "
              "the compiler reads it as plain text; did you mean `__NOISE:`?\n"
              "home.cfg:2:1: warning: `LOUD` is a value without its key (line 1 is not a key line) and is ignored\n"
              "home.cfg:5:13: warning: `LICHT AN` after `__COMMAND1:` is ignored: the phrase must stand alone on the "
              "next line, so command 1 has no phrase\n"
              "home.cfg:7:1: error: `KINOMODUS` (command 2) is not in the vocabulary\n"
              "home.cfg:7:11: error: `STARTEN` (command 2) is not in the vocabulary; did you mean `STARTE` or "
              "`GARTEN`?\n"
              "home.cfg:9:1: error: `ROLLLäDEN` (command 3) is not in the vocabulary (the network compiler reads it "
              "as `ROLLL` `DEN`); did you mean `ROLLLAEDEN` or `ROLLLADEN`?\n"
              "home.cfg:11:14: warning: `#` after text is not a comment: `# WOHNZIMMER` is read as part of the line\n"
              "home.cfg:14:1: warning: second `__COMMAND5:` block is ignored: command 5 is the block at line 12\n"
              "home.cfg:17:1: warning: command 6 `HAUSGEIZ` removes the sound-alike `HAUSGEIZ` of the magic word "
              "`HAUSGEIST`: the device no longer wakes on it\n"
              "3 errors, 6 warnings\n");
}

// A configuration without findings still prints the summary line, so empty output would be a
// failure here.
TEST(QuorvelCheck, PassesTheSampleConfiguration) {
    const program_result run = run_program(QV_QUORVEL, {"check", "-d", kit, "-c", example});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0 errors, 0 warnings\n");
    EXPECT_EQ(run.err, "");
}

TEST(QuorvelCheck, WritesOneJsonDocument) {
    const std::string work = fresh_directory("json");
    write_file(work + "/c.cfg", "__MAGIC WORD:\nHAUSGEIST\n__COMMAND1:\nRADIO LAUTR\n");
    const program_result run = run_program(QV_QUORVEL, {"check", "--json", "-d", kit, "-c", "c.cfg"}, work);
    // The output format does not change the status: one error gives 1, as in the plain listing.
    EXPECT_EQ(run.status, 1);
    // The parser throws on anything before or after the document, so this also proves that no
    // summary line or other text is mixed into standard output.
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["file"], "c.cfg");
    EXPECT_EQ(document["errors"], 1);
    EXPECT_EQ(document["warnings"], 0);
    ASSERT_EQ(document["findings"].size(), 1u);
    const nlohmann::json& found = document["findings"][0];
    EXPECT_EQ(found["line"], 4);
    // `RADIO ` takes six columns, so LAUTR starts at 7. LAUTER is one inserted letter away.
    EXPECT_EQ(found["column"], 7);
    EXPECT_EQ(found["severity"], "error");
    EXPECT_EQ(found["id"], "unknown-word");
    EXPECT_EQ(found["command"], 1);
    EXPECT_EQ(found["suggestions"], nlohmann::json::array({"LAUTER"}));
}

// Status 1 means the configuration was read and has errors, status 2 that no check took place.
// Scripts can tell the two apart, and with 2 standard output stays empty.
TEST(QuorvelCheck, EndsWithStatusTwoOnWhatItCannotRead) {
    const std::string work = fresh_directory("unreadable");
    // This file exists so that the case with the directory `nowhere` can fail only because of the
    // kit. The case with `missing.cfg` uses the good kit for the same reason.
    write_file(work + "/c.cfg", "__MAGIC WORD:\nHAUSGEIST\n");
    struct unreadable_case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<unreadable_case> cases = {
        {{"check", "-d", kit, "-c", "missing.cfg"}, "quorvel check: missing.cfg: cannot be read\n"},
        {{"check", "-d", "nowhere", "-c", "c.cfg"},
         "quorvel check: nowhere: not a usable language directory (cannot read nowhere/LNG-41.bin)\n"},
        {{"words", "-d", "nowhere"},
         "quorvel words: nowhere: not a usable language directory (cannot read nowhere/LNG-41.bin)\n"},
    };
    for (const unreadable_case& c : cases) {
        const program_result run = run_program(QV_QUORVEL, c.args, work);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Each message starts with the subcommand that failed, so `check` and `words` differ for
        // the same bad directory.
        EXPECT_EQ(run.err, c.err);
    }
    const program_result usage = run_program(QV_QUORVEL, {"check", "-d", kit}, work);
    EXPECT_EQ(usage.status, 2);
    // Only the beginning is compared, so the usage text itself can change without touching this
    // test.
    EXPECT_TRUE(usage.err.starts_with("quorvel check: both -d LANGUAGE_DIR and -c CONFIG are needed\nusage:"));
}

TEST(QuorvelWords, ListsWhatAConfigurationMaySay) {
    const program_result run = run_program(QV_QUORVEL, {"words", "-d", kit, "roll*"});
    EXPECT_EQ(run.status, 0);
    // A group without a match keeps its heading with the count 0, so the output has the same three
    // parts for any pattern.
    EXPECT_EQ(run.out,
              "Command words (3):\n  ROLLLADEN\n  ROLLLAEDEN\n  ROLLO\n"
              "Magic words (0), with their variants:\n"
              "Extensions (0), with their values:\n");
    const program_result magic = run_program(QV_QUORVEL, {"words", "-d", kit, "hausge?st"});
    // The pattern selects magic words by their own name. The variants of a selected word are then
    // shown in full, even those such as HAUSGAST that do not match. HAUSGEIST is a command word
    // too and so appears in both groups.
    EXPECT_EQ(magic.out,
              "Command words (1):\n  HAUSGEIST\n"
              "Magic words (1), with their variants:\n"
              "  HAUSGEIST: HAUSGAST AUSGEIST MAUSGEIST HAUSKEIST HAUSGEIZ HAUSMEISTER RAUSGEIST HAUSGEISTER\n"
              "Extensions (0), with their values:\n");
    // Here the pattern matches the name of an extension. Its range and its file are given in the
    // JSON document.
    const program_result level = run_program(QV_QUORVEL, {"words", "-d", kit, "--json", "stufenwert"});
    const nlohmann::json document = nlohmann::json::parse(level.out);
    ASSERT_EQ(document["extensions"].size(), 1u);
    EXPECT_EQ(document["extensions"][0]["minimum"], 1);
    EXPECT_EQ(document["extensions"][0]["maximum"], 5);
    EXPECT_EQ(document["extensions"][0]["file"], "LNG-45.bin");
}

// A failure whose message names no line or word: one line on standard error
// (standard output and status as always).
TEST(CompilerHint, NamesTheCheckCommandWhereTheMessageNamesNoPlace) {
    const std::string work = fresh_directory("hint");
    struct hint_case {
        std::string config;
        int status;
        bool hint;
    };
    // A failure alone does not bring the hint: status 15, for a magic word the kit does not have,
    // prints none. A successful run leaves standard error empty as well.
    const std::vector<hint_case> cases = {
        {"__MAGIC WORD:\nHAUSGEIST\n__COMMAND1:\nKINOMODUS AN\n", 1, true},
        {"__MAGIC WORD:\nHAUSGEIST\n__COMMAND1:\nHAUSGEIST\n", 18, true},
        {"__COMMAND1:\nRADIO AN\n", 5, true},
        {"__MAGIC WORD:\nRADIO\n__COMMAND1:\nRADIO AN\n", 15, false},
        {"__MAGIC WORD:\nHAUSGEIST\n__COMMAND1:\nRADIO AN\n", 0, false},
    };
    for (const hint_case& c : cases) {
        // The space in the name makes the hint put it in quotes, so that the printed command can
        // be pasted into a shell.
        write_file(work + "/my home.cfg", c.config);
        const program_result run =
            run_program(QV_COMPILER, {"-d", kit, "-c", "my home.cfg", "-s", "card"}, work);
        // The hint is only an addition: the compiler must still end with the status that belongs
        // to the failure.
        EXPECT_EQ(run.status, c.status) << c.config;
        EXPECT_EQ(run.err, c.hint ? "hint: quorvel check -d " + kit + "/ -c 'my home.cfg' shows the line and the word\n"
                                  : "")
            << c.config;
    }
}

}  // namespace
