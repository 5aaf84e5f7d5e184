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
#include <cstring>
#include <string>
#include <string_view>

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

// Spaces and tabs, then "#".
bool is_comment_line(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    return first < line.size() && line[first] == '#';
}

// Position of the last non-blank character; 0 when the line holds only
// blanks or is empty.
std::size_t last_non_blank(std::string_view line) {
    std::size_t e = line.empty() ? 0 : line.size() - 1;
    while (e > 0 && is_blank(line[e])) --e;
    return e;
}

bool backslash_at(std::string_view line, std::size_t pos) { return pos < line.size() && line[pos] == '\\'; }

std::string_view trimmed(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

void upper_case_in_place(std::string& text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The physical lines of a file read whole, as std::getline would deliver
// them: a line ends at a line feed; the text after the last line feed (empty
// when the file ends with one) is the last line, and reading it sets eof().
// A line is a view into the file's bytes; only a line with carriage returns
// is copied, without them.
class physical_lines {
public:
    physical_lines(const std::string& data, const std::string& path) : data_(data), path_(path) {}
    bool eof() const { return eof_; }
    // The next line without its carriage returns (valid until the next
    // read); error 23 when it is longer than a line of the format may be.
    std::string_view read() {
        const char* const begin = data_.data() + position_;
        const std::size_t left = data_.size() - position_;
        const void* found = std::memchr(begin, '\n', left);
        const std::size_t length = found ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) : left;
        if (!found) eof_ = true;
        ++number_;
        if (length > formats::text_limits::line_list_line_bytes)
            throw failure::error(code::text_limit, "File : \"" + path_ + " \" too large: line " +
                                                       std::to_string(number_) + " is longer than " +
                                                       std::to_string(formats::text_limits::line_list_line_bytes) +
                                                       " bytes");
        position_ += length + 1;
        std::string_view line(begin, length);
        if (line.find('\r') == std::string_view::npos) return line;
        without_returns_.assign(line);
        without_returns_.erase(std::remove(without_returns_.begin(), without_returns_.end(), '\r'),
                               without_returns_.end());
        return without_returns_;
    }

private:
    const std::string& data_;
    const std::string& path_;
    std::size_t position_ = 0;
    std::size_t number_ = 0;
    bool eof_ = false;
    std::string without_returns_;
};

const char* const long_break_message =
    "Line break with exact two Zeilenumbruch mit exakt zwei >\\<-Zeichen am Ende (Leerzeichen beachten)";
const char* const short_break_message = "Line break with two >\\<-characters at the end";

}  // namespace

std::string trim_blanks(const std::string& text) { return std::string(trimmed(text)); }

std::string upper_case(std::string text) {
    upper_case_in_place(text);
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
    // Room for every line at once: a kept line takes at least two bytes.
    lines.reserve(std::min(static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')), data.size() / 2) + 1);
    auto keep = [&lines](std::string_view logical) {
        const std::string_view text = trimmed(logical);
        if (text.empty()) return;
        lines.emplace_back(text);
        upper_case_in_place(lines.back());
    };
    while (!in.eof()) {
        std::string_view current = in.read();
        if (current.empty() || is_comment_line(current)) continue;
        std::size_t e = last_non_blank(current);
        if (!backslash_at(current, e) || in.eof()) {
            keep(current);
            continue;
        }
        // Continued: the physical lines are joined into a copy.
        std::string logical(current);
        while (backslash_at(logical, e) && !in.eof()) {
            if (e != logical.size() - 1 || e == 0)
                throw failure::error(code::line_break,
                                     std::string(long_break_message) + " in >" + std::string(current) + "<");
            if (logical[e - 1] != '\\')
                throw failure::error(code::line_break,
                                     std::string(short_break_message) + " in >" + std::string(current) + "<");
            logical.erase(logical.size() - 2);
            current = in.read();
            logical += current;
            e = last_non_blank(logical);
        }
        keep(logical);
    }
    return lines;
}

}  // namespace config
