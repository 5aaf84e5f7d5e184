// The command line of the subcommands that read a card (show, accept,
// phrases, graph): one options description, parsed from the arguments, with
// --help and the errors of the options library handled the same way.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include <boost/program_options.hpp>
#include <nlohmann/json.hpp>

#include "inspect/card.h"
#include "tools/quorvel/subcommands.h"

namespace quorvel {

struct card_command {
    const char* name;    // "show"
    const char* usage;   // "quorvel show SDDIR [--json]"
    const char* about;   // what it does, one or more lines
};

// Parses args into values. Prints the usage and returns status_ok for --help,
// prints the error and returns status_usage for a wrong command line; nothing
// when the subcommand should go on.
std::optional<int> parse_card_command(const card_command& command, const arguments& args,
                                      boost::program_options::options_description options,
                                      const boost::program_options::positional_options_description& positional,
                                      boost::program_options::variables_map& values, streams& io);

// The card of the directory; prints the card error and gives nothing when it
// cannot be decoded (the subcommand then ends with status_usage).
std::optional<inspect::card> read_card_or_report(const card_command& command, const std::string& directory,
                                                 streams& io);

// JSON as the subcommands print it: indented, bytes that are not UTF-8
// replaced.
void print_json(const nlohmann::json& value, std::ostream& out);

}  // namespace quorvel
