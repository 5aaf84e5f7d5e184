// quorvel words -d LANG [PATTERN] [--json]: what a configuration may say.
#include <iostream>
#include <string>

#include <boost/program_options.hpp>

#include "check/check.h"
#include "check/json.h"
#include "check/words.h"
#include "diagnostics/diagnostics.h"
#include "tools/quorvel/command_line.h"
#include "tools/quorvel/subcommands.h"

namespace quorvel {

namespace {

namespace po = boost::program_options;

// The fixed part of the help; the option table follows it directly, hence the blank line at the
// end.
const char* const words_usage =
    "usage: quorvel words -d LANGUAGE_DIR [PATTERN] [--json]\n"
    "\n"
    "The command words of the vocabulary, the magic words with their sound-alike\n"
    "variants and the extensions with their values. PATTERN keeps the matching\n"
    "words: a glob with * and ?, or else a part of the word; case does not matter\n"
    "and umlauts match their spelling (ä = AE, ö = OE, ü = UE, ß = SS).\n"
    "\n";

// Prints the three lists in the order they are stored. The headings count the entries passed in,
// so an empty list still gets its heading, with 0.
void print_catalogue(const check::word_catalogue& catalogue, std::ostream& out) {
    out << "Command words (" << catalogue.command_words.size() << "):\n";
    for (const std::string& word : catalogue.command_words) out << "  " << word << "\n";
    out << "Magic words (" << catalogue.magic_words.size() << "), with their variants:\n";
    for (const check::magic_word_entry& entry : catalogue.magic_words) {
        out << "  " << entry.word << ":";
        for (const std::string& variant : entry.variants) out << " " << variant;
        // Such a word stays in the list and in the count; the note tells the reader that saying
        // the word itself has no effect.
        if (!entry.in_vocabulary) out << "  (not in the vocabulary: only the variants are heard)";
        out << "\n";
    }
    out << "Extensions (" << catalogue.extensions.size() << "), with their values:\n";
    for (const check::extension_entry& entry : catalogue.extensions) {
        out << "  " << entry.word;
        // An entry with a problem shows that text in place of its range, file and values.
        if (!entry.problem.empty()) {
            out << ": " << entry.problem << "\n";
            continue;
        }
        // front() and back() need a non-empty list, hence the test. The range is the first and
        // last stored value, not the smallest and largest: 3, 1, 2 would print "3 .. 2", and a
        // single 5 prints "5 .. 5".
        if (!entry.values.empty())
            out << ": " << entry.values.front().second << " .. " << entry.values.back().second;
        out << " (" << entry.file << ")\n";
        for (const auto& [word, value] : entry.values) out << "    " << word << " = " << value << "\n";
    }
}

}  // namespace

// Parses the options, has check::list_words build the catalogue for the directory and pattern, and
// prints it as JSON or text. A missing -d or an unreadable directory gives status 2 with nothing
// on out from the catalogue; an empty catalogue is still status 0.
int words_main(const arguments& args, streams& io) {
    po::options_description options("Options", 80);
    options.add_options()
        ("help,h", "this help")
        ("source,d", po::value<std::string>(), "the language directory (LNG-NN.bin files)")
        ("json", "one JSON document")
        ("pattern", po::value<std::string>()->default_value(""), "PATTERN (also the one positional argument)");
    po::positional_options_description positional;
    // Maps one bare argument to the pattern option, so "words -d kit LI*" equals "words -d kit
    // --pattern LI*". A second bare argument is a parse error.
    positional.add("pattern", 1);
    po::variables_map values;
    if (auto status = parse_command_line(args, options, positional, "words", words_usage, io, values)) return *status;
    // source is not marked as required in the option table, so its absence is caught here, with a
    // message that names the option and repeats the usage.
    if (!values.count("source")) {
        io.err << "quorvel words: -d LANGUAGE_DIR is needed\n" << words_usage << options;
        return status_usage;
    }
    const std::string language_dir = values["source"].as<std::string>();
    // Declared outside the try block so that the printing below can use it.
    check::word_catalogue catalogue;
    try {
        // pattern has a default of "", so as() finds a string even when no PATTERN was given.
        catalogue = check::list_words(language_dir, values["pattern"].as<std::string>());
    } catch (const diagnostics::failure& unreadable) {
        io.err << "quorvel words: " << language_dir << ": not a usable language directory ("
               << check::describe_failure(unreadable)
               << ")\n";
        return status_usage;
    }
    // Both forms come from the same filtered catalogue; dump(2) indents the JSON by two spaces per
    // level.
    if (values.count("json"))
        io.out << check::to_json(catalogue).dump(2) << "\n";
    else
        print_catalogue(catalogue, io.out);
    return status_ok;
}

}  // namespace quorvel
