// A configuration's logical lines with the place each byte came from, so a
// finding can name the line and column of the file as the user sees it.
//
// The lines are those the compiler reads (config::read_line_list): blanks
// trimmed at both ends, comment and empty lines dropped, "\\" continuations
// joined, ASCII letters upper-cased. Where the compiler stops (a malformed
// continuation, a line over the size limit) the problem is recorded and the
// reading goes on, so the rest of the file is still checked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/line_list.h"

namespace check {

// 1-based line and byte column of the file; 0 when not known.
struct position {
    std::size_t line = 0;
    std::size_t column = 0;
};

// A run of bytes of a logical line that stand side by side in the file: the
// byte at `offset` of the line is at `start`, the next ones follow it. A
// joined line has one run per physical line (more where carriage returns
// were dropped).
struct placed_run {
    std::size_t offset = 0;
    position start;
};

struct source_line {
    std::string text;               // the logical line as the compiler sees it
    std::vector<placed_run> runs;   // ascending offsets, the first at 0
    // Where the byte at offset came from (the line's last byte beyond it).
    position at(std::size_t offset) const;
};

struct source_problem {
    position where;
    int code = 0;          // the compiler's error code (4, 24)
    std::string message;   // the compiler's message
};

struct source {
    std::vector<source_line> lines;
    std::vector<source_problem> problems;
    config::text_list texts() const;
};

// The file's bytes read as the line-list reader reads them; name is the path
// the compiler's messages show.
source read_source(const std::string& bytes, const std::string& name);

}  // namespace check
