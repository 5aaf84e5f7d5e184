// quorvel graph: the word or phone network of a card or of a configuration,
// as DOT text or, through Graphviz's dot, as SVG.
#include <filesystem>
#include <fstream>
#include <ostream>

#include "inspect/compile.h"
#include "inspect/graph.h"
#include "tools/quorvel/card_command_line.h"

namespace po = boost::program_options;

namespace quorvel {

namespace {

// Draws the network of a card, or of a configuration compiled for the purpose, as DOT text or SVG.
// Both sources lead to a card directory, which is read and turned into DOT text in memory. That
// text is either written straight to the output or stored in a temporary directory and handed to
// the renderer. Arguments are checked before anything is compiled or written.
bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the buffer, so a write that fails late, as on a full disk, still shows
    // in the stream state returned below.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int graph_main(const arguments& args, streams& io) {
    const card_command command{
        "graph", "quorvel graph SDDIR | --config CONFIG -d LANG  -o FILE.svg|FILE.dot [--phones]",
        "Draws the word network of the card in SDDIR (or, with --phones, its\n"
        "phone-level network): DOT text for FILE.dot, a picture for FILE.svg (needs\n"
        "Graphviz's dot). With --config, the configuration is compiled with the\n"
        "language files of LANG into a temporary directory, never onto a card, and\n"
        "that network is drawn."};
    po::options_description options("Options");
    options.add_options()("output,o", po::value<std::string>()->required(), "FILE.svg or FILE.dot")(
        "config,c", po::value<std::string>(), "draw this configuration instead of a card")(
        "source,d", po::value<std::string>(), "the language directory for --config")(
        "phones", "the phone-level network (one node per phone)")(
        "card", po::value<std::string>(), "the card directory");
    // The card is not marked as required, since --config can take its place; the combination is
    // checked further down.
    po::positional_options_description positional;
    positional.add("card", 1);
    po::variables_map values;
    if (auto status = parse_card_command(command, args, options, positional, values, io)) return *status;

    const std::string output = values["output"].as<std::string>();
    const std::string extension = std::filesystem::path(output).extension().string();
    // The comparison is exact, so FILE.SVG is refused.
    if (extension != ".svg" && extension != ".dot") {
        io.err << "quorvel graph: " << output << ": the picture is written as .svg or .dot\n";
        return status_usage;
    }
    const bool from_config = values.count("config") != 0;
    // The first test refuses a card together with --config, and also neither of them. The second
    // refuses --config without -d, and -d beside a card.
    if (from_config == (values.count("card") != 0) || from_config != (values.count("source") != 0)) {
        io.err << "quorvel graph: give a card directory, or --config CONFIG with -d LANG\n"
               << "usage: " << command.usage << "\n";
        return status_usage;
    }

    // Declared outside the branch because the compiled card is read from this directory after the
    // branch ends, and the SVG path may use it again.
    std::optional<inspect::temporary_directory> scratch;
    std::string directory;
    if (from_config) {
        scratch.emplace();
        // A subdirectory of its own keeps the card apart from network.dot, which is put beside it
        // later.
        directory = (scratch->path() / "card").string();
        inspect::compile_result compiled = inspect::compile_card(values["config"].as<std::string>(),
                                                                 values["source"].as<std::string>(), directory);
        if (compiled.status != 0) {
            // The compiler's own messages come first, then the summary with its status.
            io.err << compiled.output << "quorvel graph: the configuration does not compile (status "
                   << compiled.status << "); quorvel check shows why\n";
            // Status 2 of the compiler: an input file is missing.
            return compiled.status == 2 ? status_usage : status_problem;
        }
    } else {
        directory = values["card"].as<std::string>();
    }
    auto card = read_card_or_report(command, directory, io);
    if (!card) return status_usage;

    std::string dot;
    // Building the network can still fail on a card that was read successfully, so these calls
    // need their own handler.
    try {
        dot = values.count("phones") ? inspect::phone_network_dot(*card)
                                     : inspect::word_network_dot(*card, inspect::build_word_network(*card));
    } catch (const inspect::card_error& problem) {
        io.err << "quorvel graph: " << directory << ": " << problem.what() << "\n";
        return status_usage;
    }

    if (extension == ".dot") {
        if (!write_text(output, dot)) {
            io.err << "quorvel graph: " << output << ": cannot be written\n";
            return status_usage;
        }
        return status_ok;
    }
    // With --config the directory already exists and is reused; a card from the command line gets
    // one only now, when SVG needs it.
    if (!scratch) scratch.emplace();
    const std::string dot_path = (scratch->path() / "network.dot").string();
    if (!write_text(dot_path, dot)) {
        io.err << "quorvel graph: " << dot_path << ": cannot be written\n";
        return status_usage;
    }
    // Two results return from inside the switch; dot_failed leaves it and reaches the message at
    // the end.
    switch (inspect::render_svg(dot_path, output)) {
        case inspect::render_result::written:
            return status_ok;
        case inspect::render_result::dot_missing:
            // The hint names a file the user can ask for instead: for net.svg it suggests net.dot.
            io.err << "quorvel graph: an SVG picture needs Graphviz's dot program, which is not installed\n"
                      "(Debian: apt-get install graphviz); -o " << std::filesystem::path(output).replace_extension(".dot").string()
                   << " writes the DOT text without it\n";
            return status_usage;
        case inspect::render_result::dot_failed:
            break;
    }
    io.err << "quorvel graph: dot could not write " << output << "\n";
    return status_usage;
}

}  // namespace quorvel
