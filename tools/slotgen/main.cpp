// slotgen: the network compiler on its own, for grammars written by hand.
//
//   slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR [VARIANTS RULES SILENCE
//           BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]
//
// The grammar file's bytes become the grammar text; the whole argument vector
// goes to the network compiler, which ignores its entry 1.
#include <iostream>
#include <new>
#include <string>

#include "formats/text_limits.h"
#include "netcomp/netcomp.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Usage: slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR"
                     " [VARIANTS RULES SILENCE BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]\n";
        return 3;
    }
    try {
        // Only a regular file: a FIFO or a device counts as missing.
        std::string grammar_text;
        switch (platform::read_regular_file(argv[1], formats::text_limits::grammar_text_bytes, grammar_text)) {
        case platform::read_status::ok:
            return netcomp::slotgen_main(argc, argv, grammar_text);
        case platform::read_status::too_large:
            std::cerr << "File : \"" << argv[1] << " \" too large: more than "
                      << formats::text_limits::grammar_text_bytes << " bytes" << std::endl;
            return 1;
        default:
            std::cerr << "File : \"" << argv[1] << " \" not found" << std::endl;
            return 2;
        }
    } catch (const std::bad_alloc&) {
        // A grammar text too large to hold: a failed run like any other.
        return 1;
    }
}
