// Not yet built; each function moves to its own file when it is written.
#include "netcomp/context.h"
#include "netcomp/slotgen.h"

std::string grammar_text;

int slotgen_main(int, const char* const*) { return 0; }
int load_language_files(compiler_context&, const std::string&, const std::string&, const std::string&,
                        const std::string&, int, int) {
    return 1;
}
int compile_grammar(compiler_context&, const std::string&, int, int, int) { return 1; }
int write_device_files(compiler_context&, const std::string&, int, int, int) { return 1; }
int expand_variants(compiler_context&) { return 0; }
void create_hmm(compiler_context&) {}
void expand_entries(compiler_context&, int) {}
