// The vocabulary's word helpers and the joining of grammar lines.
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "grammar/grammar_writer.h"
#include "grammar/vocabulary.h"
#include "config/line_list.h"
#include "formats/scramble.h"
#include "tests/support/failures.h"
#include "tests/support/test_support.h"

namespace {

using namespace grammar;

// strip_underscores changes the list in place and returns the changed words in their new form and
// in list order. A word that had no underscore appears in the list but not in the returned value.
TEST(StripUnderscores, RemovesEveryUnderscoreAndCopiesOnlyChangedWords) {
    struct strip_case {
        text_list words;
        text_list stripped;
        // The return value of the call, while stripped is what the list itself must hold
        // afterwards.
        text_list output;
    };
    // In the third row AN has no underscore and is absent from the output. The word "_" becomes an
    // empty word but keeps its place, so the list still has four entries and no later word would
    // move up.
    const std::vector<strip_case> cases = {
        {{}, {}, {}},
        {{"LICHT", "AN"}, {"LICHT", "AN"}, {}},
        {{"LICHT_2", "AN", "X_Y_Z", "_"}, {"LICHT2", "AN", "XYZ", ""}, {"LICHT2", "XYZ", ""}},
        {{"__A__"}, {"A"}, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        // The call writes to its argument and the case is const, so it works on a copy.
        text_list words = c.words;
        EXPECT_EQ(strip_underscores(words), c.output);
        EXPECT_EQ(words, c.stripped);
    }
}

// The index answers as the walk through the list does: exact bytes, so case,
// underscores left in a word and high bytes count; duplicates are found once.
TEST(WordIndex, AnswersAsTheWalk) {
    text_list many;
    // 100003 is prime, so the 5000 numbers all differ. They are not in sorted order: k = 12 gives
    // W95028 and k = 13 wraps round to W2944. The largest product, 4999 * 7919, is about 39.6
    // million and fits an int.
    for (int k = 0; k < 5000; ++k) many.push_back("W" + std::to_string(k * 7919 % 100003));
    const std::vector<std::pair<text_list, text_list>> cases = {
        {{}, {"", "A"}},
        {{"A", "A", "AB", "A"}, {"A", "AB", "B", "", "a", "AA"}},
        {{"LICHT", "licht", "LICHT_AN", "X_"}, {"LICHT", "licht", "Licht", "LICHTAN", "LICHT_AN", "X", "X_", "_"}},
        {{"", "\xC4RGER", "\xE4", "A B"}, {"", "\xC4RGER", "\xC4", "\xE4", "A", "A B", "AB"}},
        {many, {"W0", "W7919", many.back(), many[2500], "W1", "W", "W79190", many.back() + "0"}},
    };
    for (const auto& [words, queries] : cases) {
        // The index is built from the same list that is passed along with it below; the pair
        // belongs together.
        const word_index index(words);
        for (const std::string& word : queries) {
            SCOPED_TRACE(testing::PrintToString(word));
            // The overload without an index supplies the expected answer, so a change to the
            // matching rule has to be made in both overloads.
            EXPECT_EQ(vocabulary_contains(words, index, word), vocabulary_contains(words, word));
        }
        // Guards against both overloads being wrong together: a word taken from the list must give
        // 0, the answer for a found word.
        for (const std::string& word : words) EXPECT_EQ(vocabulary_contains(words, index, word), 0);
    }
    // An index asked with another list never reads past it.
    const word_index index(many);
    // W0 is the first word in both lists, so the place the index knows for it also holds in the
    // shorter list.
    EXPECT_EQ(vocabulary_contains(text_list{"W0"}, index, "W0"), 0);
    // The index knows this word at place 4999, but the list passed with it is empty, so the answer
    // must be -1, not found.
    EXPECT_EQ(vocabulary_contains(text_list{}, index, many.back()), -1);
}

// --- The word list streamed from its file -----------------------------------

// The answers of the list held whole: read, underscores removed, walked.
std::int32_t held_answer(const std::string& path, const std::string& word) {
    // The underscores are removed from the list only, not from the word asked. A list line
    // LICHT_AN therefore answers to LICHTAN and no longer to LICHT_AN.
    text_list words = config::read_line_list(path, config::file_mode::required);
    strip_underscores(words);
    return vocabulary_contains(words, word);
}

// Every word is answered as the list held whole answers it: the words
// expected before the first read, those asked later (one more read each,
// remembered) and those announced with expect(); at every buffer size.
TEST(StreamedWordList, AnswersAsTheListHeldWhole) {
    // One path serves all cases; each case overwrites the file before any list is built on it.
    const std::string path = fresh_directory("word-list-streamed") + "/LNG-41.bin";
    struct list_case {
        std::string bytes;
        text_list expected;
        text_list asked;  // asked as well, some of them not expected
    };
    // The expected words include some that the file does not hold, such as KUECHE in the second
    // row, because a missing word must be answered from the first read just as a present one is.
    const std::vector<list_case> cases = {
        {"", {"A", ""}, {"A", "", "B"}},
        {"LICHT\nAN\nAUS\n", {"LICHT", "AUS", "KUECHE"}, {"LICHT", "AN", "AUS", "KUECHE", "licht", "LICH", "LICHTE"}},
        // Lower case, CR LF, blanks, comments, duplicates.
        {"licht\r\n  an \t\r\n# AUS\r\nAn\r\nLICHT\r", {"LICHT", "AN", "AUS", "# AUS"},
         {"LICHT", "AN", "AUS", "# AUS", "licht", "An"}},
        // Underscores go, also to nothing.
        {"LICHT_AN\n_\nX__Y\n_ A\n", {"LICHTAN", "LICHT_AN", "", "XY"}, {"LICHTAN", "", " A", "XY", "X_Y", "_"}},
        // Continuations join lines; a pending one at the end keeps its backslashes.
        {"LICHT \\\\\nAN\nKUE\\\\\r\nCHE\nAUS\\\\", {"LICHT AN", "KUECHE", "LICHT"},
         {"LICHT AN", "KUECHE", "AN", "AUS\\\\", "AUS"}},
        // Words longer than the filter's lengths, and high bytes.
        {std::string(70, 'W') + "\n" + std::string(80, 'W') + "\n\xC4RGER\n", {std::string(70, 'W'), "\xC4RGER"},
         {std::string(70, 'W'), std::string(80, 'W'), std::string(75, 'W'), "\xC4RGER", "\xE4RGER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        write_file(path, c.bytes);
        // A buffer of 1 separates every pair of bytes, and 3 cuts words, CR LF pairs and
        // continuations at varying points. The list of long words has 158 bytes, so 64 still cuts
        // that one, while 65536 takes every list whole.
        for (std::size_t buffer : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{65536}}) {
            SCOPED_TRACE(buffer);
            // Built anew for each buffer size, so an answer remembered at one size cannot stand in
            // for a read at the next.
            const word_list list(path, c.expected, buffer);
            for (const text_list* words : {&c.expected, &c.asked})
                for (const std::string& word : *words) {
                    SCOPED_TRACE(testing::PrintToString(word));
                    EXPECT_EQ(vocabulary_contains(list, word), held_answer(path, word));
                    EXPECT_EQ(vocabulary_contains(list, word), held_answer(path, word));  // remembered
                }
            // Starts with no expected words; they arrive through expect() after construction and
            // before the first question. expect() works on a const list, as the questions do.
            const word_list announced(path, {}, buffer);
            announced.expect(c.asked);
            for (const std::string& word : c.asked) EXPECT_EQ(vocabulary_contains(announced, word), held_answer(path, word));
        }
    }
}

// Generated lists (plain words, lower case, underscores, CR, blanks,
// comments, continuations) and random words asked, expected or not.
TEST(StreamedWordList, GeneratedListsAnswerAsHeldWhole) {
    // The fixed seed together with the plain remainder gives the same lists on every platform,
    // since the standard fixes the output of mt19937 but not that of the distributions. Adding a
    // draw or changing the order of draws changes all later rounds.
    std::mt19937 random(1412);
    // The line feed stands here three times to make lines short, so that the short words asked
    // below have a real chance of being in the list. The piece with backslashes is a continuation:
    // two of them and a line feed.
    const std::vector<std::string> pieces = {"A", "B", "AB", "a", "_", " ", "\r", "\n", "\n", "\n", "#", "\\\\\n", "BA"};
    // Joins count random pieces; a count of 0 gives an empty text, which serves both as an empty
    // file and as an empty word.
    auto text = [&](std::size_t count) {
        std::string bytes;
        for (std::size_t k = 0; k < count; ++k) bytes += pieces[random() % pieces.size()];
        return bytes;
    };
    const std::string path = fresh_directory("word-list-generated") + "/LNG-41.bin";
    for (int round = 0; round < 400; ++round) {
        const std::string bytes = text(random() % 40);
        SCOPED_TRACE(testing::PrintToString(bytes));
        write_file(path, bytes);
        text_list expected, asked;
        // Words of at most two pieces. They may contain blanks, line feeds or underscores, which
        // no caller has tidied, and the answers must still agree.
        for (int k = 0; k < 6; ++k) expected.push_back(text(random() % 3));
        for (int k = 0; k < 6; ++k) asked.push_back(text(random() % 3));
        // Optional because the constructor may fail, and because the list has to outlive the
        // lambda that builds it.
        std::optional<word_list> list;
        std::optional<diagnostics::failure> held;
        // The whole-list reader decides whether these bytes are an error at all. Its result is
        // dropped; only the failure is kept for comparison.
        try {
            config::read_line_list(path, config::file_mode::required);
        } catch (const diagnostics::failure& stop) {
            held = stop;
        }
        // Between 1 and 20 bytes, so that many of the generated texts need several reads.
        const std::size_t buffer = 1 + random() % 20;
        const std::optional<diagnostics::failure> streamed = failure_of([&] { list.emplace(path, expected, buffer); });
        // Has to be an ASSERT: the lines below dereference streamed when held has a failure and
        // list when it has none, and either would be empty if the two readers disagreed.
        ASSERT_EQ(streamed.has_value(), held.has_value());
        if (held) {
            // Both readers must give the same message, not merely both fail. No list was built in
            // this round, so there is nothing to ask.
            EXPECT_EQ(std::string(streamed->what()), std::string(held->what()));
            continue;
        }
        for (const text_list* words : {&expected, &asked})
            for (const std::string& word : *words) {
                SCOPED_TRACE(testing::PrintToString(word));
                EXPECT_EQ(vocabulary_contains(*list, word), held_answer(path, word));
            }
    }
}

// The first read goes through the whole list for its errors, even when no
// word is expected.
TEST(StreamedWordList, ErrorsOfTheListAtTheFirstRead) {
    const std::string dir = fresh_directory("word-list-errors");
    // The failure comes from the constructor itself; no word has to be asked first.
    EXPECT_EQ(failure_output([&] { word_list(dir + "/LNG-41.bin", {"A"}); }, 2),
              "File : \"" + dir + "/LNG-41.bin \" not found\n");
    // The third line has 102 bytes and ends in a single backslash, unlike the two backslashes of
    // the continuations above.
    write_file(dir + "/LNG-41.bin", "A\nB\n" + std::string(100, 'C') + " \\\nD\n");
    // The expected text is whatever read_line_list prints for the same file, so the wording is not
    // repeated here. Buffers of 1 and 7 bytes spread the long line over many reads, and the output
    // must not depend on that.
    for (std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{65536}})
        EXPECT_EQ(failure_output([&] { word_list(dir + "/LNG-41.bin", {}, buffer); }, 4),
                  failure_output([&] { config::read_line_list(dir + "/LNG-41.bin", config::file_mode::required); },
                                 4));
}

// A list of n lines gets n - 1 line feeds. The empty line in the middle of the third case
// therefore shows as two line feeds in a row.
TEST(JoinLines, JoinsWithLineFeedsAndNoneAtTheEnd) {
    const std::vector<std::pair<text_list, std::string>> cases = {
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "", "B C"}, "A\n\nB C"},
    };
    for (const auto& [lines, joined] : cases) EXPECT_EQ(join_lines(lines), joined);
}

