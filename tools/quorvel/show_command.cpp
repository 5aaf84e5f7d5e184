// quorvel show: a card decoded.
#include <ostream>

#include "inspect/show.h"
#include "tools/quorvel/card_command_line.h"

namespace po = boost::program_options;

namespace quorvel {

// Parses the command line, reads the card and turns it into one JSON description, from which both
// the JSON and the text output are made. A step that fails ends the run with its status before
// anything is printed from the card.
int show_main(const arguments& args, streams& io) {
    const card_command command{"show", "quorvel show SDDIR [--json]",
                               "Decodes the card in SDDIR: the settings by name, the magic words and their\n"
                               "variants, each command slot with its words and extension values, the\n"
                               "network's size against the device's 16-bit limits, the files and the\n"
                               "information text."};
    po::options_description options("Options");
    // The card is declared as a named option because positional arguments are mapped onto option
    // names; required() makes leaving it out an error.
    options.add_options()("json", "the description as JSON")("card", po::value<std::string>()->required(),
                                                               "the card directory");
    po::positional_options_description positional;
    // The limit of 1 makes a second bare argument a parse error instead of a second card.
    positional.add("card", 1);
    po::variables_map values;
    // A set status means the run ends here, and it is passed on unchanged; an empty one means
    // values can be used.
    if (auto status = parse_card_command(command, args, options, positional, values, io)) return *status;

    auto card = read_card_or_report(command, values["card"].as<std::string>(), io);
    if (!card) return status_usage;
    nlohmann::json description = inspect::describe_card(*card);
    // json takes no value, so its presence alone selects the form.
    if (values.count("json"))
        print_json(description, io.out);
    else
        io.out << inspect::show_text(description);
    return status_ok;
}

}  // namespace quorvel
