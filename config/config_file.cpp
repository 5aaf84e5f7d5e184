// The configuration file's option table and the settings parser.
//
// An option entry is a key line ("__NOISE:") followed by its value word alone
// on the next logical line. The nine setting codes go into the device's
// command and settings table in the order of option_keys. Sections and
// entries are found by plain substring search, as the files users have
// written rely on it.
#include "config/config_file.h"

#include <algorithm>
#include <utility>

#include <boost/lexical_cast.hpp>
#include <boost/tokenizer.hpp>

#include "diagnostics/diagnostics.h"

namespace config {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;

struct option_row {
    const char* key;
    std::vector<std::pair<const char*, std::int32_t>> values;  // value word, setting code; listed order
    const char* default_value;
};

// Flattens the rows into the lookup maps. Setting codes are filed under key and word joined, since
// one word can differ by key: `__CONFIRMTIME:MEDIUM` is 10, `__DYNAMIC:MEDIUM` is 3.
option_table_type build_option_table() {
    const std::vector<std::pair<const char*, std::int32_t>> speaker_quality = {
        {"EVERYTHING", 0}, {"VERYLOW", 1}, {"LOW", 2}, {"MEDIUM", 3}, {"HIGH", 4}, {"VERYHIGH", 5}, {"EXACT", 6}};
    // Row order becomes the order of option_keys and so of settings::codes; moving or inserting a
    // row shifts the codes behind it. Each default must be one of its own row's words, or
    // parse_settings fails at the lookup of its code.
    const std::vector<option_row> rows = {
        {"__ROOMSIZE:",
         {{"9", 0}, {"8", -2}, {"7", -4}, {"6", -6}, {"5", -9}, {"4", -12}, {"3", -15}, {"2", -18}, {"1", -21},
          {"0", -24}},
         "4"},
        {"__NOISE:",
         {{"SILENT", 0}, {"QUIET", 1}, {"CALM", 2}, {"NOISY", 3}, {"NORMAL", 4}, {"TALKING", 5}, {"LOUD", 6},
          {"HEAVY", 7}, {"EXTREME", 8}},
         "NORMAL"},
        {"__CONFIRMTIME:", {{"FAST", 0}, {"MODERATE", 5}, {"MEDIUM", 10}, {"SLOW", 15}, {"PARALYZED", 20}}, "FAST"},
        {"__CONFIRMSOUND:", {{"YES", 1}, {"NO", 0}}, "YES"},
        {"__EXECSOUND:", {{"YES", 1}, {"NO", 0}}, "YES"},
        {"__DYNAMIC:", {{"OFF", 128}, {"MINIMAL", 6}, {"MEDIUM", 3}, {"HIGH", 2}, {"MAXIMAL", 1}}, "MINIMAL"},
        {"__SPEAKERQUALITY_COMMANDS:", speaker_quality, "VERYLOW"},
        {"__SPEAKERQUALITY_ACTIVATION:", speaker_quality, "MEDIUM"},
        {"__DISPLAY:", {{"NOTHING", 0}, {"MINIMAL", 1}, {"STANDARD", 2}}, "STANDARD"},
    };

    option_table_type table;
    for (const auto& row : rows) {
        table.option_keys.push_back(row.key);
        text_list& words = table.permitted_values[row.key];
        for (const auto& [word, setting] : row.values) {
            words.push_back(word);
            table.setting_codes[std::string(row.key) + word] = setting;
        }
        table.default_values[row.key] = row.default_value;
    }
    table.keywords = {"__FUZZY:", magic_word_key};
    for (unsigned n = 1; n <= command_count; ++n)
        table.keywords.push_back(command_key_stem + boost::lexical_cast<std::string>(n) + ":");
    return table;
}

bool contains(const text_list& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Width of the key column in the settings listing.
constexpr std::size_t listing_key_width = 30;

// lines.size() means not found, which lets callers use the result directly as the end of a block.
std::size_t find_line_containing(const text_list& lines, const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
}

magic_section find_magic_section(const text_list& lines) {
    constexpr std::size_t max_magic_words = 2;
    magic_section section;
    const std::size_t header = find_line_containing(lines, magic_word_key, 0);
    if (header == lines.size()) {
        section.error = failure::error(code::magic_word, "Wrong grammar for Magic Word");
        return section;
    }
    if (header + 1 == lines.size()) {
        section.error = failure::error(code::magic_word, "Magic Word is missing");
        return section;
    }
    // Stored before the count is checked, so it is set even when there are too many words.
    section.first_line = lines[header + 1];
    // Without a command key the section runs to the end of the file. A header at index 0 and the
    // first command key at 3 give two words; with the key at 4, the three lines between are an
    // error.
    const std::size_t end = find_line_containing(lines, command_key_stem, header + 1);
    if (end - (header + 1) > max_magic_words) {
        section.error = failure::error(code::magic_word, "Too many Magic Words");
        return section;
    }
    section.words.assign(lines.begin() + static_cast<std::ptrdiff_t>(header + 1),
                         lines.begin() + static_cast<std::ptrdiff_t>(end));
    return section;
}

command_section find_command_section(const text_list& lines, unsigned number) {
    command_section section;
    // The closing colon keeps `__COMMAND1:` from matching `__COMMAND10:`.
    section.key = command_key_stem + std::to_string(number) + ":";
    const std::size_t header = find_line_containing(lines, section.key, 0);
    if (header == lines.size()) return section;
    section.present = true;
    const std::size_t first = header + 1;
    std::size_t end = find_line_containing(lines, ":", first);
    // Applies when no colon follows the header: with phrases at indexes 5 and 6 of 7 lines, end
    // drops from 7 to 6 and one phrase remains, while a single line is kept.
    if (end == lines.size() && end - first >= 2) --end;
    if (first < end)
        section.phrases.assign(lines.begin() + static_cast<std::ptrdiff_t>(first),
                               lines.begin() + static_cast<std::ptrdiff_t>(end));
    return section;
}

}  // namespace

// Filled by dynamic initialisation, so initialisers of globals in other source files must not read
// it.
const option_table_type option_table = build_option_table();

// The tokenizer drops empty pieces, so leading colons are skipped and a line of colons alone gives
// no piece. A line starting with `__` but lacking a colon still yields a key, with the colon
// added.
std::string key_of_line(const std::string& line) {
    boost::char_separator<char> colon(":");
    boost::tokenizer<boost::char_separator<char>> pieces(line, colon);
    auto first = pieces.begin();
    if (first == pieces.end()) return "";
    const std::string& piece = *first;
    if (piece.compare(0, 2, "__") != 0) return "";
    return piece + ":";
}

std::string value_of_option(const text_list& lines, const std::string& option_key) {
    if (!contains(option_table.option_keys, option_key)) throw failure::internal_error(code::not_an_option_key);
    // The first line that contains the key decides, and later ones are ignored. A key on the last
    // line has no value and gives an empty string, which parse_settings replaces by the default.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(option_key) == std::string::npos) continue;
        return i + 1 < lines.size() ? lines[i + 1] : std::string();
    }
    return "";
}

