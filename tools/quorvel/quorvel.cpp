// Dispatch of the quorvel subcommands.
#include <iostream>
#include <string>

#include "diagnostics/diagnostics.h"
#include "tools/quorvel/subcommands.h"

namespace quorvel {

namespace {

// A row of the dispatch table: run compares name with the first argument and calls main with the
// rest, while print_usage lists name beside summary. The pointers own nothing; the rows below fill
// them with string literals, which live as long as the program.
struct subcommand {
    const char* name;
    int (*main)(const arguments&, streams&);
    const char* summary;
};

// Row order is the order in the help, and a new row is enough for both dispatch and help. Without
// QV_WITH_STUDIO the last row is absent, so "studio" ends as an unknown subcommand with status 2.
const subcommand subcommands[] = {
    {"check", check_main, "every problem of a configuration, with line and column"},
    {"words", words_main, "the usable command words, magic words and extensions of a kit"},
    {"show", show_main, "a card decoded: settings, magic word, command slots, network size"},
    {"accept", accept_main, "whether a card accepts phrases, and as which slot"},
    {"phrases", phrases_main, "the word sequences a card accepts"},
    {"graph", graph_main, "the word or phone network as a picture (DOT, SVG)"},
#ifdef QV_WITH_STUDIO
    {"studio", studio_main, "a web page to configure, check, try and write a card"},
#endif
};

void print_usage(std::ostream& out) {
    out << "usage: quorvel SUBCOMMAND [OPTIONS] [ARGUMENTS]\n"
           "       quorvel SUBCOMMAND --help\n"
           "       quorvel --help | --version\n"
           "\n"
           "Checks voice-control configurations and inspects cards without the device.\n"
           "It reads configurations, language directories and cards; only the studio\n"
           "writes a card, when its page is told to.\n"
           "\n"
           "Subcommands:\n";
    for (const subcommand& command : subcommands) {
        std::string name = command.name;
        // Pads the name to ten columns, so "show" gets six spaces. resize also cuts: a name of ten
        // letters would touch its summary and a longer one would lose its end.
        name.resize(10, ' ');
        out << "  " << name << command.summary << "\n";
    }
    out << "\n"
           "Exit status: 0 nothing wrong, 1 the configuration or phrase has a problem,\n"
           "2 wrong usage or an input that cannot be read.\n";
}

}  // namespace

int run(const arguments& args, streams& io) {
    // A bare call counts as wrong usage, so the text goes to err with status 2; help that was
    // asked for goes to out with status 0.
    if (args.empty()) {
        print_usage(io.err);
        return status_usage;
    }
    const std::string& first = args.front();
    if (first == "-h" || first == "--help" || first == "help") {
        print_usage(io.out);
        return status_ok;
    }
    if (first == "--version") {
        io.out << "quorvel (" << diagnostics::program_name << ") " << diagnostics::program_version() << "\n";
        return status_ok;
    }
    for (const subcommand& command : subcommands) {
        // The match is exact and case-sensitive. begin() + 1 is valid because empty args returned
        // above; "show card --json" passes on {"card", "--json"}.
        if (first == command.name) return command.main(arguments(args.begin() + 1, args.end()), io);
    }
    io.err << "quorvel: unknown subcommand \"" << first << "\" (quorvel --help lists them)\n";
    return status_usage;
}

}  // namespace quorvel
