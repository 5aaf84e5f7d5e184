// quorvel phrases: the word sequences a card accepts, or their number.
#include <ostream>
#include <stdexcept>

#include "inspect/phrases.h"
#include "tools/quorvel/card_command_line.h"

namespace po = boost::program_options;

namespace quorvel {

// Lists the phrases a card's network accepts, or only tells how many there are. The count is made
// first in either mode, because it shows whether the network loops, and an endless network cannot
// be listed without a limit. Results go to standard output and remarks to standard error, so the
// list can be piped on.
int phrases_main(const arguments& args, streams& io) {
    const card_command command{
        "phrases", "quorvel phrases SDDIR [--count] [--limit N] [--json]",
        "Lists the word sequences the card's network accepts, one a line, word by\n"
        "word in alphabetical order and each phrase before its continuations; silence\n"
        "is no word. --count gives their number without listing them. Status 1 when\n"
        "the network loops (endless phrases)."};
    po::options_description options("Options");
    options.add_options()("count", "only the number of phrases")(
        "limit", po::value<std::size_t>(), "at most N phrases")("json", "the phrases as JSON, with their slots")(
        "card", po::value<std::string>()->required(), "the card directory");
    po::positional_options_description positional;
    positional.add("card", 1);
    po::variables_map values;
    if (auto status = parse_card_command(command, args, options, positional, values, io)) return *status;

    const std::string directory = values["card"].as<std::string>();
    auto card = read_card_or_report(command, directory, io);
    if (!card) return status_usage;
    // Covers the construction as well as the counting and listing, so a card_error from any of
    // these steps ends with the same message and status.
    try {
        inspect::inspected_card inspected(std::move(*card));
        const bool json = values.count("json") != 0;
        inspect::phrase_count count = inspect::count_phrases(inspected.automaton);
        if (values.count("count")) {
            if (json) {
                nlohmann::json j{{"endless", count.endless}};
                // An endless network has no number, so the key is left out and readers must look
                // at endless first.
                if (!count.endless) j["count"] = count.count;
                if (count.overflow) j["overflow"] = true;
                print_json(j, io.out);
            } else if (count.endless) {
                io.out << "endless\n";
            } else {
                // After an overflow the number is only a lower bound, and the text says so.
                io.out << (count.overflow ? "more than " : "") << count.count << "\n";
            }
            return count.endless ? status_problem : status_ok;
        }
        std::optional<std::size_t> limit;
        if (values.count("limit")) limit = values["limit"].as<std::size_t>();
        // Must be tested before listing: without a limit the list of a looping network would not
        // end.
        if (count.endless && !limit) {
            io.err << "quorvel phrases: " << directory
                   << ": the network loops, its phrases are endless; --limit N lists the first N\n";
            return status_problem;
        }
        auto phrases = inspect::list_phrases(inspected.automaton, limit);
        if (json) {
            nlohmann::json list = nlohmann::json::array();
            // The list holds only words, so each phrase is run through the network again to get
            // its slot for the JSON entry.
            for (const auto& words : phrases) list.push_back(inspect::to_json(inspect::test_words(inspected, words)));
            nlohmann::json j{{"phrases", list}, {"endless", count.endless}};
            // This is the total, not the length of the list: with 500 phrases and --limit 10, ten
            // are listed and count is 500.
            if (!count.endless) j["count"] = count.count;
            print_json(j, io.out);
        } else {
            for (const auto& words : phrases) {
                std::string line;
                // The blank goes in front of each word but the first, so no line ends in one.
                for (const auto& w : words) line += (line.empty() ? "" : " ") + w;
                io.out << line << "\n";
            }
        }
        // Tells that a limit cut the list; for an endless network there is no total to compare
        // with.
        if (!count.endless && phrases.size() < count.count)
            io.err << "quorvel phrases: " << phrases.size() << " of " << count.count << " phrases listed\n";
        // A looping network gives status 1 even when --limit made the listing succeed.
        return count.endless ? status_problem : status_ok;
    } catch (const inspect::card_error& problem) {
        io.err << "quorvel phrases: " << directory << ": " << problem.what() << "\n";
        return status_usage;
    }
}

}  // namespace quorvel
