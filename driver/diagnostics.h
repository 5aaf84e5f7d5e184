// Numbered diagnostics of the front end.
//
// Warnings continue the run; errors and internal errors print their block,
// the closing line, and end the process with the code as exit status.
// Every code of the program stands in the one table below.
#pragma once

#include <string>

namespace code {
// Warnings
inline constexpr int vocabulary_incomplete = 5;   // "Used Glossant is compatible, ..."
inline constexpr int vocabulary_limited = 20;     // " *** Used Glossant is limited *** "
// Errors
inline constexpr int file_missing = 2;            // copy of a language file
inline constexpr int line_break = 4;
inline constexpr int magic_word = 5;
inline constexpr int word_sequence_too_long = 8;
inline constexpr int too_many_slots = 9;
inline constexpr int make_dir = 10;
inline constexpr int unknown_option = 11;
inline constexpr int duplicate_command = 13;
inline constexpr int invalid_magic_word = 15;
inline constexpr int extension_format = 16;
inline constexpr int numbers_not_in_vocabulary = 17;
inline constexpr int magic_word_as_command = 18;
inline constexpr int source_missing = 19;
inline constexpr int vocabulary_too_old = 21;
inline constexpr int file_not_written = 22;        // our own: a create/write/close on the card failed
// Internal errors
inline constexpr int phrase_list_count = 100;
inline constexpr int command_too_long = 102;
inline constexpr int tree_node_not_new = 103;
inline constexpr int word_number_unknown = 104;
inline constexpr int option_without_default = 105;
inline constexpr int not_an_option_key = 106;
inline constexpr int tree_child_missing = 111;
inline constexpr int extension_token = 113;
inline constexpr int extension_store = 114;
inline constexpr int extension_number = 115;
inline constexpr int extension_values = 116;
inline constexpr int extension_file_name = 117;
inline constexpr int word_index_missing = 118;
inline constexpr int device_number = 119;
inline constexpr int settings_stream = 121;
inline constexpr int recognition_stream = 122;
inline constexpr int extension_list_line = 124;
inline constexpr int magic_word_row = 125;
inline constexpr int unexpected_exception = 126;  // our own: anything thrown after the option phase
}  // namespace code

void report_warning(int code, const std::string& message);
[[noreturn]] void report_error(int code, const std::string& message);
[[noreturn]] void report_internal_error(int code);
[[noreturn]] void end_with_errors(int status);
