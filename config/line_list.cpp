// The line-list reader: every line-oriented text input of the compiler goes
// through here.
//
// A physical line ends at a line feed or at the end of the file; carriage
// returns are dropped wherever they stand, so LF, CR LF and stray CR files
// read alike. A logical line is trimmed, may be continued with two
// backslashes at its end, and is dropped when empty or when its first
// physical line is a comment ("#" after nothing but spaces and tabs).
#include "config/line_list.h"

#include <algorithm>
#include <string>

// Spirit's character parsers return an empty optional on a mismatch, which
// GCC's flow analysis takes for a read of uninitialised memory when the code
// is instrumented by the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <boost/spirit/include/classic_core.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "diagnostics/diagnostics.h"
#include "formats/text_limits.h"
#include "platform/platform.h"

namespace config {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;

// The six blanks of the "C" locale; bytes from 128 upwards are never blanks
// (std::isspace on a negative char would be undefined, so we test ourselves).
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_comment_line(const std::string& line) {
    using namespace boost::spirit::classic;
    static const rule<> comment = *(ch_p(' ') | ch_p('\t')) >> ch_p('#') >> *anychar_p;
    const char* first = line.data();
    return parse(first, first + line.size(), comment).hit;
}

// Position of the last non-blank character; 0 when the line holds only
// blanks or is empty.
std::size_t last_non_blank(const std::string& line) {
    std::size_t e = line.empty() ? 0 : line.size() - 1;
    while (e > 0 && is_blank(line[e])) --e;
    return e;
}

bool backslash_at(const std::string& line, std::size_t pos) { return pos < line.size() && line[pos] == '\\'; }

// The physical lines of a file read whole, as std::getline would deliver
// them: a line ends at a line feed; the text after the last line feed (empty
// when the file ends with one) is the last line, and reading it sets eof().
class physical_lines {
public:
    physical_lines(const std::string& data, const std::string& path) : data_(data), path_(path) {}
    bool eof() const { return eof_; }
    // The next line without its carriage returns; error 23 when it is longer
    // than a line of the format may be.
    void read(std::string& line) {
        std::size_t end = data_.find('\n', position_);
        if (end == std::string::npos) {
            end = data_.size();
            eof_ = true;
        }
        ++number_;
        if (end - position_ > formats::text_limits::line_list_line_bytes)
            throw failure::error(code::text_limit, "File : \"" + path_ + " \" too large: line " +
                                                       std::to_string(number_) + " is longer than " +
                                                       std::to_string(formats::text_limits::line_list_line_bytes) +
                                                       " bytes");
        line.assign(data_, position_, end - position_);
        position_ = end + 1;
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    }

private:
    const std::string& data_;
    const std::string& path_;
    std::size_t position_ = 0;
    std::size_t number_ = 0;
    bool eof_ = false;
};

const char* const long_break_message =
    "Line break with exact two Zeilenumbruch mit exakt zwei >\\<-Zeichen am Ende (Leerzeichen beachten)";
const char* const short_break_message = "Line break with two >\\<-characters at the end";

}  // namespace

std::string trim_blanks(const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string upper_case(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

text_list read_line_list(const std::string& path, file_mode mode) {
    std::string data;
    switch (platform::read_regular_file(path, formats::text_limits::line_list_bytes, data)) {
    case platform::read_status::ok:
        break;
    case platform::read_status::too_large:
        throw failure::error(code::text_limit, "File : \"" + path + " \" too large: more than " +
                                                   std::to_string(formats::text_limits::line_list_bytes) + " bytes");
    default:
        // Missing, unreadable or not a regular file (a directory, a FIFO, a
        // device): a required file is not found, an optional one has no lines.
        if (mode == file_mode::optional) return {};
        throw failure::file_not_found(path);
    }

    physical_lines in(data, path);
    text_list lines;
    std::string current;
    while (!in.eof()) {
        in.read(current);
        std::string logical = current;
        if (!current.empty()) {
            std::size_t e = last_non_blank(logical);
            if (is_comment_line(logical)) continue;
            while (backslash_at(logical, e) && !in.eof()) {
                if (e != logical.size() - 1 || e == 0)
                    throw failure::error(code::line_break, std::string(long_break_message) + " in >" + current + "<");
                if (logical[e - 1] != '\\')
                    throw failure::error(code::line_break, std::string(short_break_message) + " in >" + current + "<");
                logical.erase(logical.size() - 2);
                in.read(current);
                logical += current;
                e = last_non_blank(logical);
            }
        }
        std::string trimmed = trim_blanks(logical);
        if (!trimmed.empty()) lines.push_back(upper_case(std::move(trimmed)));
    }
    return lines;
}

}  // namespace config
