// The run sequence: banner, command line, vocabulary, optional customisation
// listing, configuration, grammar text, network compiler, command/settings
// table, summary, SD-card file set, closing line. The first error of any
// stage ends the process with its code.
#include "driver/driver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include <boost/lexical_cast.hpp>
#include <boost/program_options.hpp>

#include "config/config_file.h"
#include "config/customize_listing.h"
#include "config/line_list.h"
#include "device/device_image.h"
#include "driver/diagnostics.h"
#include "grammar/grammar_writer.h"
#include "grammar/vocabulary.h"
#include "netcomp/netcomp.h"
#include "platform/platform.h"

std::function<void(const std::string&)> grammar_ready_hook;

namespace {

namespace po = boost::program_options;

// Status of a command line the options library refuses.
constexpr int option_error_status = 3;

// The maker's notice that closes every successful run.
const char* const maker_rights = "(c) 2026 The QuorvelCompiler developers";
const char* const maker_address = "https://quorvel.example.org";

std::string lower_case(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void print_closing_line() {
    std::cout << "\n\n " << program_name << " has been sucessfully ended" << std::endl;
    std::cout << "\n " << maker_rights << " \n " << maker_address << "\n";
}

// What the command line asks for besides the program-wide run settings.
struct command_line {
    std::string config_path;
    bool config_missing = true;
    std::string grammar_path = "quorvel.grm";
    std::string sdcard_path = "SD";
    bool show_usage = false;
    bool with_option_listing = false;
};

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

// Parses the command line and settles the run settings. Throws what the
// options library throws.
command_line evaluate_options(int argc, const char* const* argv, const po::options_description& options) {
    po::variables_map values;
    po::store(po::parse_command_line(argc, argv, options), values);
    po::notify(values);

    command_line line;
    if (values.count("config")) {
        line.config_path = values["config"].as<std::string>();
        line.config_missing = false;
    }
    if (values.count("grammar")) line.grammar_path = values["grammar"].as<std::string>();
    if (values.count("sdcard")) line.sdcard_path = values["sdcard"].as<std::string>();
    if (values.count("male")) male_command = values["male"].as<std::string>();
    if (values.count("source")) {
        source_dir = values["source"].as<std::string>();
        if (source_dir.empty() || source_dir.back() != '/') source_dir += "/";
        vocabulary_path = source_dir + vocabulary_path;
    }
    if (values.count("female")) female_command = values["female"].as<std::string>();
    if (values.count("fuzzy")) {
        fuzzy_given = values["fuzzy"].as<fuzzy_value>().level;
        fuzzy_level = fuzzy_given;
    } else {
        fuzzy_level = 3;
    }
    if (values.count("disable-optimizer")) optimizer_off = true;
    if (values.count("disable-statedetection")) {
        statedetection_on = false;
        stabilizer_on = false;
    }
    bool showcustomize = values.count("showcustomize") > 0;
    if (showcustomize) showcustomize_path = values["showcustomize"].as<std::string>();

    if (!showcustomize) {
        line.with_option_listing = values.count("help") > 0;
        line.show_usage = line.with_option_listing || argc <= 1 || line.config_missing;
    }
    return line;
}

void print_usage(const po::options_description& options, bool with_option_listing) {
    if (with_option_listing) std::cout << options << "\n";
    const std::string name = lower_case(program_name);
    std::cout << "Usage: " << name << " -c Config -w Wordlist [Options]" << std::endl;
    std::cout << "       " << name << " -h help info     " << std::endl;
    print_closing_line();
}

void write_customisation_listing(const text_list& vocabulary_words, const magic_table& magic_word_table,
                                 const text_list& stripped_words) {
    std::ofstream listing;
    open_listing(showcustomize_path, listing);
    write_version_section(listing);
    write_word_section(listing, "__COMMAND:", vocabulary_words, stripped_words);
    text_list magic_keys;
    for (const auto& entry : magic_word_table) magic_keys.push_back(entry.first);
    write_word_section(listing, "__MAGIC_WORD:", magic_keys, stripped_words);
    write_extension_listing(listing);
    listing.close();
}

// Everything after the source check; returns the exit status of a run that
// reaches its end.
int compile(const command_line& line) {
    text_list vocabulary_words;
    read_line_list(vocabulary_words, vocabulary_path, required_file);
    magic_table magic_word_table = read_magic_word_table(source_dir + "LNG-21.bin");
    text_list stripped_words;
    read_line_list(stripped_words, source_dir + "LNG-22.bin", optional_file);
    strip_underscores(stripped_words, vocabulary_words);

    if (!showcustomize_path.empty()) {
        write_customisation_listing(vocabulary_words, magic_word_table, stripped_words);
        print_closing_line();
        if (line.config_missing) return 0;
    }

    text_list config_lines;
    read_line_list(config_lines, line.config_path, required_file);

    const bool trainer_flag = false;  // no option switches the training table on
    text_list grammar_lines;
    word_number_map word_ids;
    phrase_id_lists phrase_ids;
    text_list entry_words;
    text_list conflict_words;
    text_list found_exit_words;
    write_grammar(config_lines, vocabulary_words, grammar_lines, word_ids, trainer_flag, phrase_ids, entry_words,
                  magic_word_table, conflict_words, found_exit_words);
    if (!conflict_words.empty()) {
        // The writer sees the conflicts of the first pass and leaves out the
        // magic-word variants that clash with one-word commands.
        grammar_lines.clear();
        word_ids.clear();
        phrase_ids.clear();
        entry_words.clear();
        found_exit_words.clear();
        magic_words.clear();
        recognition_listing.clear();
        write_grammar(config_lines, vocabulary_words, grammar_lines, word_ids, trainer_flag, phrase_ids,
                      entry_words, magic_word_table, conflict_words, found_exit_words);
        if (!conflict_words.empty())
            report_error(code::magic_word_as_command, "Magic word cannot be used for a command.");
    }

    std::ostringstream joined;
    write_lines(joined, grammar_lines);
    const std::string grammar_text = joined.str();
    if (grammar_ready_hook) grammar_ready_hook(grammar_text);

    // The network compiler writes into the card directory, so it must exist
    // before the first run into a new directory.
    make_sd_card_directory(line.sdcard_path + "/");
    const std::array<const char*, 12> slotgen_arguments = {
        "slotgen", line.grammar_path.c_str(), line.sdcard_path.c_str(), source_dir.c_str(), "", "1", "0", "1", "1",
        "0", "0", "2"};
    if (netcomp::slotgen_main(static_cast<int>(slotgen_arguments.size()), slotgen_arguments.data(), grammar_text) != 0)
        std::exit(1);

    word_number_map word_index;
    read_word_index(line.sdcard_path, word_index);
    write_command_table(line.sdcard_path, "boot5521.bin", entry_words, magic_word_table, word_ids, word_index,
                        phrase_ids, trainer_flag, config_lines, found_exit_words, magic_words);

    // Words with "_" are the grammar's own (silence, rule names), not spoken.
    std::int64_t spoken = std::count_if(word_ids.begin(), word_ids.end(), [](const auto& entry) {
        return entry.first.find('_') == std::string::npos;
    });
    std::int64_t words_used = std::max<std::int64_t>(spoken - fuzzy_given, 0);
    std::cout << "\n " << words_used << " words used." << "\n Fuzzy parameter: " << fuzzy_given;

    write_sd_card_files(source_dir, line.sdcard_path + "/");
    print_closing_line();
    return 0;
}

}  // namespace

void strip_underscores(text_list& output, text_list& words) {
    output.clear();
    for (auto& word : words) {
        if (word.find('_') == std::string::npos) continue;
        word.erase(std::remove(word.begin(), word.end(), '_'), word.end());
        output.push_back(word);
    }
}

void write_lines(std::ostream& stream, const text_list& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) stream << '\n';
        stream << lines[i];
    }
}

int run_compiler(int argc, const char* const* argv) {
    program_version += platform::version_suffix;
    std::cout << "\n   +---+ " << program_name << "  - " << program_version << " +---+  " << std::endl;

    command_line line;
    try {
        po::options_description options = option_descriptions();
        line = evaluate_options(argc, argv, options);
        if (line.show_usage) {
            print_usage(options, line.with_option_listing);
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

    if (source_dir.empty())
        report_error(code::source_missing, "Source path (option -d) is missing, but is mandatory for this operation");

    try {
        return compile(line);
    } catch (...) {
        // Nothing may leave a stage as an exception; should one do so anyway
        // (memory exhaustion, say), the run ends as a bug report, not an abort.
        report_internal_error(code::unexpected_exception);
    }
}
