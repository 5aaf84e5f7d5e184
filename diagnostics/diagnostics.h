// Numbered diagnostics: the one table of codes, the one error type every
// library raises, and warnings as values.
//
// Libraries never print a failure and never end the process: they throw
// `failure`, and the program's main catches it once, prints it with
// `print_failure` and ends with `status()`. Warnings do not stop a run; a
// stage hands them to a `warning_sink` at the moment they arise, and the
// program prints them there, so the console order stays that of the run.
#pragma once

#include <exception>
#include <functional>
#include <ostream>
#include <string>

namespace diagnostics {

inline constexpr const char* program_name = "QuorvelCompiler";
// "v2.004" and the platform's suffix, as the banner, the listing and the
// information text show it.
const std::string& program_version();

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
inline constexpr int too_many_words = 23;          // our own: word numbers would reach the extension numbers
inline constexpr int text_limit = 24;              // our own: a text input larger than its format allows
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
inline constexpr int unexpected_exception = 126;  // our own: anything else thrown after the option phase
}  // namespace code

// Exit statuses of the failures that do not print a numbered block.
inline constexpr int file_not_found_status = 2;
inline constexpr int listing_not_opened_status = 12;

enum class failure_kind {
    error,               // " ! Error: " block and closing line on standard output
    internal_error,      // " Internal Error" block and closing line on standard output
    file_not_found,      // "File : \"<path> \" not found" on standard error
    listing_not_opened,  // "File : \"<path> \" can not be opened" on standard error
};

class failure : public std::exception {
public:
    static failure error(int code, std::string message);
    static failure internal_error(int code);
    static failure file_not_found(std::string path);
    static failure listing_not_opened(std::string path);

    failure_kind kind() const { return kind_; }
    int status() const { return status_; }
    // The message of an error; the path of the two file failures; "" for an
    // internal error. Byte for byte as it is printed.
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // One more line for a person, printed on standard error only (so that
    // standard output stays as it always was): the system's reason why a
    // file could not be written, say. "" when there is none.
    const std::string& detail() const { return detail_; }
    failure with_detail(std::string detail) const;

private:
    failure(failure_kind kind, int status, std::string message);
    failure_kind kind_;
    int status_;
    std::string message_;
    std::string detail_;
};

// Prints a failure as the user sees it: the numbered blocks with the closing
// line on out (flushed after every line), the file lines and the detail on err.
void print_failure(const failure& failure, std::ostream& out, std::ostream& err);

struct warning {
    int code;
    std::string message;
    // What the fixed message is about (a word, a file), for a person: the
    // programs print it on standard error, never in the numbered block.
    std::string subject = {};
    bool operator==(const warning&) const = default;
};
using warning_sink = std::function<void(const warning&)>;

// "\n  !!!! Warning !!!!", the message and "  WC:" + code, each line flushed.
void print_warning(const warning& warning, std::ostream& out);

}  // namespace diagnostics
