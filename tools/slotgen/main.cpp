// slotgen: the network compiler on its own, for grammars written by hand.
//
//   slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR [VARIANTS RULES SILENCE
//           BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]
//
// The grammar file's bytes become the grammar text; the whole argument vector
// goes to the network compiler, which ignores its entry 1.
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <string>

#include "netcomp/netcomp.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Usage: slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR"
                     " [VARIANTS RULES SILENCE BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]\n";
        return 3;
    }
    try {
        std::ifstream file(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "File : \"" << argv[1] << " \" not found" << std::endl;
            return 2;
        }
        const std::string grammar_text(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>{});
        file.close();
        return netcomp::slotgen_main(argc, argv, grammar_text);
    } catch (const std::bad_alloc&) {
        // A grammar text too large to hold: a failed run like any other.
        return 1;
    }
}