// --- Damaged language files: error 16 at read time, with file, line and
// reason on standard error ---------------------------------------------------

namespace damaged {

// Every line is encoded with the same key. The line feed is added after encoding, so the reader
// can split the file into lines before decoding.
std::string stored_table(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += formats::scramble::encode_line(line, formats::scramble::table_key) + "\n";
    return bytes;
}

// The key rises by one with each line, empty ones included, so the stored bytes of a line depend
// on its place in the file.
std::string stored_extension(const std::vector<std::string>& lines) {
    std::string bytes;
    unsigned key = formats::scramble::first_line_key;
    for (const std::string& line : lines) bytes += formats::scramble::encode_line(line, key++) + "\n";
    return bytes;
}

// What the program prints for error 16 of path with this detail line.
std::string format_error(const std::string& path, const std::string& detail) {
    // The blank before the closing quote is part of the printed text. The detail line follows the
    // error block and repeats the path.
    return error_block("File : \"" + path + " \" not in proper format", 16) + "File : \"" + path + " \" " + detail +
           "\n";
}

TEST(DamagedLanguageFiles, MagicWordRowsNeedSixVariants) {
    const std::string path = fresh_directory("vocabulary-magic") + "/LNG-21.bin";
    write_file(path, stored_table({"HALLO A B C D E F ", "", "KURZ A B C D E "}));
    EXPECT_EQ(failure_output([&] { read_magic_word_table(path); }, 16),
              format_error(path, "line 3: magic word KURZ has 5 sound-alike variants, at least 6 are needed"));
    // Characters after the last blank form no field.
    write_file(path, stored_table({"HALLO A B C D E F"}));
    EXPECT_EQ(failure_output([&] { read_magic_word_table(path); }, 16),
              format_error(path, "line 1: magic word HALLO has 5 sound-alike variants, at least 6 are needed"));
    // Lower case in the file comes back as upper case, for the magic word and its variants alike.
    write_file(path, stored_table({"hallo a b c d e f "}));
    EXPECT_EQ(read_magic_word_table(path), (magic_table{{"HALLO", {"A", "B", "C", "D", "E", "F"}}}));
}

TEST(DamagedLanguageFiles, ExtensionFiles) {
    const std::string path = fresh_directory("vocabulary-extension") + "/zahl";
    struct extension_case {
        std::vector<std::string> lines;
        std::string detail;  // "" when the file is good
    };
    const std::vector<extension_case> cases = {
        {{"(", "EINS", "|", "ZWEI", ")", "@END", "EINS 1", "ZWEI 2"}, ""},
        {{"(EINS", "|", "ZWEI", ")", "@END"}, "line 1: grammar token \"(EINS\" joins an operator to other characters"},
        {{"(", "EINS", "|", "ZWEI)", "@END"}, "line 4: grammar token \"ZWEI)\" joins an operator to other characters"},
        {{"EINS", "@END", "EINS 1", "EINS 1"}, "line 4: spoken word EINS has a second value"},
        {{"EINS", "@END", "EINS 1", "ZWEI 2"}, "line 4: spoken word ZWEI is not among the grammar tokens"},
        {{"EINS", "@END", "@END 5", "(EINS 1"}, "line 4: spoken word (EINS is not among the grammar tokens"},
        {{"EINS", "@END", "EINS"}, "line 3: the value of EINS is not a decimal number of 32 bits"},
        {{"EINS ZWEI", "@END"}, "line 1: a grammar token with a blank"},
    };
    for (const extension_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines));
        write_file(path, stored_extension(c.lines));
        if (c.detail.empty()) {
            // Operators stay among the tokens as words of their own, while the end marker does not
            // appear there.
            extension_file read = read_extension_file(path, formats::scramble::end_marker);
            EXPECT_EQ(read.tokens, (text_list{"(", "EINS", "|", "ZWEI", ")"}));
            EXPECT_EQ(read.values, (extension_value_map{{"EINS", 1}, {"ZWEI", 2}}));
        } else {
            EXPECT_EQ(failure_output([&] { read_extension_file(path, formats::scramble::end_marker); }, 16),
                      format_error(path, c.detail));
        }
    }
    // The second line is one byte over the limit of 65536 and gives error 24 instead of 16. The
    // file is written directly, without stored_extension.
    write_file(path, "1 2\n" + std::string(65537, '7') + "\n");
    EXPECT_EQ(failure_output([&] { read_extension_file(path, formats::scramble::end_marker); }, 24),
              error_block("File : \"" + path + " \" too large: line 2 is longer than 65536 bytes", 24));
}

