// The command line of a subcommand, read with Boost.Program_options the same
// way by every subcommand: --help prints the usage, a wrong option ends with
// the usage on standard error and status 2.
#pragma once

#include <optional>
#include <ostream>

#include <boost/program_options.hpp>

#include "tools/quorvel/subcommands.h"

namespace quorvel {

// Fills values; returns the status to end with (--help, wrong usage) or
// nothing when the subcommand goes on.
inline std::optional<int> parse_command_line(const arguments& args,
                                             const boost::program_options::options_description& options,
                                             const boost::program_options::positional_options_description& positional,
                                             const char* name, const char* usage, streams& io,
                                             boost::program_options::variables_map& values) {
    namespace po = boost::program_options;
    try {
        po::store(po::command_line_parser(args).options(options).positional(positional).run(), values);
        po::notify(values);
    } catch (const po::error& wrong) {
        io.err << "quorvel " << name << ": " << wrong.what() << "\n" << usage << options;
        return status_usage;
    }
    if (values.count("help")) {
        io.out << usage << options;
        return status_ok;
    }
    return std::nullopt;
}

}  // namespace quorvel
