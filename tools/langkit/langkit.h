// The language-kit builder: turns a folder of plain-text sources into the
// language files LNG-NN.bin (and side files) that quorvelcompiler reads.
//
// Everything is built in memory first; the output directory is written only
// when every source was accepted, so a bad source never leaves half a kit.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace langkit {

// A fault in the sources: reported as "file:line: reason" (line 0: the file
// as a whole, reported as "file: reason").
struct source_error : std::runtime_error {
    std::string file;
    int line;
    std::string reason;
    source_error(std::string f, int l, std::string r);
};

// Every fault of a run, in the order found (at most max_reported_errors).
struct source_errors : std::runtime_error {
    std::vector<source_error> errors;
    explicit source_errors(std::vector<source_error> all);
};
inline constexpr std::size_t max_reported_errors = 20;

struct build_options {
    // A vocabulary or magic word without a lexicon entry is an error instead
    // of a warning. The compiler's own runs take pronunciations from the
    // lexicon only, so such a word fails any compile that uses it; kits made
    // to test that failure keep it a warning.
    bool strict = false;
};

// Output file name -> exact bytes.
using file_set = std::map<std::string, std::string>;

// One non-comment line of a source file, with its 1-based line number.
struct source_line {
    int number;
    std::string text;
};

// Reads a source file into lines (carriage returns before line feeds are
// dropped; empty lines and lines starting with '#' are skipped).
// Returns false when the file does not exist.
bool read_source_lines(const std::string& path, std::vector<source_line>& lines);
std::vector<std::string> split_blanks(const std::string& text);
// Strict decimal integer in [low, high]; throws source_error otherwise.
long long parse_integer(const std::string& token, long long low, long long high, const std::string& file,
                        int line, const std::string& what);

// The phone list (LNG-13.bin) and letters (LNG-14.bin) as the lexicon and the
// model generator see them.
struct phone_inventory {
    std::vector<std::string> phones;          // code = position
    std::map<std::string, int> phone_codes;
    std::vector<unsigned char> letters;       // code = position + 1
    bool wide_letters = false;                // some letter is a byte >= 0x80
};

// Builds the whole kit from the source folder into files. Throws
// source_errors with every fault found: all missing required files, and the
// first fault of every part whose inputs were sound. Warnings ("file:line:
// reason") are appended to warnings.
file_set build_kit(const std::string& source_folder, const build_options& options,
                   std::vector<std::string>& warnings);

// Generates the acoustic model described by model.cfg (path given) for the
// phone inventory; throws source_error.
void build_model(const std::string& config_path, const phone_inventory& inventory, file_set& out);

// Letter-to-sound rules: reads phoneset.txt and rules.txt, adds
// onewphone.list and the rule files, and returns the rule set for the lexicon.
// letters_text receives the LNG-14.bin tokens of the phone set.
struct rules_result {
    bool present = false;
    bool lexicon_against_rules = false;
    // Transcribes an upper-case word into phone codes of the lexicon's phone
    // list; returns false when a rule lookup fails or a phone name is unknown.
    std::vector<std::string> phone_names;                        // of onewphone.list, "_" as blank
    std::map<unsigned char, std::vector<std::uint8_t>> trees;    // letter -> tree bytes
    std::map<unsigned char, int> letter_code;                    // byte -> phone-set letter code
    std::vector<int> phone_attribute;                            // attribute code per phone
    int no_attribute_code = 0;
};
rules_result build_rules(const std::string& source_folder, const phone_inventory& inventory, file_set& out);
bool transcribe(const rules_result& rules, const phone_inventory& inventory, const std::string& word,
                std::vector<int>& phones);

// Writes the files into the directory (created when missing). Returns an
// empty text or the reason of the first failure.
std::string write_files(const std::string& directory, const file_set& files);

}  // namespace langkit
