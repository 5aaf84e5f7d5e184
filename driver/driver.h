// The run sequence of the compiler.
#pragma once

#include <functional>

// Runs the whole program on the command line; returns the exit status of a
// run that ends normally (every error ends the process itself).
int run_compiler(int argc, const char* const* argv);

// Test seam: when set, called once the grammar text is complete, before the
// network compiler runs. The test suite uses it to look at the grammar text.
extern std::function<void()> grammar_ready_hook;
