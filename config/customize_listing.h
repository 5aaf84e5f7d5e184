// The customisation listing (option showcustomize): what a configuration
// file may contain. Written in text mode.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "config/line_list.h"

namespace config {

// Opens (truncates) the listing in text mode; throws
// diagnostics::failure::listing_not_opened (status 12) when it cannot.
std::ofstream open_listing(const std::string& path);
void write_version_section(std::ostream& stream);
void write_word_section(std::ostream& stream, const std::string& heading, text_list words,
                        const text_list& exclusions);

}  // namespace config
