// Not yet built; each function moves to its own file when it is written.
#include "config/config_file.h"
#include "config/customize_listing.h"
#include "config/line_list.h"

void read_line_list(text_list&, const std::string&, int) {}
std::string trim_blanks(const std::string& text) { return text; }
const option_table_type option_table;
text_list settings_listing;
std::string key_of_line(const std::string&) { return ""; }
std::string value_of_option(const text_list&, const std::string&) { return ""; }
std::vector<std::int32_t> parse_settings(const text_list&) { return std::vector<std::int32_t>(9, 0); }
void open_listing(const std::string&, std::ofstream&) {}
void write_version_section(std::ostream&) {}
void write_word_section(std::ostream&, const std::string&, text_list, const text_list&) {}
