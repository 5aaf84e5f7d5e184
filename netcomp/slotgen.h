// Entry of the recognition network compiler.
//
// The module keeps all of its state in one compiler context created and
// destroyed by slotgen_main; the grammar text is the only thing it takes from
// outside its argument vector.
#pragma once

#include <string>

// The recognition grammar: the grammar writer's lines joined by line feeds.
extern std::string grammar_text;

// argv[0..argc-1] as described in the README (counts 5, 11 and 12 are valid).
// Returns 0 on success; on failure prints one line and ends the process with
// exit status 1.
int slotgen_main(int argc, const char* const* argv);
