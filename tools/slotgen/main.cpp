// slotgen: the network compiler on its own, for grammars written by hand.
//
//   slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR [VARIANTS RULES SILENCE
//           BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]
//
// The grammar file's bytes become the grammar text; the whole argument vector
// goes to the network compiler, which ignores its entry 1.
#include <cstddef>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "diagnostics/diagnostics.h"
#include "formats/text_limits.h"
#include "netcomp/netcomp.h"
#include "platform/heap.h"
#include "platform/platform.h"

namespace {

const char* const help_text =
    "Usage: slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR"
    " [VARIANTS RULES SILENCE BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]\n"
    "       slotgen -h | --help | --version\n"
    "\n"
    "Compiles a grammar text into the device's network and model files.\n"
    "\n"
    "  GRAMMAR_FILE   the grammar text\n"
    "  OUTPUT_DIR     where the device files go; must exist\n"
    "  LANGUAGE_DIR   the language directory (LNG-NN.bin files), ending in /\n"
    "  SUB_DIR        sub-directory below it; \"\" for none\n"
    "  VARIANTS       1: first lexicon pronunciation only; N > 1: up to N, the extra ones\n"
    "                 as words WORD+1, WORD+2 ...                            (default 1)\n"
    "  RULES          non-zero: pronunciations from the letter-to-sound rules (default 0)\n"
    "  SILENCE        non-zero: the silence word _SIL at every network node  (default 1)\n"
    "  BYTE_ORDER     0: most significant byte first, else least significant (default 0)\n"
    "  MEANS8         8-bit means on the device                              (default 0)\n"
    "  VARIANCES8     8-bit variances on the device                          (default 0)\n"
    "  LEXICON_MODE   bit value 1: stops as closure and burst; bit value 2: no\n"
    "                 letter-to-sound rules, the lexicon only                (default 1)\n"
    "\n"
    "Give 4, 10 or 11 arguments; other counts print \"Invalid argument set\" and run\n"
    "with the defaults. Exit status: 0 done, 1 load, grammar or write failed,\n"
    "2 grammar file not found, 3 no arguments.\n"
    "\n"
    "What quorvelcompiler runs, here on the sample kit of a build:\n"
    "  slotgen grammar.txt SD build/sample-kit/ \"\" 1 0 1 1 0 0 2\n";

// The heap a compile touches, guessed low: about 100 pages for 600 commands
// on a kit of some thousand words, growing by about 7 bytes per byte of
// grammar (2.6 MiB for the 350 KB of 10,000 commands); a kit of hundreds of
// thousands of words adds some hundred KiB for the lexicon blocks and the
// model subset, which the grammar's size does not tell.
std::size_t working_memory_guess(std::size_t grammar_bytes) {
    return (256u << 10) + 6 * grammar_bytes;
}

}  // namespace

int main(int argc, char** argv) {
    platform::reuse_freed_memory();
    // Only these exact words are options; everything else is the argument
    // vector of the network compiler, unchanged.
    if (argc == 2) {
        const std::string option = argv[1];
        if (option == "-h" || option == "--help") {
            std::cout << help_text;
            return 0;
        }
        if (option == "--version") {
            std::cout << "slotgen (" << diagnostics::program_name << ") " << diagnostics::program_version() << "\n";
            return 0;
        }
    }
    if (argc < 2) {
        std::cerr << "Usage: slotgen GRAMMAR_FILE OUTPUT_DIR LANGUAGE_DIR SUB_DIR"
                     " [VARIANTS RULES SILENCE BYTE_ORDER MEANS8 VARIANCES8 [LEXICON_MODE]]\n";
        return 3;
    }
    try {
        // The heap comes in first, so that the grammar text lands in it too
        // (each page of its own would cost a fault); a file that is missing
        // or too large ends the run before it needs one.
        const std::optional<std::uint64_t> size = platform::file_size_hint(argv[1]);
        if (size && *size <= formats::text_limits::grammar_text_bytes)
            platform::populate_heap(working_memory_guess(static_cast<std::size_t>(*size)));
        // Only a regular file: a FIFO or a device counts as missing.
        std::string grammar_text;
        switch (platform::read_regular_file(argv[1], formats::text_limits::grammar_text_bytes, grammar_text)) {
        case platform::read_status::ok:
            return netcomp::slotgen_main(argc, argv, grammar_text, platform::write_standard_output);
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
