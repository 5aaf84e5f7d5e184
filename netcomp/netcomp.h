// The recognition network compiler as a library: grammar text and language
// directory in, device network and model files out.
//
// A run goes through three steps in fixed order -- load the language files,
// compile the grammar text, write the device files -- and reports each outcome
// as one line. Nothing is printed by compile_network itself; slotgen_main, the
// argument-vector entry, prints the lines.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace netcomp {

// The driver's values are the defaults.
struct network_options {
    int variant_mode = 1;         // 1: first lexicon pronunciation only; above 1: "+N" variants
    int rule_transcription = 0;   // non-zero: pronunciations from the letter-to-sound rules
    int silence = 1;              // non-zero: the silence word "_SIL" loops at every node
    int byte_order = 1;           // non-zero: least significant byte first
    int means_8bit = 0;           // the device's 8-bit switches
    int variances_8bit = 0;
    int lexicon_mode = 2;         // bit 1: closure + burst for stops; bit 2: no letter-to-sound rules
    std::string sub_directory;    // below the language directory, "" from the driver
};

enum class network_status { ok, files_missing, grammar_mismatch, output_error };

struct network_result {
    network_status status = network_status::ok;
    // The lines of the run in order, without line ends: " Language files
    // sucessfully loaded ", then " Quorvel Files are written successfully";
    // or the failing step's line ("Files missing", " ! Grammar doesnot fit to
    // pre-learned vocabulary", " ! Grammar output error").
    std::vector<std::string> messages;
    // The lines of the word list file boot5502.bin as a reader splits them
    // (at line feeds, each up to its first NUL): the network's words in
    // order. Empty on failure.
    std::vector<std::string> word_list;
    // With output_error: the first file of output_dir the system refused to
    // take (its name in output_dir) and the system's reason; "" when the
    // write step failed on the data instead. A refused file is not left
    // behind half-written.
    std::string unwritten_file;
    std::error_code unwritten_reason;

    int exit_status() const { return status == network_status::ok ? 0 : 1; }
};

// Loads the language files of language_dir (+ options.sub_directory),
// compiles grammar_text and writes the device files into output_dir, which
// must exist. Selects the environment's character-classification locale
// first (the grammar lexer's letter test follows it). Never throws: running
// out of memory is the failing step's result.
network_result compile_network(const std::string& grammar_text, const std::string& language_dir,
                               const network_options& options, const std::string& output_dir);

// The argument-vector entry of the standalone program:
//   argv[0] program name, [1] not read, [2] output directory, [3] language
//   directory, [4] sub-directory, [5] variant mode, [6] rule transcription,
//   [7] silence, [8] byte order, [9] 8-bit means, [10] 8-bit variances,
//   [11] lexicon mode.
// Valid counts are 5, 11 and 12; any other prints "Invalid argument set" and
// the run goes on with the defaults of the missing entries (1, 0, 1, most
// significant byte first, 0, 0, lexicon mode 1). Prints the run's lines (each
// with a line feed) and returns the exit status: 0 or 1.
//
// The lines go to `print` as soon as they are known ("Invalid argument set"
// before the run, the run's lines together after it): by default to
// std::cout, flushed. The program passes a writer straight to its standard
// output instead (platform::write_standard_output).
using print_function = void (*)(std::string_view text);
void print_to_cout(std::string_view text);
int slotgen_main(int argc, const char* const* argv, const std::string& grammar_text,
                 print_function print = print_to_cout);

}  // namespace netcomp
