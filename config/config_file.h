// The configuration file: its option table, the settings parser, and the
// configuration value the stages read instead of searching raw lines.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/line_list.h"
#include "diagnostics/diagnostics.h"

namespace config {

struct option_table_type {
    text_list option_keys;                              // nine keys, fixed order
    std::map<std::string, text_list> permitted_values;  // per key, listed order
    std::map<std::string, std::int32_t> setting_codes;  // key + value word -> code
    std::map<std::string, std::string> default_values;  // per key
    text_list keywords;                                 // __FUZZY:, __MAGIC WORD:, __COMMAND1: .. __COMMAND40:
};

extern const option_table_type option_table;

// Commands 1 .. 40: the slots of the device's command table.
inline constexpr unsigned command_count = 40;
inline constexpr const char* magic_word_key = "__MAGIC WORD:";
inline constexpr const char* command_key_stem = "__COMMAND";

// The nine settings in effect: the codes for the device's table and the
// lines of the information text (key padded to column 30, value word).
struct settings {
    std::vector<std::int32_t> codes;
    text_list listing;
};

std::string key_of_line(const std::string& line);
// Throws internal error 106 for a text that is not an option key.
std::string value_of_option(const text_list& lines, const std::string& option_key);
// The nine settings in option key order; error 11 on an unknown key or a
// value its key does not permit.
settings parse_settings(const text_list& lines);

// The magic-word section: the first line containing "__MAGIC WORD:", the
// lines after it up to the first one containing "__COMMAND".
struct magic_section {
    // Error 5 when the section is missing, empty or holds more than two
    // words; raised by the grammar writer where it takes the magic word.
    std::optional<diagnostics::failure> error;
    std::string first_line;  // the line after the header, whatever it holds
    text_list words;
};

// One command section: the first line containing "__COMMANDn:" and its block
// of phrase lines. The block ends before the next line with a colon; without
// one it runs to the end of the file, where the last line of a longer block
// is left out.
struct command_section {
    std::string key;       // "__COMMANDn:"
    bool present = false;  // some line contains the key
    text_list phrases;     // more than one is error 9, raised where the command is expanded
};

// The configuration file parsed once. Errors are kept in the value and raised
// by the stage that meets them, in the order of a run: the magic word by the
// grammar writer, the settings when the device's table is written.
struct configuration {
    text_list lines;
    magic_section magic;
    std::array<command_section, command_count> commands;  // index n - 1 for command n
    // Empty when the settings are wrong; settings_error then says why.
    std::optional<settings> settings_in_effect;
    std::optional<diagnostics::failure> settings_error;

    // The settings, or the settings error thrown.
    const settings& checked_settings() const;
};

configuration parse_configuration(text_list lines);

}  // namespace config
