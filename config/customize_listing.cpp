// The customisation listing: a text file in sections "[NAME]" with one item
// per line, showing the option keys with their value words and defaults, the
// command words, the magic words and the extension words.
#include "config/customize_listing.h"

#include <algorithm>

#include "config/config_file.h"
#include "diagnostics/diagnostics.h"

namespace config {

std::ofstream open_listing(const std::string& path) {
    std::ofstream stream(path, std::ios::out | std::ios::trunc);  // text mode: CR LF line ends on Windows
    if (!stream.is_open()) throw diagnostics::failure::listing_not_opened(path);
    return stream;
}

void write_version_section(std::ostream& stream) {
    stream << "[Version]" << std::endl;
    stream << "Compiler:" << diagnostics::program_name << std::endl;
    stream << "Version  :" << diagnostics::program_version() << std::endl;
    for (const std::string& key : option_table.option_keys) {
        stream << "[" << key << "]" << std::endl;
        auto values = option_table.permitted_values.find(key);
        if (values != option_table.permitted_values.end())
            for (const std::string& value : values->second) stream << value << '\n';
        auto default_value = option_table.default_values.find(key);
        if (default_value == option_table.default_values.end())
            throw diagnostics::failure::internal_error(diagnostics::code::option_without_default);
        stream << "DEFAULT:" << default_value->second << std::endl;
    }
}

void write_word_section(std::ostream& stream, const std::string& heading, text_list words,
                        const text_list& exclusions) {
    // Each exclusion takes out the first equal word only.
    for (const std::string& excluded : exclusions) {
        auto it = std::find(words.begin(), words.end(), excluded);
        if (it != words.end()) words.erase(it);
    }
    stream << "[" << heading << "]" << std::endl;
    for (const std::string& word : words) stream << word << '\n';
}

}  // namespace config
