// Reader of every line-oriented text input (configuration file, vocabulary
// word list, optional word list): logical lines, trimmed, without comment and
// empty lines, continuations joined, upper-cased (ASCII letters only).
#pragma once

#include <string>

#include "driver/run_settings.h"

inline constexpr int required_file = 0;
inline constexpr int optional_file = 1;

// Appends the logical lines of the file to list, then upper-cases the whole
// list. A missing required file prints "File : \"path \" not found" on
// standard error and exits with status 2; malformed continuations are error 4.
void read_line_list(text_list& list, const std::string& path, int mode);
std::string trim_blanks(const std::string& text);
