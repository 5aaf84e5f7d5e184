// The settings of a configuration file: keys, values, defaults, the
// settings listing and the error-11 stops.
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_file.h"
#include "config/line_list.h"
#include "tests/config/read_lines.h"
#include "tests/support/failures.h"
#include "tests/support/test_support.h"

namespace {

using namespace config;

using codes = std::vector<std::int32_t>;
const codes defaults = {-12, 4, 0, 1, 1, 6, 1, 3, 2};

TEST(KeyOfLine, TextBeforeTheFirstColonWhenItStartsWithTwoUnderscores) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"__NOISE:", "__NOISE:"},           {"__NOISE: LOUD", "__NOISE:"},
        {"__NOISE", "__NOISE:"},            {"__MAGIC WORD:", "__MAGIC WORD:"},
        {"::__NOISE:X", "__NOISE:"},        {"__NOISE :", "__NOISE :"},
        {"LICHT AN", ""},                   {"_NOISE:", ""},
        {"NOISE:", ""},                     {"A:__NOISE:", ""},
        {":", ""},                          {"", ""},
    };
    for (const auto& [line, key] : cases) EXPECT_EQ(key_of_line(line), key) << line;
}

TEST(ParseSettings, CodesInOptionKeyOrder) {
    struct settings_case {
        std::string file;
        codes result;
    };
    const std::vector<settings_case> cases = {
        {"", defaults},
        {"__MAGIC WORD:\nkelvin\n__COMMAND1:\nlicht an\n__COMMAND40:\nlicht aus\n__FUZZY:\n7\n", defaults},
        {"__noise:\nloud \n", {-12, 6, 0, 1, 1, 6, 1, 3, 2}},
        {"__NOISE:\n# quiet room\n\nQUIET\n", {-12, 1, 0, 1, 1, 6, 1, 3, 2}},
        {"__NOISE:\nQUIET\n__NOISE:\nLOUD\n", {-12, 1, 0, 1, 1, 6, 1, 3, 2}},
        // The value stands alone on the next line; text after the colon is ignored.
        {"__NOISE: LOUD\nQUIET\n", {-12, 1, 0, 1, 1, 6, 1, 3, 2}},
        // A key line as the last line, or a key without its colon: default.
        {"__ROOMSIZE:\n2\n__NOISE:\n", {-18, 4, 0, 1, 1, 6, 1, 3, 2}},
        {"__NOISE\nLOUD\n", defaults},
        {"NOISE:\nLOUD\n_NOISE:\nLOUD\n", defaults},
        {"__ROOMSIZE:\n9\n__NOISE:\nEXTREME\n__CONFIRMTIME:\nPARALYZED\n__CONFIRMSOUND:\nNO\n__EXECSOUND:\nNO\n"
         "__DYNAMIC:\nOFF\n__SPEAKERQUALITY_COMMANDS:\nEXACT\n__SPEAKERQUALITY_ACTIVATION:\nEVERYTHING\n"
         "__DISPLAY:\nNOTHING\n",
         {0, 8, 20, 0, 0, 128, 6, 0, 0}},
        {"__display:\nminimal\n__dynamic:\nmaximal\n__roomsize:\n5\n__confirmtime:\nmoderate\n",
         {-9, 4, 5, 1, 1, 1, 1, 3, 1}},
        {"__ROOMSIZE:\n0\n__SPEAKERQUALITY_ACTIVATION:\nVERYHIGH\n", {-24, 4, 0, 1, 1, 6, 1, 5, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        const settings in_effect = parse_settings(lines_of(c.file));
        EXPECT_EQ(in_effect.codes, c.result);
        EXPECT_EQ(in_effect.listing.size(), 9u);
    }
}

TEST(ParseSettings, ListingShowsTheValueInEffectAtColumn30) {
    const settings in_effect = parse_settings(lines_of("__NOISE:\nLOUD\n__DISPLAY:\nNOTHING\n"));
    const text_list expected = {
        "__ROOMSIZE:                   4",
        "__NOISE:                      LOUD",
        "__CONFIRMTIME:                FAST",
        "__CONFIRMSOUND:               YES",
        "__EXECSOUND:                  YES",
        "__DYNAMIC:                    MINIMAL",
        "__SPEAKERQUALITY_COMMANDS:    VERYLOW",
        "__SPEAKERQUALITY_ACTIVATION:  MEDIUM",
        "__DISPLAY:                    NOTHING",
    };
    EXPECT_EQ(in_effect.listing, expected);
}

TEST(ParseSettings, UnknownKeysAndInvalidValuesAreError11) {
    struct stop_case {
        std::string file;
        std::string message;
    };
    const std::vector<stop_case> cases = {
        {"__COMMAND41:\nX\n", "Unkown Option or Keyword >__COMMAND41:<"},
        {"__COMMAND01:\nX\n", "Unkown Option or Keyword >__COMMAND01:<"},
        {"__COMMAND0:\nX\n", "Unkown Option or Keyword >__COMMAND0:<"},
        {"__noise :\nloud\n", "Unkown Option or Keyword >__NOISE :<"},
        {"__NOSIE: now\nLOUD\n", "Unkown Option or Keyword >__NOSIE: NOW<"},
        {"__MAGIC_WORD:\nKELVIN\n", "Unkown Option or Keyword >__MAGIC_WORD:<"},
        // Keys are checked over the whole file before any value, first one wins.
        {"__NOISE:\nBAD\n__A:\n__B:\n", "Unkown Option or Keyword >__A:<"},
        {"__NOISE:\n__ROOMSIZE:\n5\n", "Value is not valid >__ROOMSIZE:< of Option key >__NOISE:<"},
        {"__NOISE:\nLOUD # comment\n", "Value is not valid >LOUD # COMMENT< of Option key >__NOISE:<"},
        {"__ROOMSIZE:\n10\n", "Value is not valid >10< of Option key >__ROOMSIZE:<"},
        {"__DYNAMIC:\nMINIMAL\n__DISPLAY:\nHIGH\n", "Value is not valid >HIGH< of Option key >__DISPLAY:<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        text_list lines = lines_of(c.file);
        std::string out = failure_output([&] { parse_settings(lines); }, 11);
        EXPECT_EQ(out, error_block(c.message, 11));
        // The configuration keeps the error for the moment the settings are due.
        const configuration parsed = parse_configuration(lines);
        EXPECT_EQ(failure_output([&] { parsed.checked_settings(); }, 11), error_block(c.message, 11));
    }
}

TEST(ValueOfOption, AskingForAnythingButAnOptionKeyIsInternalError106) {
    std::string out = failure_output([] { value_of_option({"__FUZZY:", "7"}, "__FUZZY:"); }, 106);
    EXPECT_EQ(out, internal_error_block(106));
}

// The sections the grammar writer reads, found once; the magic word's error
// is kept for the writer to raise.
TEST(ParseConfiguration, MagicWordSectionAndCommandBlocks) {
    struct section_case {
        std::string file;
        std::string magic_error;  // "" when the section is fine
        std::string first_line;
        text_list magic_words;
        std::vector<std::pair<unsigned, text_list>> commands;  // command number -> phrase lines
    };
    const std::vector<section_case> cases = {
        {"__MAGIC WORD:\nkelvin\n__COMMAND1:\nlicht an\n__COMMAND3:\nradio\n", "", "KELVIN", {"KELVIN"},
         {{1, {"LICHT AN"}}, {2, {}}, {3, {"RADIO"}}}},
        {"__COMMAND1:\nA\n", "Wrong grammar for Magic Word", "", {}, {{1, {"A"}}}},
        {"__COMMAND1:\nA\n__MAGIC WORD:\n", "Magic Word is missing", "", {}, {}},
        {"__MAGIC WORD:\nA\nB\nC\n__COMMAND1:\nX\n", "Too many Magic Words", "A", {}, {}},
        {"__MAGIC WORD:\nA\nB\n__COMMAND1:\nX\n", "", "A", {"A", "B"}, {}},
        // Header followed by a command: no magic word, the listing shows the header.
        {"__MAGIC WORD:\n__COMMAND1:\nX\n", "", "__COMMAND1:", {}, {{1, {"X"}}}},
        // A block ends before the next line with a colon ...
        {"__MAGIC WORD:\nM\n__COMMAND1:\nA\nB\n__NOISE:\nLOUD\n", "", "M", {"M"}, {{1, {"A", "B"}}}},
        // ... or at the end of the file, which leaves out the last line of a
        // longer block.
        {"__MAGIC WORD:\nM\n__COMMAND1:\nA\nB\n", "", "M", {"M"}, {{1, {"A"}}}},
        {"__MAGIC WORD:\nM\n__COMMAND1:\nA\nB\nC\n", "", "M", {"M"}, {{1, {"A", "B"}}}},
        {"__MAGIC WORD:\nM\n__COMMAND40:\n", "", "M", {"M"}, {{40, {}}}},
        // "__COMMAND1:" is not part of "__COMMAND11:".
        {"__MAGIC WORD:\nM\n__COMMAND11:\nA\n", "", "M", {"M"}, {{1, {}}, {11, {"A"}}}},
    };
    for (const section_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        const configuration parsed = parse_configuration(lines_of(c.file));
        EXPECT_EQ(parsed.magic.error ? parsed.magic.error->message() : "", c.magic_error);
        if (c.magic_error.empty()) {
            EXPECT_EQ(parsed.magic.first_line, c.first_line);
            EXPECT_EQ(parsed.magic.words, c.magic_words);
        }
        for (const auto& [number, phrases] : c.commands) {
            EXPECT_EQ(parsed.commands[number - 1].key, "__COMMAND" + std::to_string(number) + ":");
            EXPECT_EQ(parsed.commands[number - 1].phrases, phrases) << number;
        }
    }
}

}  // namespace
