// Not yet built; each function moves to its own file when it is written.
#include "netcomp/slotgen.h"

std::string grammar_text;

int slotgen_main(int, const char* const*) { return 0; }