// LNG-43.bin names extension files inside the language directory only; its
// names must not be vocabulary words, which commands would take for words.
TEST(DamagedLanguageFiles, ExtensionList) {
    // The directory already ends in a slash and path adds another. The doubled slash must stay,
    // since the expected messages quote the path exactly as the store builds it.
    const std::string directory = fresh_directory("vocabulary-list") + "/";
    const std::string path = directory + "/LNG-43.bin";
    struct list_case {
        std::string bytes;
        std::string detail;
    };
    const std::string not_plain = " is not a plain file name of the language directory";
    // The empty line ends the list, so the IGNORED row after it is not checked although its name
    // would be refused. A line of blanks is not an empty line and is an error. A row without a
    // file name is refused with an empty name in the message.
    const std::vector<list_case> cases = {
        {"ZAHL zahl\nFARBE farbe\n\nIGNORED ../x\n", ""},
        {"ZAHL zahl\n   \nFARBE farbe\n", "line 2: a line of blanks only (the list ends at an empty line)"},
        {"ZAHL ../../etc/passwd\n", "line 1: extension ZAHL: \"../../etc/passwd\"" + not_plain},
        {"ZAHL zahl\nFARBE ..\n", "line 2: extension FARBE: \"..\"" + not_plain},
        {"ZAHL /etc/passwd\n", "line 1: extension ZAHL: \"/etc/passwd\"" + not_plain},
        {"ZAHL sub/zahl\n", "line 1: extension ZAHL: \"sub/zahl\"" + not_plain},
        {"ZAHL sub\\zahl\n", "line 1: extension ZAHL: \"sub\\zahl\"" + not_plain},
        {"ZAHL C:zahl\n", "line 1: extension ZAHL: \"C:zahl\"" + not_plain},
        {"ZAHL\n", "line 1: extension ZAHL: \"\"" + not_plain},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        write_file(path, c.bytes);
        // A new store for each case, so nothing read from the preceding file can answer for this
        // one.
        extension_store store(directory);
        if (c.detail.empty()) {
            EXPECT_EQ(store.extension_list(), (text_list{"ZAHL", "FARBE"}));
            // Ids follow the order of the list, counting from first_extension_id; FARBE is the
            // second entry.
            EXPECT_EQ(store.extension_id("FARBE"), first_extension_id + 1);
            EXPECT_EQ(store.file_path("FARBE"), directory + "farbe");
        } else {
            EXPECT_EQ(failure_output([&] { store.extension_list(); }, 16), format_error(path, c.detail));
        }
    }
    write_file(path, "ZAHL zahl\nLICHT licht\n");
    // Two stores on the same file: the first is checked against words that share nothing with its
    // extension names, the second against a list that contains LICHT. The message gives the line
    // of LICHT in the extension list, not its place among the words.
    extension_store apart(directory);
    apart.extension_list();
    apart.check_outside({"RADIO", "AN"});
    extension_store overlapping(directory);
    overlapping.extension_list();
    EXPECT_EQ(failure_output([&] { overlapping.check_outside({"RADIO", "LICHT"}); }, 16),
              format_error(path, "line 2: extension LICHT is a word of the vocabulary LNG-41.bin"));
}

}  // namespace damaged

}  // namespace
