// The command and settings table "boot5521.bin", written from prepared maps.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "config/config_file.h"
#include "device/device_image.h"
#include "grammar/vocabulary.h"
#include "tests/device/device_test_helpers.h"
#include "tests/support/failures.h"

namespace {

using namespace device;
using grammar::extension_store;

// Checks the bytes of "boot5521.bin" without running the whole compiler. A test fills a
// table_input, write_table turns it into the arguments of write_command_table, and the file read
// back is compared with a list of 16-bit words passed through table_bytes. Expected lists follow
// the file's order: header, magic words, variant groups, commands, commands with extensions,
// extension values, nine settings, fuzzy level. Failure tests compare the printed error block for
// a given status instead. The constant here fills slots that hold no word index.
constexpr std::int32_t empty = 0xFFFF;

// Everything write_command_table reads, with a small vocabulary: magic word
// KELVIN with seven variants, words LICHT AN STUFE AUS, extensions NUMBERS
// (EINS ZWEI DREI) and COLOURS (ROT BLAU).
struct table_input {
    text_list magic_words = {"KELVIN"};
    // Only variants listed here enter a magic word's group. Left empty, KELVIN's group shrinks to
    // the single word 0.
    text_list entry_words;
    magic_table magic_word_table = {
        {"KELVIN", {"V1", "V2", "V3", "V4", "V5", "V6", "V7"}},
        {"HALLO", {"HALO"}},
    };
    // First step of resolving a phrase id: the id is matched against the numbers here, so 2 means
    // AN. Ids from 256 on are extensions instead.
    word_number_map word_ids = {{"_SIL", 0}, {"LICHT", 1}, {"AN", 2}, {"STUFE", 3}, {"AUS", 4}};
    // Second step: the word found by id is looked up here, and this index goes into the table. AN
    // has id 2 but index 4, so mixing up the two maps changes the bytes. HALLO and HALO are left
    // out, which the case with the missing magic word relies on.
    word_number_map word_index = {{"KELVIN", 7}, {"V1", 20}, {"V2", 21}, {"V3", 22}, {"V4", 23},
                                  {"V5", 24},    {"V6", 25},  {"V7", 26},  {"LICHT", 3}, {"AN", 4},
                                  {"STUFE", 5},  {"AUS", 6},  {"EINS", 10}, {"ZWEI", 11}, {"DREI", 12},
                                  {"ROT", 13},   {"BLAU", 14}};
    std::map<int, std::vector<std::int32_t>> commands;  // command number 1..40 -> phrase ids
    text_list config_lines;
    std::int32_t fuzzy = 3;
};

// The order of the names gives the extension numbers: NUMBERS is 256 and COLOURS 257. Each store
// call adds the grammar tokens and the value of each spoken word.
extension_store example_extensions() {
    extension_store store("", {"NUMBERS", "COLOURS"});
    store.store("NUMBERS", {{"(", "EINS", "|", "ZWEI", "|", "DREI", ")"}, {{"EINS", 1}, {"ZWEI", 2}, {"DREI", 3}}});
    store.store("COLOURS", {{"(", "ROT", "|", "BLAU", ")"}, {{"ROT", 1}, {"BLAU", 2}}});
    return store;
}

// Turns command numbers into list positions, so command 1 lands at 0 and command 40 at 39. Keys
// must stay within 1 to 40, as the subscript goes straight into the 40 lists; numbers not named
// keep an empty list.
phrase_id_lists phrases_of(const std::map<int, std::vector<std::int32_t>>& commands) {
    phrase_id_lists phrases(40);
    for (const auto& [number, ids] : commands) phrases[number - 1] = ids;
    return phrases;
}

// Takes the phrase lists apart from input.commands, so that failure tests can pass lists of the
// wrong count or content. The configuration is parsed here on each call, before the table is
// begun.
void write_table(const std::string& directory, const table_input& input, const phrase_id_lists& phrases,
                 const extension_store& extensions = example_extensions()) {
    const config::configuration configuration = config::parse_configuration(input.config_lines);
    write_command_table(card_paths::direct(directory + "/"),
                        {input.entry_words, input.magic_word_table, input.word_ids, input.word_index, phrases,
                         input.magic_words, extensions, configuration, input.fuzzy});
}

std::string table_of(const table_input& input) {
    const std::string directory = fresh_directory("device-table");
    write_table(directory, input, phrases_of(input.commands));
    return read_file(directory + "/boot5521.bin");
}

// Section 4 for the given command entries (n, then the words); the others empty.
std::vector<std::int32_t> command_section(const std::map<int, std::vector<std::int32_t>>& entries) {
    std::vector<std::int32_t> words;
    for (int number = 1; number <= 40; ++number) {
        auto entry = entries.find(number);
        // A command without an entry still takes one word, its length 0. With only command 1 = {3,
        // 4} the section is 2, 3, 4 and 39 zeros, 42 words in all.
        if (entry == entries.end()) {
            words.push_back(0);
            continue;
        }
        words.push_back(static_cast<std::int32_t>(entry->second.size()));
        words.insert(words.end(), entry->second.begin(), entry->second.end());
    }
    return words;
}

std::vector<std::int32_t> join(std::initializer_list<std::vector<std::int32_t>> parts) {
    std::vector<std::int32_t> words;
    for (const auto& part : parts) words.insert(words.end(), part.begin(), part.end());
    return words;
}

const std::vector<std::int32_t> header = {40, 1, 5, 0, 0, 1};
// The nine settings when the configuration names none. The cases below show the positions: room
// size is first, noise second, dynamic sixth and display ninth.
const std::vector<std::int32_t> default_settings = {-12, 4, 0, 1, 1, 6, 1, 3, 2};

TEST(CommandTable, WorkedExampleIsEightyWords) {
    table_input input;
    input.magic_words = {"MAGIC"};
    input.magic_word_table = {{"MAGIC", {"VARIANT1", "VARIANT2"}}};
    // VARIANT1 is no entry word, so the group of MAGIC holds one index, that of VARIANT2: 1, 9.
    input.entry_words = {"MAGIC", "VARIANT2"};
    input.word_ids = {{"_SIL", 0}, {"W3", 1}, {"W4", 2}, {"W5", 3}};
    input.word_index = {{"MAGIC", 7}, {"VARIANT1", 8}, {"VARIANT2", 9}, {"W3", 3}, {"W4", 4},
                        {"W5", 5},    {"EINS", 10},    {"ZWEI", 11}};
    input.commands = {{1, {1, 2}}, {2, {3, 256}}};
    extension_store extensions = example_extensions();
    // Storing NUMBERS again replaces the entry from example_extensions, so DREI is gone and needs
    // no word index here.
    extensions.store("NUMBERS", {{"(", "EINS", "|", "ZWEI", ")"}, {{"EINS", 1}, {"ZWEI", 2}}});
    const std::string directory = fresh_directory("device-table-example");
    write_table(directory, input, phrases_of(input.commands), extensions);

    // Header (6 words), one magic word with index 7, one variant with index 9, command 1 as 2, 3,
    // 4, then command 2 as its length 2 and two fillers, because it contains an extension. The 38
    // zeros after it are commands 3 to 40, which brings the list to 54 words.
    std::vector<std::int32_t> expected = {40, 1, 5, 0, 0, 1, 1, 7, 1, 9, 2, 3, 4, 2, empty, empty};
    expected.insert(expected.end(), 38, 0);
    // One command with an extension: position 1 (command 2), extension 256, one word before it,
    // then five slots 5, 256 and three fillers. Next comes one extension, 256, with two words:
    // indices 10 and 11, then values 1 and 2. The nine settings and the fuzzy level 3 complete the
    // 26 words.
    for (std::int32_t word : {1, 1, 256, 1, 5, 256, empty, empty, empty, 1, 256, 2, 10, 11, 1, 2, -12, 4, 0, 1, 1,
                              6, 1, 3, 2, 3})
        expected.push_back(word);
    const std::string table = read_file(directory + "/boot5521.bin");
    ASSERT_EQ(expected.size(), 80u);
    EXPECT_EQ(table, table_bytes(expected));
    // Stops the test on a wrong size, since the substr at byte 140 below would throw on a shorter
    // table.
    ASSERT_EQ(table.size(), 160u);
    // Least significant byte first, negative codes in two's complement.
    EXPECT_EQ(table.substr(0, 4), std::string("\x28\x00\x01\x00", 4));
    // Word 70 is the first setting: 54 words up to the commands, 9 for the command with an
    // extension and 7 for the extension values. Its -12 is stored as 0xFFF4.
    EXPECT_EQ(table.substr(2 * 70, 2), "\xF4\xFF");
}

struct section_case {
    const char* name;
    table_input input;
    std::vector<std::int32_t> expected;
};

// Changes a default table_input in place, so a case names only what differs from the small
// vocabulary.
table_input with(std::function<void(table_input&)> change) {
    table_input input;
    change(input);
    return input;
}

// Each case fixes one rule of the layout. A command with an extension keeps its length in the
// command section but has fillers for its words; the real indices follow in its own group of eight
// words: command position, extension number, count of words before the extension, and five slots.
// In the case with 257, 2, 256 that group is 4, 257, 0, then 257, 4, 256 and two fillers, and only
// extension 257 gets a value group.
TEST(CommandTable, SectionRules) {
    const section_case cases[] = {
        {"no commands, no variant an entry word",
         {},
         join({header, {1, 7}, {0}, command_section({}), {0}, {0}, default_settings, {3}})},
        {"seven variants all entry words: the first five",
         with([](table_input& in) { in.entry_words = {"KELVIN", "V7", "V6", "V5", "V4", "V3", "V2", "V1"}; }),
         join({header, {1, 7}, {5, 20, 21, 22, 23, 24}, command_section({}), {0}, {0}, default_settings, {3}})},
        {"magic word missing from the index is 0, one without table entry has no group",
         with([](table_input& in) {
             in.magic_words = {"KELVIN", "NOWHERE", "HALLO"};
             // V2 gives KELVIN the group 1, 21. HALO is an entry word without a word index, so it
             // still counts and is written as 0, giving HALLO the group 1, 0. NOWHERE adds no
             // group, not even a 0.
             in.entry_words = {"V2", "HALO"};
         }),
         join({header, {3, 7, 0, 0}, {1, 21}, {1, 0}, command_section({}), {0}, {0}, default_settings, {3}})},
        {"plain commands use the word index",
         with([](table_input& in) { in.commands = {{1, {1, 2}}, {40, {1, 4, 3}}}; }),
         join({header, {1, 7}, {0}, command_section({{1, {3, 4}}, {40, {3, 6, 5}}}), {0}, {0}, default_settings,
               {3}})},
        {"extension alone",
         with([](table_input& in) { in.commands = {{3, {256}}}; }),
         join({header, {1, 7}, {0}, command_section({{3, {empty}}}), {1, 2, 256, 0, 256, empty, empty, empty, empty},
               {1, 256, 3, 10, 11, 12, 1, 2, 3}, default_settings, {3}})},
        {"two commands sharing an extension",
         with([](table_input& in) { in.commands = {{1, {3, 256}}, {2, {1, 256, 2}}}; }),
         join({header, {1, 7}, {0}, command_section({{1, {empty, empty}}, {2, {empty, empty, empty}}}),
               {2, 0, 256, 1, 5, 256, empty, empty, empty, 1, 256, 1, 3, 256, 4, empty, empty},
               {1, 256, 3, 10, 11, 12, 1, 2, 3}, default_settings, {3}})},
        {"a command with two extensions: only the first gets a group",
         with([](table_input& in) { in.commands = {{5, {257, 2, 256}}}; }),
         join({header, {1, 7}, {0}, command_section({{5, {empty, empty, empty}}}),
               {1, 4, 257, 0, 257, 4, 256, empty, empty}, {1, 257, 2, 13, 14, 1, 2}, default_settings, {3}})},
        {"settings given, fuzzy 7",
         with([](table_input& in) {
             // LOUD turns the second setting from 4 into 6, OFF the sixth from 6 into 128 and
             // NOTHING the ninth from 2 into 0. Room size 4 gives the same -12 as the default.
             in.config_lines = {"__ROOMSIZE:", "4", "__NOISE:", "LOUD", "__DYNAMIC:", "OFF", "__DISPLAY:", "NOTHING"};
             in.fuzzy = 7;
         }),
         join({header, {1, 7}, {0}, command_section({}), {0}, {0}, {-12, 6, 0, 1, 1, 128, 1, 3, 0}, {7}})},
        {"room size 0 and a negative fuzzy level are cut to 16 bits",
         with([](table_input& in) {
             in.config_lines = {"__ROOMSIZE:", "0"};
             // The low 16 bits of -1 are 0xFFFF, so the last word equals the filler constant.
             in.fuzzy = -1;
         }),
         join({header, {1, 7}, {0}, command_section({}), {0}, {0}, {-24, 4, 0, 1, 1, 6, 1, 3, 2}, {empty}})},
    };
    for (const auto& c : cases) EXPECT_EQ(table_of(c.input), table_bytes(c.expected)) << c.name;
}

// Later entries for the same word index replace earlier ones; pairs come in
// ascending order of word index, not of the spoken word.
TEST(CommandTable, ExtensionPairsOrderedByWordIndex) {
    // ZWEI and DREI share index 12, and one pair is left for it, with ZWEI's value 2 rather than
    // DREI's 3. It comes before EINS, whose index 30 is larger.
    word_number_map index = {{"EINS", 30}, {"ZWEI", 12}, {"DREI", 12}};
    using pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(extension_pairs(256, example_extensions(), index), (pairs{{12, 2}, {30, 1}}));
}

struct failure_case {
    const char* name;
    std::function<void(table_input&, phrase_id_lists&)> change;
    int status;
};

// A wrong count of command lists gives 100, a sixth word in a command 102, an id or command word
// that cannot be resolved 119, an extension number past the list 115, and a spoken word without an
// index 116. Unlike magic words and variants, which fall back to 0, these lookups end the run.
TEST(CommandTable, InternalErrorsEndTheRun) {
    const failure_case cases[] = {
        {"39 command lists", [](table_input&, phrase_id_lists& p) { p.pop_back(); }, 100},
        {"41 command lists", [](table_input&, phrase_id_lists& p) { p.emplace_back(); }, 100},
        {"six words in a command", [](table_input&, phrase_id_lists& p) { p[0] = {1, 1, 1, 1, 1, 1}; }, 102},
        {"word number nobody has", [](table_input&, phrase_id_lists& p) { p[0] = {9}; }, 119},
        {"word missing from the index",
         [](table_input& in, phrase_id_lists& p) {
             in.word_index.erase("AN");
             // Id 2 is AN, which still has its number but no longer an index, so the second lookup
             // is the one that fails.
             p[0] = {2};
         },
         119},
        {"word missing from the index inside an extension command",
         [](table_input& in, phrase_id_lists& p) {
             in.word_index.erase("AN");
             p[0] = {256, 2};
         },
         119},
        {"extension number beyond the list", [](table_input&, phrase_id_lists& p) { p[0] = {258}; }, 115},
        {"huge extension number", [](table_input&, phrase_id_lists& p) { p[0] = {0x7FFFFFFF}; }, 115},
        {"spoken word missing from the index",
         [](table_input& in, phrase_id_lists& p) {
             in.word_index.erase("ZWEI");
             p[0] = {256};
         },
         116},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so a word erased by one case is back for the next.
        table_input input;
        phrase_id_lists phrases(40);
        c.change(input, phrases);
        const std::string directory = fresh_directory("device-table-failure");
        EXPECT_EQ(failure_output([&] { write_table(directory, input, phrases); }, c.status),
                  internal_error_block(c.status))
            << c.name;
    }
}

TEST(CommandTable, ExtensionStoreGapsEndTheRun) {
    const std::string directory = fresh_directory("device-table-store");
    phrase_id_lists phrases(40);
    phrases[0] = {256};
    // The extension was never expanded in this run: no tokens, no values.
    const extension_store listed_only("", {"NUMBERS", "COLOURS"});
    // The name is in the list, so number 256 is valid and the status is 114, not the 115 of a
    // number past the list.
    EXPECT_EQ(failure_output([&] { write_table(directory, {}, phrases, listed_only); }, 114),
              internal_error_block(114));
}

// A wrong setting is found when the settings are due: the sections before
// them are in the file.
TEST(CommandTable, SettingsErrorAfterTheSectionsBeforeIt) {
    const std::string directory = fresh_directory("device-table-settings");
    table_input input;
    input.config_lines = {"__NOISE:", "LOUDER"};
    EXPECT_EQ(failure_output([&] { write_table(directory, input, phrase_id_lists(40)); }, 11),
              error_block("Value is not valid >LOUDER< of Option key >__NOISE:<", 11));
    // Header, one magic word, an empty variant group, 40 empty commands and two empty extension
    // sections: 51 words, with no setting and no fuzzy level after them.
    const std::vector<std::int32_t> written = join({header, {1, 7}, {0}, command_section({}), {0}, {0}});
    EXPECT_EQ(read_file(directory + "/boot5521.bin"), table_bytes(written));
}

TEST(CommandTable, UnwritableTableIsError22) {
    const std::string parent = fresh_directory("device-table-unwritable");
    write_file(parent + "/card", "a regular file, not a directory");
    const std::string table = parent + "/card/boot5521.bin";
    expect_not_written(failure_output([&] { write_table(parent + "/card", {}, phrase_id_lists(40)); }, 22), table,
                       "Not a directory");
    // The first half has already run by now; only the check with the full device is skipped where
    // the system has none.
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no full device on this system";
    // A full card: the table's bytes do not fit.
    std::filesystem::create_directory(parent + "/full");
    // The link lets the table be opened under its usual name, while the device refuses each write
    // for lack of space. This reaches the failure after opening, where the check above fails on
    // the path itself.
    std::filesystem::create_symlink("/dev/full", parent + "/full/boot5521.bin");
    const std::string full = parent + "/full/boot5521.bin";
    EXPECT_EQ(failure_output([&] { write_table(parent + "/full", {}, phrase_id_lists(40)); }, 22),
              error_block("File : \"" + full + " \" can not be written", 22) + full +
                  ": No space left on device\n");
}

}  // namespace
