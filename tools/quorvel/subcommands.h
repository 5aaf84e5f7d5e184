// quorvel: the companion program. Each subcommand is a function over its
// arguments (without the program and subcommand names) and the three
// standard streams, so tests can run it in-process.
//
// Exit statuses, the same for every subcommand:
//   0  done, nothing wrong found
//   1  the subject has a problem (a configuration with errors, a phrase
//      the card rejects)
//   2  wrong usage, or an input that cannot be read
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvel {

struct streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

using arguments = std::vector<std::string>;

inline constexpr int status_ok = 0;
inline constexpr int status_problem = 1;
inline constexpr int status_usage = 2;

int check_main(const arguments& args, streams& io);
int words_main(const arguments& args, streams& io);
int show_main(const arguments& args, streams& io);
int accept_main(const arguments& args, streams& io);
int phrases_main(const arguments& args, streams& io);
int graph_main(const arguments& args, streams& io);
// The web configurator (built where cpp-httplib is available).
int studio_main(const arguments& args, streams& io);

// The whole program: argv[1] names the subcommand.
int run(const arguments& args, streams& io);

}  // namespace quorvel
