// The run sequence of the compiler.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "driver/run_settings.h"

// Runs the whole program on the command line; returns the exit status of a
// run that ends normally (every error ends the process itself).
int run_compiler(int argc, const char* const* argv);

// Test seam: when set, called once the grammar text is complete, before the
// network compiler runs, with that text. The test suite uses it to look at
// the grammar text.
extern std::function<void(const std::string&)> grammar_ready_hook;

// Removes every "_" from the entries of words that contain one; output is
// emptied first and receives a copy of each changed entry, in order.
void strip_underscores(text_list& output, text_list& words);

// The texts joined by single line feeds, without a final one.
void write_lines(std::ostream& stream, const text_list& lines);
