// quorvel check -d LANG -c CONFIG [--json]: every problem of a configuration
// in one pass, in the form compilers use.
#include <algorithm>
#include <iostream>
#include <string>

#include <boost/program_options.hpp>

#include "check/check.h"
#include "check/json.h"
#include "diagnostics/diagnostics.h"
#include "tools/quorvel/command_line.h"
#include "tools/quorvel/subcommands.h"

namespace quorvel {

namespace {

namespace po = boost::program_options;

// Checks one configuration against a language directory and prints the findings as text or as a
// single JSON document. Command-line values are turned into check options, one library call does
// the whole check, and the report is then only formatted. Inputs that cannot be read end with the
// usage status, separate from a configuration that was read and has errors.
const char* const check_usage =
    "usage: quorvel check -d LANGUAGE_DIR -c CONFIG [--json] [-z LEVEL] [-o] [-n] [--max-findings N]\n"
    "\n"
    "Every problem of a configuration in one pass, sorted by line:\n"
    "  CONFIG:LINE:COLUMN: error: TEXT      what the compiler rejects\n"
    "  CONFIG:LINE:COLUMN: warning: TEXT    what it silently ignores or changes\n"
    "then \"N errors, M warnings\". Exit status: 0 no error, 1 errors found,\n"
    "2 wrong usage or an input that cannot be read.\n"
    "\n";

}  // namespace

int check_main(const arguments& args, streams& io) {
    po::options_description options("Options", 80);
    options.add_options()
        ("help,h", "this help")
        ("source,d", po::value<std::string>(), "the language directory (LNG-NN.bin files)")
        ("config,c", po::value<std::string>(), "the configuration file")
        ("json", "one JSON document with the findings and their counts")
        ("fuzzy,z", po::value<unsigned>()->default_value(3), "the compiler's -z: magic-word variants taken (0 .. 7)")
        ("disable-optimizer,o", "the compiler's -o (duplicate commands are then allowed)")
        ("disable-statedetection,n", "the compiler's -n (no end-state stabiliser)")
        ("max-findings", po::value<std::size_t>()->default_value(10000), "show at most this many findings (0: all)");
    po::variables_map values;
    // No positional options are passed, so both paths have to be given with their flags.
    if (auto status = parse_command_line(args, options, {}, "check", check_usage, io, values)) return *status;
    // Tested by hand and not marked as required, because parse_command_line calls notify before it
    // looks for help; a required option would make a lone --help fail.
    if (!values.count("source") || !values.count("config")) {
        io.err << "quorvel check: both -d LANGUAGE_DIR and -c CONFIG are needed\n" << check_usage << options;
        return status_usage;
    }
    const std::string language_dir = values["source"].as<std::string>();
    const std::string config_path = values["config"].as<std::string>();
    check::check_options check_options;
    // Levels above 7 are lowered to 7 without a message: -z 9 checks as -z 7.
    check_options.fuzzy_level = static_cast<int>(std::min(values["fuzzy"].as<unsigned>(), 7u));
    check_options.optimizer_off = values.count("disable-optimizer") > 0;
    // The command-line switch turns detection off while the field says that it is on, hence the
    // comparison with zero.
    check_options.statedetection_on = values.count("disable-statedetection") == 0;
    check_options.max_findings = values["max-findings"].as<std::size_t>();

    check::report report;
    try {
        report = check::check_configuration_file(language_dir, config_path, check_options);
    } catch (const diagnostics::failure& unreadable) {
        // Decides which input to blame. Only a missing file whose message is exactly the
        // configuration path is reported as the configuration; other failures are put down to the
        // language directory. The path must therefore reach the checker unchanged.
        if (unreadable.kind() == diagnostics::failure_kind::file_not_found && unreadable.message() == config_path)
            io.err << "quorvel check: " << config_path << ": cannot be read\n";
        else
            io.err << "quorvel check: " << language_dir << ": not a usable language directory ("
                   << check::describe_failure(unreadable)
                   << ")\n";
        return status_usage;
    }

    if (values.count("json")) {
        io.out << check::to_json(report, config_path).dump(2) << "\n";
    } else {
        for (const check::finding& found : report.findings) io.out << check::format_finding(config_path, found) << "\n";
        // Errors and warnings cut by the limit are added up, so the reader learns that the list is
        // incomplete.
        if (const std::size_t omitted = report.omitted_errors + report.omitted_warnings; omitted > 0)
            io.out << config_path << ": " << omitted << " more findings not shown (--max-findings)\n";
        io.out << check::summary_line(report) << "\n";
    }
    // Warnings alone leave the status at 0; only errors change it.
    return report.errors() == 0 ? status_ok : status_problem;
}

}  // namespace quorvel
