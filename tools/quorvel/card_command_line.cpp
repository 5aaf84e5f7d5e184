// Command line of the card subcommands.
#include "tools/quorvel/card_command_line.h"

namespace po = boost::program_options;

namespace quorvel {

// Gives the card subcommands their shared steps: parsing options, loading a card with its error
// reported, and printing JSON. A returned status means that the caller must stop with it; an empty
// optional means go on. Options come in by value, so adding help leaves the caller's description
// as it was.
std::optional<int> parse_card_command(const card_command& command, const arguments& args,
                                      po::options_description options,
                                      const po::positional_options_description& positional,
                                      po::variables_map& values, streams& io) {
    options.add_options()("help,h", "this help");
    try {
        po::store(po::command_line_parser(args).options(options).positional(positional).run(), values);
        // Must come before notify, which throws when a required option such as the card is absent;
        // otherwise --help alone would end as an error.
        if (values.count("help")) {
            io.out << "usage: " << command.usage << "\n\n" << command.about << "\n\n" << options;
            return status_ok;
        }
        po::notify(values);
    } catch (const po::error& problem) {
        io.err << "quorvel " << command.name << ": " << problem.what() << "\n"
               << "usage: " << command.usage << "\n";
        return status_usage;
    }
    return std::nullopt;
}

std::optional<inspect::card> read_card_or_report(const card_command& command, const std::string& directory,
                                                 streams& io) {
    try {
        return inspect::read_card(directory);
    } catch (const inspect::card_error& problem) {
        io.err << "quorvel " << command.name << ": " << directory << ": " << problem.what() << "\n";
        return std::nullopt;
    }
}

void print_json(const nlohmann::json& value, std::ostream& out) {
    // The replace handler matters because dump throws on invalid UTF-8 by default.
    out << value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace quorvel
