// quorvel accept: whether a card accepts phrases, and as what.
#include <istream>
#include <ostream>

#include "inspect/phrases.h"
#include "tools/quorvel/card_command_line.h"

namespace po = boost::program_options;

namespace quorvel {

// Loads one card, then tests phrases from the arguments or standard input against it and prints a
// verdict for each. Wrong usage and an undecodable card end the command before any phrase is read.
// The verdicts go out as text lines while the loop runs, or are gathered into one JSON array
// printed at the end.
int accept_main(const arguments& args, streams& io) {
    const card_command command{
        "accept", "quorvel accept SDDIR [PHRASE...] [--json]",
        "Walks the card's network word by word and says for each phrase: accepted as\n"
        "the magic word, accepted as command slot N (with the extension values the\n"
        "device reports), accepted but no command slot's phrase, or rejected at word K\n"
        "with the words that could stand there. Without PHRASE, one phrase a line is\n"
        "read from standard input (blank lines skipped). Letters may be small, and\n"
        "AE, OE, UE, SS may be written as ä, ö, ü, ß. Status 0 when every phrase is\n"
        "accepted, 1 when one is rejected."};
    po::options_description options("Options");
    options.add_options()("json", "the answers as JSON")("card", po::value<std::string>()->required(),
                                                           "the card directory")(
        "phrase", po::value<std::vector<std::string>>(), "a phrase (quoted when it has several words)");
    po::positional_options_description positional;
    positional.add("card", 1).add("phrase", -1);
    po::variables_map values;
    if (auto status = parse_card_command(command, args, options, positional, values, io)) return *status;

    auto card = read_card_or_report(command, values["card"].as<std::string>(), io);
    if (!card) return status_usage;
    // Held in an optional so that construction can fail inside the try block while the object
    // stays usable after it.
    std::optional<inspect::inspected_card> inspected;
    try {
        inspected.emplace(std::move(*card));
    } catch (const inspect::card_error& problem) {
        io.err << "quorvel accept: " << values["card"].as<std::string>() << ": " << problem.what() << "\n";
        return status_usage;
    }

    std::vector<std::string> phrases;
    // Phrases on the command line replace standard input, which is then not read. The blank-line
    // filter applies to input lines only; an empty phrase argument is still tested.
    if (values.count("phrase")) {
        phrases = values["phrase"].as<std::vector<std::string>>();
    } else {
        // Blank lines of a phrase file are no phrases.
        for (std::string line; std::getline(io.in, line);)
            if (!inspect::split_phrase(line).empty()) phrases.push_back(line);
    }
    const bool json = values.count("json") != 0;
    nlohmann::json answers = nlohmann::json::array();
    int status = status_ok;
    for (const std::string& phrase : phrases) {
        inspect::phrase_verdict verdict = inspect::test_phrase(*inspected, phrase);
        // One rejection settles the status, but the loop goes on so that the remaining phrases get
        // their answers too.
        if (verdict.kind == inspect::verdict_kind::rejected) status = status_problem;
        if (json)
            answers.push_back(inspect::to_json(verdict));
        else
            io.out << inspect::describe(verdict) << "\n";
    }
    // With no phrases this still prints an empty array, so a reader gets valid JSON.
    if (json) print_json(answers, io.out);
    return status;
}

}  // namespace quorvel
