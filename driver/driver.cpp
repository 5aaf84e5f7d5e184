// The run sequence: banner, command line, vocabulary, optional customisation
// listing, configuration, grammar text, network compiler, command/settings
// table, summary, SD-card file set, closing line. The stages return values
// and throw diagnostics::failure; the first failure ends the run here.
#include "driver/driver.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <boost/program_options.hpp>

#include "config/config_file.h"
#include "config/customize_listing.h"
#include "config/line_list.h"
#include "device/card_transaction.h"
#include "device/device_image.h"
#include "formats/card_files.h"
#include "formats/language_files.h"
#include "diagnostics/diagnostics.h"
#include "grammar/grammar_writer.h"
#include "grammar/vocabulary.h"
#include "netcomp/netcomp.h"

namespace driver {

namespace {

namespace po = boost::program_options;
using config::text_list;
using diagnostics::failure;
using diagnostics::program_name;
namespace code = diagnostics::code;

// Status of a command line the options library refuses.
constexpr int option_error_status = 3;

// The maker's notice that closes every successful run.
const char* const maker_rights = "(c) 2026 The QuorvelCompiler developers";
const char* const maker_address = "https://quorvel.example.org";

// Everything the command line asks for.
struct run_options {
    std::string source_dir;           // ends in "/" once given
    std::string config_path;
    bool config_missing = true;
    std::string grammar_path = "quorvel.grm";  // only named to the network compiler; no file is written
    std::string sdcard_path = "SD";
    std::string showcustomize_path;
    std::int32_t fuzzy_given = 0;     // shown in the summary and the information text
    grammar::grammar_options grammar;  // fuzzy level 3 unless -z gives one
    bool show_usage = false;
    bool with_option_listing = false;
};

std::string lower_case(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void print_closing_line() {
    std::cout << "\n\n " << program_name << " has been sucessfully ended" << std::endl;
    std::cout << "\n " << maker_rights << " \n " << maker_address << "\n";
}

// The fuzzy level is an unsigned number that must also fit the signed 32-bit
// level of the grammar writer. The conversion of the options library would
// wrap "-1" round to 4294967295 (and so back to -1); such values are refused
// with the library's own wording for an invalid argument.
struct fuzzy_value {
    std::int32_t level = 0;
};

void validate(boost::any& result, const std::vector<std::string>& texts, fuzzy_value*, int) {
    po::validators::check_first_occurrence(result);
    const std::string& text = po::validators::get_single_string(texts);
    unsigned value = 0;
    if (text.find('-') != std::string::npos || !boost::conversion::try_lexical_convert(text, value) ||
        value > static_cast<unsigned>(std::numeric_limits<std::int32_t>::max()))
        throw po::invalid_option_value(text);
    result = fuzzy_value{static_cast<std::int32_t>(value)};
}

po::options_description option_descriptions() {
    po::options_description options("Options", 80);
    // -m and -f name the commands of the device's training mode, which this
    // compiler does not build; they are accepted so that existing command
    // lines keep working, and nothing reads their values.
    options.add_options()
        ("help,h", "produce help message")
        ("source,d", po::value<std::string>(), "'arg'= path to LNG-NN.bin files")
        ("config,c", po::value<std::string>(), "'arg'= name (and path) to config file")
        ("fuzzy,z", po::value<fuzzy_value>(),
         "abnormal spoken magic word, 'arg' as graduate (0 for fuzzy, 7 for no fuzzy)")
        ("male,m", po::value<std::string>(), "'arg' valid command for entering training mode (male)")
        ("female,f", po::value<std::string>(), "'arg' valid command for entering training mode (female)")
        ("sdcard,s", po::value<std::string>(), "'arg' path to directory or SD Card")
        ("grammar,g", po::value<std::string>(), "'arg'= name (and path) to grammar output")
        ("showcustomize,u", po::value<std::string>(),
         "'arg'= name (and path) to file which shows possible options")
        ("disable-optimizer,o", "disables the optimizer (not recommended)")
        ("disable-statedetection,n",
         "disables the end state recognition stabilization algorithm (not recommended)");
    return options;
}

// The option phase. Throws what the options library throws.
run_options evaluate_options(int argc, const char* const* argv, const po::options_description& options) {
    po::variables_map values;
    po::store(po::parse_command_line(argc, argv, options), values);
    po::notify(values);

    run_options run;
    if (values.count("config")) {
        run.config_path = values["config"].as<std::string>();
        run.config_missing = false;
    }
    if (values.count("grammar")) run.grammar_path = values["grammar"].as<std::string>();
    if (values.count("sdcard")) run.sdcard_path = values["sdcard"].as<std::string>();
    if (values.count("source")) {
        run.source_dir = values["source"].as<std::string>();
        if (run.source_dir.empty() || run.source_dir.back() != '/') run.source_dir += "/";
    }
    if (values.count("fuzzy")) {
        run.fuzzy_given = values["fuzzy"].as<fuzzy_value>().level;
        run.grammar.fuzzy_level = run.fuzzy_given;
    }
    if (values.count("disable-optimizer")) run.grammar.optimizer_off = true;
    if (values.count("disable-statedetection")) {
        run.grammar.statedetection_on = false;
        run.grammar.stabilizer_on = false;
    }
    const bool showcustomize = values.count("showcustomize") > 0;
    if (showcustomize) run.showcustomize_path = values["showcustomize"].as<std::string>();

    if (!showcustomize) {
        run.with_option_listing = values.count("help") > 0;
        run.show_usage = run.with_option_listing || argc <= 1 || run.config_missing;
    }
    return run;
}

void print_usage(const po::options_description& options, bool with_option_listing) {
    if (with_option_listing) std::cout << options << "\n";
    const std::string name = lower_case(program_name);
    std::cout << "Usage: " << name << " -c Config -w Wordlist [Options]" << std::endl;
    std::cout << "       " << name << " -h help info     " << std::endl;
    print_closing_line();
}

// The numbered block on standard output as always; what it is about, when
// the stage says, on standard error.
void print_warning(const diagnostics::warning& warning) {
    diagnostics::print_warning(warning, std::cout);
    if (!warning.subject.empty())
        std::cerr << "warning " << warning.code << ": " << warning.subject << std::endl;
}

void write_customisation_listing(const std::string& path, const grammar::vocabulary& vocabulary,
                                 grammar::extension_store& extensions) {
    std::cout << "\n Generating file for possible Options >" << path << "<" << std::endl;
    std::ofstream listing = config::open_listing(path);
    config::write_version_section(listing);
    config::write_word_section(listing, "__COMMAND:", vocabulary.words, vocabulary.stripped_words);
    text_list magic_keys;
    for (const auto& entry : vocabulary.magic_word_table) magic_keys.push_back(entry.first);
    config::write_word_section(listing, "__MAGIC_WORD:", magic_keys, vocabulary.stripped_words);
    grammar::write_extension_listing(listing, extensions);
    listing.close();
}

// A network the card could not take: standard output has the network
// compiler's own line; standard error gets the card's path and the system's
// reason (the staging directory's, when it could not even be made).
void report_unwritten_network(const netcomp::network_result& network, const device::card_transaction& card,
                              const std::string& card_directory) {
    if (network.status != netcomp::network_status::output_error) return;
    if (card.staging_error())
        std::cerr << card_directory << ": " << card.staging_error().message() << std::endl;
    else if (!network.unwritten_file.empty())
        std::cerr << card.paths().shown(network.unwritten_file) << ": " << network.unwritten_reason.message()
                  << std::endl;
}

// A path as one word of a shell command line.
std::string shell_word(const std::string& text) {
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./:=+-@%,").find(c) != std::string_view::npos;
    });
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// After a failure whose fixed message names no line and no word (the network
// compiler's grammar mismatch, the magic-word and vocabulary errors): one
// line on standard error saying which command shows them.
void print_check_hint(const run_options& run) {
    if (run.config_missing) return;
    std::cerr << "hint: quorvel check -d " << shell_word(run.source_dir) << " -c " << shell_word(run.config_path)
              << " shows the line and the word" << std::endl;
}

bool names_no_place(const failure& stop) {
    if (stop.kind() != diagnostics::failure_kind::error) return false;
    return stop.status() == code::magic_word || stop.status() == code::numbers_not_in_vocabulary ||
           stop.status() == code::magic_word_as_command;
}

config::configuration read_configuration(const run_options& run) {
    return config::parse_configuration(config::read_line_list(run.config_path, config::file_mode::required));
}

// What a compile reads before the grammar: the vocabulary (word list,
// magic-word table, second word list) and the configuration, with their
// failures in that order. The word list is streamed, never held: it is read
// once the configuration and the magic-word table say which words the
// grammar will look up, and a failure of either is kept until its turn.
struct compile_inputs {
    std::optional<grammar::word_list> words;
    grammar::magic_table magic_word_table;
    std::optional<config::configuration> configuration;
};

compile_inputs read_compile_inputs(const run_options& run) {
    compile_inputs read;
    std::exception_ptr configuration_failure;
    try {
        read.configuration = read_configuration(run);
    } catch (...) {
        configuration_failure = std::current_exception();
    }
    std::exception_ptr magic_failure;
    try {
        read.magic_word_table = grammar::read_magic_word_table(run.source_dir + formats::magic_word_file);
    } catch (...) {
        magic_failure = std::current_exception();
    }
    const text_list expected = read.configuration
                                   ? grammar::looked_up_words(*read.configuration, read.magic_word_table)
                                   : text_list{};
    read.words.emplace(run.source_dir + formats::word_list_file, expected);
    if (magic_failure) std::rethrow_exception(magic_failure);
    config::check_line_list(run.source_dir + formats::second_word_list_file, config::file_mode::optional);
    if (configuration_failure) std::rethrow_exception(configuration_failure);
    return read;
}

// Everything after the source check; returns the exit status.
int compile(const run_options& run, const run_hooks& hooks) {
    grammar::extension_store extensions(run.source_dir);
    std::optional<grammar::vocabulary> vocabulary;  // every word, for the listing only
    std::optional<grammar::word_index> vocabulary_index;
    compile_inputs read;
    if (!run.showcustomize_path.empty()) {
        vocabulary = grammar::read_vocabulary(run.source_dir);
        write_customisation_listing(run.showcustomize_path, *vocabulary, extensions);
        print_closing_line();
        if (run.config_missing) return 0;
        read.configuration = read_configuration(run);
        read.magic_word_table = vocabulary->magic_word_table;
        vocabulary_index.emplace(vocabulary->words);
    } else {
        read = read_compile_inputs(run);
    }
    const config::configuration& configuration = *read.configuration;
    const grammar::magic_table& magic_word_table = read.magic_word_table;
    const grammar::grammar_result grammar =
        vocabulary ? grammar::generate_grammar(configuration,
                                               grammar::indexed_words(vocabulary->words, *vocabulary_index),
                                               magic_word_table, extensions, run.grammar, print_warning)
                   : grammar::generate_grammar(configuration, *read.words, magic_word_table, extensions,
                                               run.grammar, print_warning);

    const std::string grammar_text = grammar.grammar_text();
    if (hooks.grammar_ready) {
        if (std::optional<int> status = hooks.grammar_ready(grammar_text)) return *status;
    }

    // Error 10 comes before the network compiler runs, as it always has.
    device::make_sd_card_directory(run.sdcard_path + "/");
    // Everything is written into the staging directory and reaches the card
    // only through commit(); every return or failure before it leaves the
    // card as it was.
    device::card_transaction card(run.sdcard_path, hooks.card_stage);
    card.paths().before(device::card_stage::network, "");
    const netcomp::network_result network = netcomp::compile_network(
        grammar_text, run.source_dir, netcomp::network_options{}, card.staging_directory());
    for (const std::string& line : network.messages) std::cout << line << '\n' << std::flush;
    if (network.status != netcomp::network_status::ok) {
        report_unwritten_network(network, card, run.sdcard_path);
        if (network.status == netcomp::network_status::grammar_mismatch) print_check_hint(run);
        return network.exit_status();
    }

    device::write_command_table(card.paths(),
                                {grammar.entry_words, magic_word_table, grammar.word_ids,
                                 device::make_word_index(network.word_list), grammar.phrase_ids,
                                 grammar.magic_words, extensions, configuration, run.grammar.fuzzy_level});

    // Words with "_" are the grammar's own (silence, rule names), not spoken.
    std::int64_t spoken = std::count_if(grammar.word_ids.begin(), grammar.word_ids.end(), [](const auto& entry) {
        return entry.first.find('_') == std::string::npos;
    });
    std::int64_t words_used = std::max<std::int64_t>(spoken - run.fuzzy_given, 0);
    std::cout << "\n " << words_used << " words used." << "\n Fuzzy parameter: " << run.fuzzy_given;

    device::write_sd_card_files(run.source_dir, card.paths(),
                                {run.fuzzy_given, configuration.checked_settings().listing,
                                 grammar.recognition_listing});
    card.commit();
    print_closing_line();
    return 0;
}

}  // namespace

int run_compiler(int argc, const char* const* argv, const run_hooks& hooks) {
    std::cout << "\n   +---+ " << program_name << "  - " << diagnostics::program_version() << " +---+  "
              << std::endl;

    run_options run;
    try {
        po::options_description options = option_descriptions();
        run = evaluate_options(argc, argv, options);
        if (run.show_usage) {
            print_usage(options, run.with_option_listing);
            return 0;
        }
    } catch (const std::exception& failure) {
        std::cout << failure.what() << std::endl << " EC:" << option_error_status;
        return option_error_status;
    }

    std::cout << "\n There is absolutely no warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR "
                 "PURPOSE"
              << std::endl;
    std::cout << " No warranty for any damage to the user, his computer or system, his programs, its healthy."
              << std::endl;

    try {
        if (run.source_dir.empty())
            throw failure::error(code::source_missing,
                                 "Source path (option -d) is missing, but is mandatory for this operation");
        return compile(run, hooks);
    } catch (const failure& stop) {
        diagnostics::print_failure(stop, std::cout, std::cerr);
        if (names_no_place(stop)) print_check_hint(run);
        return stop.status();
    } catch (...) {
        // Anything else leaving a stage (memory exhaustion, say) ends the run
        // as a bug report, not an abort.
        const failure unexpected = failure::internal_error(code::unexpected_exception);
        diagnostics::print_failure(unexpected, std::cout, std::cerr);
        return unexpected.status();
    }
}

}  // namespace driver