settings parse_settings(const text_list& lines) {
    // All lines are checked before a value is read, so an unknown key far down is reported ahead
    // of a bad value near the top.
    for (const auto& line : lines) {
        std::string key = key_of_line(line);
        if (!key.empty() && !contains(option_table.keywords, key) && !contains(option_table.option_keys, key))
            throw failure::error(code::unknown_option, "Unkown Option or Keyword >" + line + "<");
    }

    settings result;
    for (const auto& key : option_table.option_keys) {
        std::string value = value_of_option(lines, key);
        if (!value.empty()) {
            if (!contains(option_table.permitted_values.at(key), value))
                throw failure::error(code::unknown_option,
                                     "Value is not valid >" + value + "< of Option key >" + key + "<");
        } else {
            auto fallback = option_table.default_values.find(key);
            if (fallback == option_table.default_values.end())
                throw failure::internal_error(code::option_without_default);
            value = fallback->second;
        }
        std::string listing_line = key;
        // The longest key has 28 characters, so at least two spaces precede the value.
        if (listing_line.size() < listing_key_width) listing_line.append(listing_key_width - listing_line.size(), ' ');
        result.listing.push_back(listing_line + value);
        // Cannot miss: value is a permitted word or the default, both from the key's own row.
        result.codes.push_back(option_table.setting_codes.at(key + value));
    }
    return result;
}

// parse_configuration sets one of the two members. A configuration left default-constructed has
// neither and must not be asked, as the optional is dereferenced unchecked.
const settings& configuration::checked_settings() const {
    if (settings_error) throw *settings_error;
    return *settings_in_effect;
}

configuration parse_configuration(text_list lines) {
    configuration parsed;
    // Moved in first, since all sections are searched in parsed.lines.
    parsed.lines = std::move(lines);
    parsed.magic = find_magic_section(parsed.lines);
    for (unsigned n = 1; n <= command_count; ++n) parsed.commands[n - 1] = find_command_section(parsed.lines, n);
    try {
        parsed.settings_in_effect = parse_settings(parsed.lines);
    } catch (const failure& wrong) {
        // Kept for checked_settings to throw; settings_in_effect then stays empty.
        parsed.settings_error = wrong;
    }
    return parsed;
}

}  // namespace config
