// Not yet built; each function moves to its own file when it is written.
#include "config/customize_listing.h"

void open_listing(const std::string&, std::ofstream&) {}
void write_version_section(std::ostream&) {}
void write_word_section(std::ostream&, const std::string&, text_list, const text_list&) {}
