// Reader of every line-oriented text input (configuration file, vocabulary
// word list, optional word list): logical lines, trimmed, without comment and
// empty lines, continuations joined, upper-cased (ASCII letters only).
#pragma once

#include <string>
#include <vector>

namespace config {

using text_list = std::vector<std::string>;

enum class file_mode { required, optional };

// The logical lines of the file, upper-cased. A missing or unreadable
// required file throws diagnostics::failure::file_not_found (status 2); an
// optional one gives no lines. Malformed continuations are error 4, in both
// modes.
text_list read_line_list(const std::string& path, file_mode mode);
std::string trim_blanks(const std::string& text);
// ASCII letters a to z become A to Z; every other byte stays.
std::string upper_case(std::string text);

}  // namespace config
