// slotgen: the network compiler on its own, for grammars written by hand.
//
//   slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR [VARIANTS RULES SILENCE
//           BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]
//
// The grammar file's bytes become the grammar text; the whole argument vector
// goes to the network compiler, which ignores its entry 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "netcomp/slotgen.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Usage: slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR"
                     " [VARIANTS RULES SILENCE BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]\n";
        return 3;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "File : \"" << argv[1] << " \" not found" << std::endl;
        return 2;
    }
    grammar_text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    file.close();
    return slotgen_main(argc, argv);
}
