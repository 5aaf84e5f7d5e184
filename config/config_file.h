// The configuration file's option table and the settings parser.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/run_settings.h"

struct option_table_type {
    text_list option_keys;                              // nine keys, fixed order
    std::map<std::string, text_list> permitted_values;  // per key, listed order
    std::map<std::string, std::int32_t> setting_codes;  // key + value word -> code
    std::map<std::string, std::string> default_values;  // per key
    text_list keywords;                                 // __FUZZY:, __MAGIC WORD:, __COMMAND1: .. __COMMAND40:
};

extern const option_table_type option_table;
extern text_list settings_listing;

std::string key_of_line(const std::string& line);
std::string value_of_option(const text_list& lines, const std::string& option_key);
// Nine setting codes in option key order; appends nine lines to settings_listing.
std::vector<std::int32_t> parse_settings(const text_list& lines);
