/*
 * Turns the bytes of a configuration into logical lines whose bytes can still be traced to their
 * place in the file. read_source takes one physical line at a time, joins continuations, trims and
 * upper-cases the outcome, and records problems while reading on. Until a line is finished it
 * lives in a placed_text, whose runs have to match its text after every edit. The finished runs
 * then move into a source_line, where at() looks up positions.
 */
#include "check/source_lines.h"

#include <algorithm>
#include <utility>

#include "formats/text_limits.h"

namespace check {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_comment_line(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i < line.size() && line[i] == '#';
}

// A line of text and the place its bytes came from.
struct placed_text {
    std::string text;
    // Ascending by offset. A run has no length of its own: it reaches to the next run's offset, or
    // to the end of text for the last one.
    std::vector<placed_run> runs;

    // Appends bytes that follow each other in the file from `from` on.
    void add(const std::string& bytes, position from) {
        if (bytes.empty()) return;
        runs.push_back({text.size(), from});
        text += bytes;
    }
    void append(const placed_text& more) {
        // Offsets are shifted by the length text has before the append, so this loop must come
        // before text grows.
        for (const placed_run& run : more.runs) runs.push_back({text.size() + run.offset, run.start});
        text += more.text;
    }
    // count must not exceed the size of text, or the subtraction wraps. Runs left without bytes go
    // too, so a later append cannot repeat an offset.
    void drop_last(std::size_t count) {
        text.resize(text.size() - count);
        while (!runs.empty() && runs.back().offset >= text.size()) runs.pop_back();
    }
    // Position of the last non-blank byte; 0 when there is none.
    std::size_t last_non_blank() const {
        std::size_t e = text.empty() ? 0 : text.size() - 1;
        while (e > 0 && is_blank(text[e])) --e;
        return e;
    }
    position at(std::size_t offset) const {
        // Finds the first run that starts beyond offset; the run before it holds the byte. With
        // runs at 0 and 5, offset 4 falls in the first and offset 5 in the second.
        auto run = std::upper_bound(runs.begin(), runs.end(), offset,
                                    [](std::size_t at, const placed_run& r) { return at < r.offset; });
        if (run == runs.begin()) return {};
        --run;
        return {run->start.line, run->start.column + (offset - run->offset)};
    }
    // The bytes from first to last (exclusive) with their runs.
    placed_text slice(std::size_t first, std::size_t last) const {
        placed_text part;
        part.text = text.substr(first, last - first);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::size_t end = i + 1 < runs.size() ? runs[i + 1].offset : text.size();
            if (end <= first || runs[i].offset >= last) continue;
            // A run cut by the left edge keeps its remaining bytes: slicing from 2 turns a run at
            // offset 0, column 1 into one at offset 0, column 3.
            const std::size_t from = std::max(runs[i].offset, first);
            part.runs.push_back({from - first, {runs[i].start.line, runs[i].start.column + (from - runs[i].offset)}});
        }
        return part;
    }
};

const char* const long_break_message =
    "Line break with exact two Zeilenumbruch mit exakt zwei >\\<-Zeichen am Ende (Leerzeichen beachten)";
const char* const short_break_message = "Line break with two >\\<-characters at the end";
constexpr int line_break_code = 4;
constexpr int text_limit_code = 24;

}  // namespace

position source_line::at(std::size_t offset) const {
    if (text.empty() || runs.empty()) return {};
    const std::size_t clamped = std::min(offset, text.size() - 1);
    auto run = std::upper_bound(runs.begin(), runs.end(), clamped,
                                [](std::size_t at, const placed_run& r) { return at < r.offset; });
    --run;  // the first run starts at offset 0
    return {run->start.line, run->start.column + (clamped - run->offset)};
}

config::text_list source::texts() const {
    config::text_list result;
    result.reserve(lines.size());
    for (const source_line& line : lines) result.push_back(line.text);
    return result;
}

source read_source(const std::string& bytes, const std::string& name) {
    source result;
    if (bytes.size() > formats::text_limits::line_list_bytes)
        result.problems.push_back({{}, text_limit_code,
                                   "File : \"" + name + " \" too large: more than " +
                                       std::to_string(formats::text_limits::line_list_bytes) + " bytes"});

    std::size_t start = 0, number = 0;
    bool at_end = false;
    // The next physical line without its carriage returns (as std::getline
    // would deliver it; the text after the last line feed is the last line).
    auto read_physical = [&]() {
        placed_text line;
        // Bytes that end in a line feed yield one more, empty line. Once at_end is set, start lies
        // past the bytes and this must not run again.
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
            at_end = true;
        }
        ++number;
        if (end - start > formats::text_limits::line_list_line_bytes)
            result.problems.push_back({{number, 1}, text_limit_code,
                                       "File : \"" + name + " \" too large: line " + std::to_string(number) +
                                           " is longer than " +
                                           std::to_string(formats::text_limits::line_list_line_bytes) + " bytes"});
        // Carriage returns are dropped; the bytes between them are runs.
        for (std::size_t i = start; i < end;) {
            const std::size_t stop = static_cast<std::size_t>(
                std::find(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(end), '\r') -
                bytes.begin());
            // Columns count the dropped carriage returns: `ab\rcd` gives runs at offset 0, column
            // 1 and offset 2, column 4.
            line.add(bytes.substr(i, stop - i), {number, i - start + 1});
            i = stop + 1;
        }
        start = end + 1;
        return line;
    };

    while (!at_end) {
        placed_text current = read_physical();
        placed_text logical = current;
        if (!current.text.empty()) {
            // Tested on the first physical line alone, so a comment never continues, and a `#`
            // line joined to a continuation is kept as text.
            if (is_comment_line(logical.text)) continue;
            std::size_t e = logical.last_non_blank();
            while (e < logical.text.size() && logical.text[e] == '\\' && !at_end) {
                const position where = logical.at(e);
                // Blanks after the backslash or a lone backslash end the joining, with the
                // backslash left in the line. The test for 0 also protects the access to e - 1
                // below.
                if (e != logical.text.size() - 1 || e == 0) {
                    result.problems.push_back({where, line_break_code,
                                               std::string(long_break_message) + " in >" + current.text + "<"});
                    break;
                }
                if (logical.text[e - 1] != '\\') {
                    result.problems.push_back({where, line_break_code,
                                               std::string(short_break_message) + " in >" + current.text + "<"});
                    break;
                }
                // `AB\\` followed by `CD` becomes `ABCD` with runs at offsets 0 and 2, so byte 2
                // is reported on the second line, column 1.
                logical.drop_last(2);
                current = read_physical();
                logical.append(current);
                e = logical.last_non_blank();
            }
        }
        std::size_t first = 0, last = logical.text.size();
        while (first < last && is_blank(logical.text[first])) ++first;
        while (last > first && is_blank(logical.text[last - 1])) --last;
        if (first == last) continue;
        placed_text trimmed = logical.slice(first, last);
        // The runs stay valid because upper-casing ASCII letters changes no length.
        result.lines.push_back({config::upper_case(std::move(trimmed.text)), std::move(trimmed.runs)});
    }
    return result;
}

}  // namespace check
