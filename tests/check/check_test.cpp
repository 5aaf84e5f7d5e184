// The check library's parts: the kit's spelling rules, the positioned line
// reader, and the findings of configurations that show each warning.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/check.h"
#include "check/source_lines.h"
#include "check/spelling.h"
#include "check/words.h"
#include "config/line_list.h"
#include "tests/check/check_support.h"

namespace {

using check::severity;
using check_test::sample_kit;

// Folding turns a spelling into upper case with AE, OE, UE and SS for umlauts and sharp s. The
// lower-case and the upper-case form of one word must give the same result, because the word
// search and the patterns compare folded text.
TEST(Spelling, FoldsUmlautsAndCaseAsTheKitWritesThem) {
    EXPECT_EQ(check::fold_spelling("rollläden"), "ROLLLAEDEN");
    EXPECT_EQ(check::fold_spelling("ROLLLÄDEN"), "ROLLLAEDEN");
    EXPECT_EQ(check::fold_spelling("Öl Übergröße"), "OEL UEBERGROESSE");
    // These four bytes are no valid UTF-8 sequence, so they are folded one by one as Latin-1: E4
    // gives AE, F6 OE, FC UE and DF SS. A configuration saved in either encoding gets the same
    // folded words.
    EXPECT_EQ(check::fold_spelling("\xE4\xF6\xFC\xDF"), "AEOEUESS");  // Latin-1
    // C3 is the first byte of a UTF-8 umlaut. With no second byte after it there is nothing to
    // fold, and the reader must neither drop it nor look past the end of the text.
    EXPECT_EQ(check::fold_spelling("\xC3"), "\xC3");                   // a cut sequence stays
}

TEST(Spelling, ClosestWordsComeNearestFirstWithinReach) {
    // Two letters are replaced (K by S, E by I) and G is added, which makes three edits.
    EXPECT_EQ(check::edit_distance("KITTEN", "SITTING"), 3u);
    EXPECT_EQ(check::edit_distance("", "ABC"), 3u);
    const std::vector<std::string> words = {"ROLLLADEN", "ROLLLAEDEN", "ROLLO", "RADIO", "STARTE", "GARTEN"};
    // The word searched for is folded first, so ROLLLAEDEN is at distance 0 and ROLLLADEN, one
    // letter shorter, at 1. ROLLO lies at least five edits away and is out of reach.
    EXPECT_EQ(check::closest_words("rollläden", words), (std::vector<std::string>{"ROLLLAEDEN", "ROLLLADEN"}));
    // STARTE needs one edit (drop N) and GARTEN two (drop S, turn T into G). The order in the
    // result comes from the distance: in the word list these two happen to stand in the same
    // order, in the case above the two do not.
    EXPECT_EQ(check::closest_words("STARTEN", words), (std::vector<std::string>{"STARTE", "GARTEN"}));
    EXPECT_TRUE(check::closest_words("KINOMODUS", words).empty());
    EXPECT_EQ(check::closest_words("RADIO", words), (std::vector<std::string>{}));  // itself is not a suggestion
}

// A pattern without `*` or `?` matches anywhere in the name, but one with either of them must
// cover the whole name. Both kinds are folded before the comparison.
TEST(Spelling, PatternsAreGlobsOrSubstrings) {
    struct pattern_case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The empty pattern is a substring of every name and so selects everything. `roll*` fails on
    // TROLL although ROLL is in it, because a glob is tied to both ends. `*ä*` becomes `*AE*` and
    // so finds KAESE.
    const pattern_case cases[] = {
        {"", "RADIO", true},          {"adi", "RADIO", true},      {"roll*", "ROLLLADEN", true},
        {"*laden", "ROLLLADEN", true}, {"roll*", "TROLL", false},   {"r?dio", "RADIO", true},
        {"rollläden", "ROLLLAEDEN", true}, {"*ä*", "KAESE", true},  {"a*b*c", "AXBXC", true},
        {"a*b*c", "AXBXD", false},    {"x", "RADIO", false},
    };
    for (const pattern_case& c : cases) EXPECT_EQ(check::matches_pattern(c.pattern, c.name), c.matches) << c.pattern;
}

// The reader gives the compiler's lines, and the place of each byte.
TEST(SourceLines, AreTheCompilersLinesWithTheirPlaces) {
    // Two backslashes at the end of a line (four in the C++ literal) join it to the next one. The
    // inputs cover a join with and without a space before it, two joins in a row, a join with no
    // line after it, stray carriage returns, blank and comment lines, and a last line without a
    // line feed.
    const std::vector<std::string> files = {
        "a\nb\n", "  licht an  \r\n# comment\n\n  # too\nx # not a comment\n", "LICHT \\\\\nAN\n",
        "LICHT\\\\\nAN\\\\\n# joined\n", "ende \\\\", "\r\r\n\t\n", "no line end",
    };
    const std::string work = fresh_directory("source");
    for (const std::string& bytes : files) {
        write_file(work + "/f.cfg", bytes);
        // The same bytes go to the check's reader from memory and to the compiler's reader from a
        // file. Any difference in the texts would make the check judge other lines than the
        // compiler reads, so a change to one reader has to be made in the other too.
        EXPECT_EQ(check::read_source(bytes, "f.cfg").texts(),
                  config::read_line_list(work + "/f.cfg", config::file_mode::required))
            << bytes;
    }
    const check::source joined = check::read_source("\n   licht \\\\\r\n  an\n", "f.cfg");
    ASSERT_EQ(joined.lines.size(), 1u);
    EXPECT_EQ(joined.lines[0].text, "LICHT   AN");
    EXPECT_EQ(joined.lines[0].at(0).line, 2u);
    EXPECT_EQ(joined.lines[0].at(0).column, 4u);
    EXPECT_EQ(joined.lines[0].at(8).line, 3u);  // "AN" on the next line
    EXPECT_EQ(joined.lines[0].at(8).column, 3u);
    // A carriage return inside a line is dropped; the bytes after it keep
    // their columns.
    const check::source stray = check::read_source("ab\rcd\n", "f.cfg");
    ASSERT_EQ(stray.lines.size(), 1u);
    EXPECT_EQ(stray.lines[0].text, "ABCD");
    EXPECT_EQ(stray.lines[0].at(1).column, 2u);
    EXPECT_EQ(stray.lines[0].at(2).column, 4u);
    // An index beyond the text gives the place of its last byte, here D in column 5, so a finding
    // about the end of a line still gets a real column.
    EXPECT_EQ(stray.lines[0].at(99).column, 5u);  // beyond the end: the last byte
}

// A space after the two backslashes, or a single backslash, is a broken join. The reader notes it
// as a problem and keeps the line unjoined, so C and D are still read and their findings can be
// shown in the same run.
TEST(SourceLines, RecordTheBreaksTheCompilerStopsAtAndGoOn) {
    const check::source read = check::read_source("A \\\\ \nB \\\nC\nD\n", "f.cfg");
    ASSERT_EQ(read.problems.size(), 2u);
    EXPECT_EQ(read.problems[0].where.line, 1u);
    // Column 4 is the second backslash, the last byte left once the trailing space is trimmed.
    EXPECT_EQ(read.problems[0].where.column, 4u);
    EXPECT_EQ(read.problems[1].where.line, 2u);
    EXPECT_EQ(read.texts(), (config::text_list{"A \\\\", "B \\", "C", "D"}));
}

// The part of a finding that the table below compares. Message text, code and command number are
// left out, so rewording a message does not break these cases.
struct expected_finding {
    std::size_t line, column;
    severity level;
    std::string id;
};

// The order of the report is kept, so comparing the result also checks the order in which findings
// are shown.
std::vector<expected_finding> found(const check::report& report) {
    std::vector<expected_finding> list;
    for (const check::finding& f : report.findings) list.push_back({f.line, f.column, f.level, f.id});
    return list;
}

// Comparing two vectors with EXPECT_EQ needs this operator. It must stay in the namespace of the
// type, where argument-dependent lookup finds it.
bool operator==(const expected_finding& a, const expected_finding& b) {
    return a.line == b.line && a.column == b.column && a.level == b.level && a.id == b.id;
}

// GoogleTest finds this function by its name and argument type and uses it in failure messages,
// which then read like `3:1 warning repeated-key` instead of a dump of bytes.
void PrintTo(const expected_finding& f, std::ostream* out) {
    *out << f.line << ":" << f.column << (f.level == severity::error ? " error " : " warning ") << f.id;
}

// Each warning in a small configuration the compiler accepts (status 0).
TEST(Findings, WarnAboutWhatTheCompilerSilentlyIgnoresOrChanges) {
    struct warning_case {
        const char* name;
        std::string config;
        std::vector<expected_finding> findings;
        // Extra compiler arguments. An entry here also sets `optimizer_off` for the check, so `-o`
        // is the one option that may stand here unless the loop below is changed.
        std::vector<std::string> options = {};
    };
    const std::string magic = "__MAGIC WORD:\nHAUSGEIST\n";
    // Columns count from 1: `__COMMAND1:` has 11 characters and a space follows, so the text after
    // it is at column 13. The hash case also holds an error, since `LOUD # ruhig` as a whole is no
    // valid value, and there the compiler has to fail.
    const std::vector<warning_case> cases = {
        {"repeated key", "__NOISE:\nLOUD\n__NOISE:\nQUIET\n" + magic + "__COMMAND1:\nRADIO AN\n",
         {{3, 1, severity::warning, "repeated-key"}}},
        {"repeated command", magic + "__COMMAND1:\nRADIO AN\n__COMMAND1:\nRADIO AUS\n__COMMAND2:\nALLES AUS\n",
         {{5, 1, severity::warning, "repeated-command"}}},
        {"text after the key", magic + "__COMMAND1: radio an\n__COMMAND2:\nALLES AUS\n",
         {{3, 13, severity::warning, "text-after-key"}}},
        {"setting beside its key", "__NOISE: LOUD\nQUIET\n" + magic + "__COMMAND1:\nRADIO AN\n",
         {{1, 10, severity::warning, "text-after-key"}}},
        {"line outside any section", "RADIO\n" + magic + "__COMMAND1:\nRADIO AN\n",
         {{1, 1, severity::warning, "outside-section"}}},
        {"almost a key", "NOISE:\nLOUD\n" + magic + "__COMMAND1:\nRADIO AN\n",
         {{1, 1, severity::warning, "almost-key"}, {2, 1, severity::warning, "outside-section"}}},
        {"key without colon", "__NOISE\nLOUD\n" + magic + "__COMMAND1:\nRADIO AN\n",
         {{1, 1, severity::warning, "key-without-colon"}, {2, 1, severity::warning, "outside-section"}}},
        {"value missing at the end", magic + "__COMMAND1:\nRADIO AN\n__NOISE:\n",
         {{5, 1, severity::warning, "missing-value"}}},
        {"fuzzy key", "__FUZZY:\n5\n" + magic + "__COMMAND1:\nRADIO AN\n", {{1, 1, severity::warning, "fuzzy-ignored"}}},
        {"hash after text", magic + "__COMMAND1:\nRADIO AN\n__NOISE:\nLOUD # ruhig\n",
         {{6, 6, severity::warning, "hash-not-comment"}, {6, 1, severity::error, "invalid-value"}}},
        {"command without phrase", magic + "__COMMAND1:\n__COMMAND2:\nRADIO AN\n",
         {{3, 1, severity::warning, "empty-command"}}},
        {"last line of the file", magic + "__COMMAND1:\nRADIO AN\nRADIO AUS\n",
         {{5, 1, severity::warning, "last-line-ignored"}}},
        {"command removes a variant", magic + "__COMMAND1:\nHAUSGEIZ\n__COMMAND2:\nRADIO AN\n",
         {{4, 1, severity::warning, "removes-variant"}}},
        {"duplicates allowed without the optimizer", magic + "__COMMAND1:\nRADIO AN\n__COMMAND2:\nRADIO AN\n", {},
         {"-o"}},
    };
    const std::string work = fresh_directory("warnings");
    const std::string config_path = work + "/device.cfg";
    for (const warning_case& c : cases) {
        write_file(config_path, c.config);
        check::check_options options;
        // The check has to assume the same optimizer setting as the compiler run below. With `-o`
        // two commands may share a phrase, and the report stays empty.
        options.optimizer_off = !c.options.empty();
        const check::report report = check::check_configuration_file(sample_kit, config_path, options);
        std::vector<expected_finding> expected = c.findings;
        // Reports come sorted by place, while the table may list the main finding first: 6:6
        // before 6:1 in the hash case. Only the expected list is sorted here, so a report in the
        // wrong order still fails.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return std::tie(a.line, a.column) < std::tie(b.line, b.column); });
        EXPECT_EQ(found(report), expected) << c.name << "\n" << check_test::listing(report);
        const bool fails = report.errors() > 0;
        // The compiler must fail exactly when the report holds an error. Warnings alone leave its
        // status at 0.
        EXPECT_EQ(check_test::compiler_status(sample_kit, config_path, work + "/card", c.options) != 0, fails)
            << c.name;
    }
}

// The limit bounds the findings that are stored, not the totals: those left out are still counted
// by severity.
TEST(Findings, BeyondTheLimitAreCountedNotKept) {
    check::check_options options;
    options.max_findings = 2;
    const check::report report = check::check_configuration(
        sample_kit, "c.cfg", "__MAGIC WORD:\nHAUSGEIST\n__COMMAND1:\nA B C D E F G\nX\n", options);
    // Kept: the first two made (the ignored last line X, the word A).
    ASSERT_EQ(report.findings.size(), 2u);
    EXPECT_EQ(report.findings[0].id, "unknown-word");
    EXPECT_EQ(report.findings[1].id, "last-line-ignored");
    // The seven words A to G are unknown. One is kept and six are only counted, and the summary
    // adds both. X adds no error, because its line is ignored.
    EXPECT_EQ(report.omitted_errors, 6u);
    EXPECT_EQ(report.omitted_warnings, 0u);
    EXPECT_EQ(check::summary_line(report), "7 errors, 1 warning");
}

TEST(Findings, WarnWhenTheStabiliserIsSwitchedOff) {
    const std::map<std::string, std::string> sources =
        check_test::small_kit("HALLO\nLICHT\n", "HALLO h a l o\nLICHT l a o\n", "LICHT\n@END\nLICHT 1\n");
    // The vocabulary of this kit is just HALLO and LICHT, so none of the exit words named in the
    // message below is in it.
    const std::string kit = build_language_kit("limited", sources);
    const std::string text = "__MAGIC WORD:\nHALLO\n__COMMAND1:\nLICHT\n";
    check::check_options no_trial;
    no_trial.trial_compile = false;  // the kit's lexicon is too small for a network
    const check::report report = check::check_configuration(kit, "c.cfg", text, no_trial);
    // The three variant warnings share place and id and still stay separate entries.
    EXPECT_EQ(found(report), (std::vector<expected_finding>{
                                 {1, 1, severity::warning, "stabiliser-off"},
                                 {2, 1, severity::warning, "variant-not-in-vocabulary"},
                                 {2, 1, severity::warning, "variant-not-in-vocabulary"},
                                 {2, 1, severity::warning, "variant-not-in-vocabulary"}}))
        << check_test::listing(report);
    EXPECT_EQ(report.findings[0].text,
              "the end-state stabiliser is switched off: no exit word (KELVARO, MIRENTU, UNTERHALTUNG) is left for "
              "it in the vocabulary");
    EXPECT_EQ(report.findings[0].code, 20);
}

TEST(Words, ListTheKitsWordsMagicWordsAndExtensions) {
    const check::word_catalogue all = check::list_words(sample_kit);
    EXPECT_GT(all.command_words.size(), 200u);
    ASSERT_EQ(all.magic_words.size(), 3u);
    EXPECT_EQ(all.magic_words[0].word, "HAUSGEIST");
    EXPECT_EQ(all.magic_words[0].variants.size(), 8u);
    ASSERT_EQ(all.extensions.size(), 2u);
    EXPECT_EQ(all.extensions[0].word, "ZAHL");
    // Values are pairs of spoken word and number. NULL is the German word for zero, not a missing
    // value.
    EXPECT_EQ(all.extensions[0].values.front(), (std::pair<std::string, std::int32_t>{"NULL", 0}));

    const check::word_catalogue some = check::list_words(sample_kit, "*geist*");
    EXPECT_TRUE(some.command_words.empty() || some.command_words[0].find("GEIST") != std::string::npos);
    ASSERT_EQ(some.magic_words.size(), 1u);
    // An extension with neither a matching name nor a matching value is left out altogether, not
    // listed with an empty value list.
    EXPECT_TRUE(some.extensions.empty());
    const check::word_catalogue values = check::list_words(sample_kit, "fünf");
    ASSERT_FALSE(values.extensions.empty());
    // The pattern folds to FUENF and matches value names here, not the name ZAHL. The extension
    // stays in the list with just the values that match.
    EXPECT_EQ(values.extensions[0].values, (std::vector<std::pair<std::string, std::int32_t>>{
                                              {"FUENF", 5}, {"FUENFZEHN", 15}, {"FUENFUNDZWANZIG", 25}, {"FUENFZIG", 50}}));
}

}  // namespace
