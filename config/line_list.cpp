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
#include <filesystem>
#include <fstream>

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

// Reads the next physical line without its carriage returns. Returns false
// when the stream can no longer be read for another reason than its end.
bool read_physical_line(std::istream& in, std::string& line) {
    std::getline(in, line);
    if (in.bad() || (in.fail() && !in.eof())) return false;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    return true;
}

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
    std::error_code ec;
    // A directory opens like a file on some systems but cannot be read.
    bool is_directory = std::filesystem::is_directory(path, ec);
    std::ifstream in;
    if (!is_directory) in.open(path, std::ios::in | std::ios::binary);
    // Lines read before a read failure of an optional file are dropped with it.
    auto unreadable = [&]() -> text_list {
        if (mode == file_mode::optional) return {};
        throw failure::file_not_found(path);
    };
    if (is_directory || !in.is_open()) return unreadable();

    text_list lines;
    std::string current;
    while (!in.eof()) {
        if (!read_physical_line(in, current)) return unreadable();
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
                if (!read_physical_line(in, current)) return unreadable();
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
