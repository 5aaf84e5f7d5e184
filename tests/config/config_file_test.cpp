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
#include "tests/support/test_support.h"

namespace {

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
        settings_listing.clear();
        EXPECT_EQ(parse_settings(lines_of(c.file)), c.result);
        EXPECT_EQ(settings_listing.size(), 9u);
    }
}

TEST(ParseSettings, ListingShowsTheValueInEffectAtColumn30) {
    settings_listing.clear();
    parse_settings(lines_of("__NOISE:\nLOUD\n__DISPLAY:\nNOTHING\n"));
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
    EXPECT_EQ(settings_listing, expected);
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
        std::string out = exit_output([&] { parse_settings(lines); }, 11);
        EXPECT_EQ(out, error_block(c.message, 11));
    }
}

TEST(ValueOfOption, AskingForAnythingButAnOptionKeyIsInternalError106) {
    std::string out = exit_output([] { value_of_option({"__FUZZY:", "7"}, "__FUZZY:"); }, 106);
    EXPECT_EQ(out, internal_error_block(106));
}

}  // namespace
