// check finds an error exactly when the compiler rejects a configuration:
// both run on the same seeded random configurations, made of the sample
// kit's words with mistakes put in, and on hand-made broken ones that reach
// every error code a configuration can reach.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/check.h"
#include "config/config_file.h"
#include "grammar/vocabulary.h"
#include "tests/check/check_support.h"

namespace {

using check_test::compiler_status;
using check_test::sample_kit;
using config::text_list;

// A random configuration of the kit's words; each kind of mistake comes in
// with a small chance, so about half of them are broken.
class configuration_maker {
public:
    // The seed fixes the whole sequence of configurations for a given standard library; the
    // standard does not fix what its distributions draw, so another library may make other texts
    // from the same seed.
    explicit configuration_maker(unsigned seed) : random_(seed) {
        vocabulary_ = grammar::read_vocabulary(sample_kit);
        for (const auto& entry : vocabulary_.magic_word_table) magic_.push_back(entry.first);
    }

    // The magic word has to be added before the commands, because make_phrase looks up the
    // variants of the word that add_magic_word has chosen. The result is not labelled as good or
    // broken: the test only asks whether check and compiler agree on it.
    std::string make() {
        text_list lines;
        add_settings(lines);
        add_magic_word(lines);
        add_commands(lines);
        // pick(size + 1) can also give the end position, so the stray header may land before the
        // first line, after the last one or between a header and its value.
        if (chance(0.02)) lines.insert(lines.begin() + pick(lines.size() + 1), "__FUZZY:");
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    // An index from 0 to n - 1. n must be at least 1: for 0 the subtraction wraps round to the
    // largest size_t, and any() would then read outside its list.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    // Returns a reference into the list. Callers that pass a temporary list must copy the string
    // in the same expression, as make_phrase does.
    template <typename List>
    const auto& any(const List& list) { return list[pick(list.size())]; }
    const std::string& word() { return any(vocabulary_.words); }

    // A word the kit is not expected to know: a lower-case umlaut spelling, a fixed foreign word,
    // a vocabulary word with X added, or random letters. Should the letters happen to form a known
    // word, nothing is lost, since only agreement is tested.
    std::string unknown_word() {
        switch (pick(4)) {
        case 0: return "rollläden";
        case 1: return "KINOMODUS";
        case 2: return word() + "X";
        default: {
            std::string made;
            // The length is drawn once, when the loop starts: 3 to 8 letters.
            for (std::size_t n = 3 + pick(6); n > 0; --n) made += static_cast<char>('A' + pick(26));
            return made;
        }
        }
    }

    // Each option appears with chance 0.4. The mistakes are tried one after the other, so a
    // written option is broken with chance 1 - 0.97^3, about 9 in 100.
    void add_settings(text_list& lines) {
        for (const std::string& key : config::option_table.option_keys) {
            if (!chance(0.4)) continue;
            const text_list& allowed = config::option_table.permitted_values.at(key);
            if (chance(0.03)) {
                // The header is followed either by a value that does not fit or by another header,
                // which leaves the first one without its value.
                lines.push_back(key);
                lines.push_back(chance(0.5) ? "LAUT" : any(config::option_table.option_keys));
            } else if (chance(0.03)) {
                // A value on the header's own line, with a second value on the line where it
                // belongs.
                lines.push_back(key + " " + any(allowed));
                lines.push_back(any(allowed));
            } else if (chance(0.03)) {
                lines.push_back(key.substr(2));  // without the underscores
                lines.push_back(any(allowed));
            } else {
                lines.push_back(key);
                lines.push_back(any(allowed));
            }
        }
        if (chance(0.03)) lines.push_back("__NOSIE:");
        if (chance(0.02)) lines.push_back("__COMMAND41:");
    }

    // Leaves out the section, spoils its word or leaves it empty now and then, and adds up to two
    // more magic words, so that a section can hold three, which the compiler rejects with status
    // 5.
    void add_magic_word(text_list& lines) {
        // Returning here keeps magic_word_ from the configuration before; it is empty only if no
        // earlier one has set it.
        if (chance(0.02)) return;
        lines.push_back("__MAGIC WORD:");
        // Set to a key of the table even when an unknown word is written instead, so that the
        // lookup with at() in make_phrase does not throw.
        magic_word_ = any(magic_);
        if (chance(0.03)) lines.push_back(unknown_word());
        else if (!chance(0.02)) lines.push_back(magic_word_);
        if (chance(0.05)) lines.push_back(any(magic_));
        if (chance(0.02)) lines.push_back(any(magic_));
    }

    void add_commands(text_list& lines) {
        std::vector<unsigned> numbers(config::command_count);
        for (unsigned n = 0; n < numbers.size(); ++n) numbers[n] = n + 1;
        // Shuffling the full range and keeping the first 1 to 12 gives distinct command numbers in
        // no particular order.
        std::shuffle(numbers.begin(), numbers.end(), random_);
        numbers.resize(1 + pick(12));
        std::vector<std::string> phrases;
        for (unsigned number : numbers) {
            std::string phrase = make_phrase(phrases);
            phrases.push_back(phrase);
            // Now and then the first command's number is used again, which repeats its header. For
            // the first command itself this changes nothing.
            const std::string key = "__COMMAND" + std::to_string(chance(0.02) ? numbers[0] : number) + ":";
            if (chance(0.02)) {
                lines.push_back(key + " " + phrase);
                continue;
            }
            lines.push_back(key);
            lines.push_back(phrase);
            // A second phrase line under the same header. The phrase just written is already among
            // the earlier ones, so it may be repeated here.
            if (chance(0.02)) lines.push_back(make_phrase(phrases));
        }
    }

    // Tries the special phrases first, each with a small chance: a repeat of an earlier phrase,
    // the magic word itself, one of its variants or a fixed word. Otherwise it joins random words.
    std::string make_phrase(const std::vector<std::string>& earlier) {
        if (!earlier.empty() && chance(0.04)) return any(earlier);
        const text_list& variants = vocabulary_.magic_word_table.at(magic_word_.empty() ? magic_[0] : magic_word_);
        if (chance(0.02)) return magic_word_.empty() ? magic_[0] : magic_word_;
        // Takes the variant at index 4, 5 or 6. The index is not checked, so each entry of the
        // table must have at least seven variants.
        if (chance(0.03)) return variants[4 + pick(3)];
        if (chance(0.02)) return any(text_list{"KELVARO", "MIRENTU", "UNTERHALTUNG"});
        // Usually 1 to 5 words. With chance 0.04 the range goes up to 7, of which only 6 and 7 are
        // over the limit, so about 1 phrase in 90 is too long for this reason.
        std::size_t count = 1 + pick(chance(0.04) ? 7 : 5);
        std::string phrase;
        for (std::size_t i = 0; i < count; ++i) {
            std::string next = chance(0.06) ? any(text_list{"ZAHL", "STUFENWERT"}) : word();
            // The chance is per word: a phrase of five words has an unknown one in about 14 of 100
            // cases.
            if (chance(0.03)) next = unknown_word();
            phrase += (phrase.empty() ? "" : " ") + next;
        }
        if (chance(0.02)) phrase += " # " + word();
        return phrase;
    }

    // The one source of all draws. Adding, removing or reordering a draw anywhere in the class
    // changes every configuration made after it.
    std::mt19937 random_;
    grammar::vocabulary vocabulary_;
    text_list magic_;
    std::string magic_word_;
};

// Writes each text to one file and gives it to both the compiler and check, with matching options.
// Only accepted or rejected is compared here; the exact status codes are left to the hand-made
// cases.
TEST(CheckAgreesWithTheCompiler, OnRandomConfigurationsOfTheSampleKit) {
    const std::string work = fresh_directory("random");
    const std::string config_path = work + "/device.cfg";
    configuration_maker maker(20261213);
    // A generator of its own, so that changing how options are chosen does not change the
    // configurations.
    std::mt19937 random(1213);
    int rejected = 0;
    constexpr int runs = 300;
    for (int run = 0; run < runs; ++run) {
        const std::string text = maker.make();
        write_file(config_path, text);
        // The compiler's options that change what it accepts, now and then.
        check::check_options options;
        std::vector<std::string> arguments;
        // Half of the runs keep the defaults (3 to 5), and each option gets a sixth. Every case
        // must set the same thing twice, in options for check and in arguments for the compiler,
        // or the two would judge under different rules.
        switch (random() % 6) {
        case 0:
            options.fuzzy_level = static_cast<int>(random() % 8);
            arguments = {"-z", std::to_string(options.fuzzy_level)};
            break;
        case 1: options.optimizer_off = true; arguments = {"-o"}; break;
        case 2: options.statedetection_on = false; arguments = {"-n"}; break;
        default: break;
        }
        const int status = compiler_status(sample_kit, config_path, work + "/card", arguments);
        const check::report report = check::check_configuration_file(sample_kit, config_path, options);
        rejected += status != 0;
        EXPECT_EQ(report.errors() > 0, status != 0)
            << "run " << run << ", compiler status " << status << ", options " << arguments.size()
            << "\n--- configuration\n" << text << "--- check\n" << check_test::listing(report);
    }
    // Both kinds are well represented.
    EXPECT_GT(rejected, runs / 5);
    // Together with the line above, between 61 and 239 of the 300 runs must be rejected. If nearly
    // all went one way, a check that gave the same answer each time would seem to agree.
    EXPECT_LT(rejected, runs * 4 / 5);
}

// Configurations that reach each error status of the compiler, each with the
// finding that names it.
struct broken_case {
    const char* name;
    std::string config;
    int status;           // the compiler's
    const char* finding;  // id of check's error
};

// Fills the first two lines with a valid magic word section, so that the fault of a case lies in
// what is added to it.
const std::string magic = "__MAGIC WORD:\nHAUSGEIST\n";

TEST(CheckAgreesWithTheCompiler, OnHandMadeBrokenConfigurations) {
    // Small details decide the status. A magic word header with nothing after it gives 5, but one
    // followed by a command header gives 1. The duplicate has two blanks between its words, so
    // phrases must be compared as words and not as raw text. The oversized line has 2^20 letters
    // after "RADIO ".
    const std::vector<broken_case> cases = {
        {"blank after the line break", magic + "__COMMAND1:\nLICHT \\\\ \nAN\n", 4, "line-break"},
        {"single backslash", magic + "__COMMAND1:\nLICHT \\\nAN\n", 4, "line-break"},
        {"no magic word section", "__COMMAND1:\nRADIO LAUTER\n", 5, "no-magic-word"},
        {"magic word header last", "__COMMAND1:\nRADIO LAUTER\n__MAGIC WORD:\n", 5, "no-magic-word"},
        {"three magic words", "__MAGIC WORD:\nHAUSGEIST\nLUMINA\nQUORVEL\n__COMMAND1:\nRADIO LAUTER\n", 5,
         "too-many-magic-words"},
        {"six words", magic + "__COMMAND1:\nLICHT IM WOHNZIMMER AN BITTE JETZT\n", 8, "too-many-words"},
        {"two phrase lines", magic + "__COMMAND1:\nRADIO LAUTER\nRADIO LEISER\n__COMMAND2:\nALLES AUS\n", 9,
         "too-many-phrases"},
        {"unknown key", "__NOSIE:\nLOUD\n" + magic + "__COMMAND1:\nRADIO LAUTER\n", 11, "unknown-key"},
        {"invalid value", "__NOISE:\nLAUT\n" + magic + "__COMMAND1:\nRADIO LAUTER\n", 11, "invalid-value"},
        {"value left out", "__NOISE:\n__ROOMSIZE:\n5\n" + magic + "__COMMAND1:\nRADIO LAUTER\n", 11,
         "missing-value"},
        {"duplicate", magic + "__COMMAND1:\nRADIO LAUTER\n__COMMAND2:\nRADIO  LAUTER\n", 13, "duplicate-command"},
        {"not a magic word", "__MAGIC WORD:\nRADIO\n__COMMAND1:\nRADIO LAUTER\n", 15, "unknown-magic-word"},
        {"command equal to the magic word", magic + "__COMMAND1:\nHAUSGEIST\n", 18, "magic-word-as-command"},
        {"command equal to an exit word", magic + "__COMMAND1:\nMIRENTU\n", 18, "magic-word-as-command"},
        {"line over the size limit", magic + "__COMMAND1:\nRADIO " + std::string(1 << 20, 'A') + "\n", 24,
         "too-large"},
        {"word the lexicon cannot pronounce", magic + "__COMMAND1:\nKINOMODUS STARTEN\n", 1, "unknown-word"},
        {"umlaut spelling", magic + "__COMMAND1:\nrollläden hoch\n", 1, "unknown-word"},
        {"no magic word", "__MAGIC WORD:\n__COMMAND1:\nRADIO LAUTER\n", 1, "no-magic-word"},
        {"no command", magic + "__COMMAND1:\n", 1, "no-commands"},
    };
    const std::string work = fresh_directory("broken");
    for (const broken_case& c : cases) {
        const std::string config_path = work + "/device.cfg";
        write_file(config_path, c.config);
        EXPECT_EQ(compiler_status(sample_kit, config_path, work + "/card"), c.status) << c.name;
        const check::report report = check::check_configuration_file(sample_kit, config_path);
        // Looks for the expected error among the findings, so a case may bring others with it.
        EXPECT_TRUE(check_test::has_finding(report, c.finding, check::severity::error))
            << c.name << "\n" << check_test::listing(report);
    }
}

// Errors that need kits of their own: a value word outside the vocabulary
// (17), an extension named like a vocabulary word (16), no extension list
// (21), an extension of more words than the device numbers (23), a missing
// extension file (2), no lexicon (1), a missing language file of the card (2).
TEST(CheckAgreesWithTheCompiler, OnBrokenKits) {
    // The one map is changed step by step, and each kit is built from its state at that point, so
    // the order of these blocks matters. In this first state the extension uses ROT, which the
    // word list lacks.
    std::map<std::string, std::string> sources = check_test::small_kit(
        "HALLO\nHOLLO\nHULLA\nHELLO\nHALO\nKALLO\nBALLO\nWALLO\nMIRENTU\nLICHT\nAN\nBLAU\nZAHL\n",
        "HALLO h a l o\nLICHT l a o\nAN a l\nBLAU h a o\nKALLO h a l o\nBALLO h a l o\nWALLO h a l o\nMIRENTU h a l o\n", "( BLAU | ROT )\n@END\nBLAU 1\nROT 2\n");
    const std::string outside_kit = build_language_kit("outside", sources);
    sources["extensions.txt"] = "FARBE farbe\nZAHL zahl\n";
    // ZAHL is in the word list and now names an extension too. FARBE's file still uses ROT, yet
    // the clash of names, 16, is the status expected.
    sources["zahl.ext"] = "BLAU\n@END\nBLAU 1\n";
    const std::string named_kit = build_language_kit("named", sources);
    sources.erase("extensions.txt");
    sources.erase("zahl.ext");
    const std::string listless_kit = build_language_kit("listless", sources);
    // Removed from the finished kit; remove does not throw if the file is not there.
    std::filesystem::remove(listless_kit + "LNG-43.bin");
    std::string many, values;
    for (int i = 0; i < 300; ++i) {
        // Gives 300 distinct words, from WAA for 0 to WLN for 299 (299 = 11 * 26 + 13). They also
        // go into the word list, so that the kit fails on their number and not with 17.
        const std::string word = std::string("W") + static_cast<char>('A' + i / 26) + static_cast<char>('A' + i % 26);
        many += (i ? " | " : "( ") + word;
        values += word + " " + std::to_string(i) + "\n";
        sources["words.txt"] += word + "\n";
    }
    sources["farbe.ext"] = many + " )\n@END\n" + values;
    sources["extensions.txt"] = "FARBE farbe\n";
    const std::string big_kit = build_language_kit("big", sources);

    // The status is the compiler's, except that 0 marks the kit without a lexicon: the compiler
    // returns 1 there, and check has a finding of its own for it.
    struct extension_case {
        std::string kit;
        int status;  // 0: "Files missing", the compiler's status 1
    };
    // A missing extension file (status 2), a kit without its lexicon
    // ("Files missing", status 1).
    const std::string fileless_kit = build_language_kit("fileless", sources);
    std::filesystem::remove(fileless_kit + "farbe");
    // File names are appended directly to a kit's path, so it must end with a slash.
    const std::string lexiconless_kit = fresh_directory("lexiconless") + "/";
    // A copy is changed, as the other tests here go on using the sample kit itself.
    copy_tree(sample_kit, lexiconless_kit);
    std::filesystem::remove(lexiconless_kit + "LNG-12.bin");
    // A language file the card copies is missing (error 2, after the network).
    const std::string copyless_kit = fresh_directory("copyless") + "/";
    copy_tree(sample_kit, copyless_kit);
    std::filesystem::remove(copyless_kit + "LNG-0.bin");
    const std::vector<extension_case> cases = {{outside_kit, 17}, {named_kit, 16},      {listless_kit, 21},
                                               {big_kit, 23},     {fileless_kit, 2},    {lexiconless_kit, 0},
                                               {copyless_kit, 2}};
    const std::string work = fresh_directory("extensions");
    const std::string config_path = work + "/device.cfg";
    for (const extension_case& c : cases) {
        // The two copies know the sample kit's words, the built kits only the small list, so each
        // sort needs its own configuration.
        const bool sample = c.kit == lexiconless_kit || c.kit == copyless_kit;
        write_file(config_path, sample ? "__MAGIC WORD:\nHAUSGEIST\n__COMMAND1:\nLICHT AN\n"
                                       : "__MAGIC WORD:\nHALLO\n__COMMAND1:\nLICHT FARBE\n");
        EXPECT_EQ(compiler_status(c.kit, config_path, work + "/card"), c.status == 0 ? 1 : c.status) << c.kit;
        const check::report report = check::check_configuration_file(c.kit, config_path);
        // Stops the whole test on failure, before findings[0] is read from a list that may be
        // empty.
        ASSERT_GE(report.errors(), 1u) << c.kit << "\n" << check_test::listing(report);
        // The big kit's lexicon does not pronounce its 300 words either.
        if (c.status == 23) {
            EXPECT_TRUE(check_test::has_finding(report, "compiler", check::severity::error));
            continue;
        }
        // Exactly one error, and it has to be the first finding, since the lines below read it
        // from findings[0].
        ASSERT_EQ(report.errors(), 1u) << c.kit << "\n" << check_test::listing(report);
        if (sample) {
            EXPECT_EQ(report.findings[0].id, c.status == 0 ? "lexicon-missing" : "compiler");
            continue;
        }
        EXPECT_EQ(report.findings[0].code, c.status) << check_test::listing(report);
        // FARBE stands on the fourth line, after the five letters of LICHT and a blank, so it
        // begins at column 7, counted from 1.
        EXPECT_EQ(report.findings[0].line, 4u);
        EXPECT_EQ(report.findings[0].column, 7u);
    }
    // Written again because the last case left the sample kit's configuration in this file.
    write_file(config_path, "__MAGIC WORD:\nHALLO\n__COMMAND1:\nLICHT FARBE\n");
    const check::report outside = check::check_configuration_file(outside_kit, config_path);
    EXPECT_EQ(outside.findings[0].text, "extension `FARBE` (command 1): its file uses `ROT`, which is not in the vocabulary");
}

}  // namespace
