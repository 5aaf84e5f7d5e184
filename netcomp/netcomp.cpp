// Entry of the recognition network compiler: load, compile, write.
#include "netcomp/netcomp.h"

#include <cctype>
#include <climits>
#include <clocale>
#include <iostream>
#include <memory>
#include <new>

#include "netcomp/context.h"
#include "netcomp/device_files.h"

namespace netcomp {

namespace {

// The line the user sees for each outcome.
const char* status_line(network_status status) {
    switch (status) {
    case network_status::ok: return " Quorvel Files are written successfully";
    case network_status::files_missing: return "Files missing";
    case network_status::grammar_mismatch: return " ! Grammar doesnot fit to pre-learned vocabulary";
    case network_status::output_error: return " ! Grammar output error";
    }
    return "";
}
const char* const loaded_line = " Language files sucessfully loaded ";

// Decimal text to integer the way the C library's atoi reads it: leading
// white space, an optional sign, the digits that follow; anything else ends
// the number and a text without digits is 0. Values beyond int are clamped.
int to_integer(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value <= INT_MAX) value = value * 10 + (*text - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void print_line(const std::string& line) { std::cout << line << '\n' << std::flush; }

// Ends the run with the status and its line; the context and its tables go
// with it. Adding the line can itself run out of memory: the status is kept.
network_result& finish(network_result& result, network_status status) {
    result.status = status;
    result.word_list.clear();
    try {
        result.messages.emplace_back(status_line(status));
    } catch (const std::bad_alloc&) {
    }
    return result;
}

}  // namespace

network_result compile_network(const std::string& grammar_text, const std::string& language_dir,
                               const network_options& options, const std::string& output_dir) {
    network_result result;
    // The grammar lexer's letter test follows the environment's locale.
    std::setlocale(LC_CTYPE, "");

    // Each step's failures, running out of memory included, end the run with
    // that step's status.
    network_status step = network_status::files_missing;
    try {
        result.messages.reserve(2);
        auto context = std::make_unique<compiler_context>();
        if (load_language_files(*context, language_dir, options.sub_directory, "", "", options.byte_order,
                                options.lexicon_mode) != 0)
            return finish(result, step);
        result.messages.emplace_back(loaded_line);

        step = network_status::grammar_mismatch;
        if (compile_grammar(*context, grammar_text, options.variant_mode, options.rule_transcription,
                            options.silence) != 0)
            return finish(result, step);

        step = network_status::output_error;
        if (write_device_files(*context, output_dir, options.means_8bit, options.variances_8bit) != 0)
            return finish(result, step);
        result.word_list = word_list_lines(word_list_text(context->grammar.words));
        result.messages.emplace_back(status_line(network_status::ok));
    } catch (const std::bad_alloc&) {
        return finish(result, step);
    }
    return result;
}

int slotgen_main(int argc, const char* const* argv, const std::string& grammar_text) {
    if (argc != 5 && argc != 11 && argc != 12) print_line("Invalid argument set");
    // Entries the caller did not pass read as empty texts.
    auto argument = [&](int index) -> const char* { return index < argc && argv[index] ? argv[index] : ""; };

    // The entries missing from a short vector keep these values.
    network_options options;
    options.byte_order = 0;
    options.lexicon_mode = 1;
    if (argc > 7) {
        options.variant_mode = to_integer(argument(5));
        options.rule_transcription = to_integer(argument(6));
        options.silence = to_integer(argument(7));
    }
    if (argc > 8) options.byte_order = to_integer(argument(8));
    if (argc > 9) options.means_8bit = to_integer(argument(9));
    if (argc > 10) options.variances_8bit = to_integer(argument(10));
    if (argc > 11) options.lexicon_mode = to_integer(argument(11));
    options.sub_directory = argument(4);

    const network_result result = compile_network(grammar_text, argument(3), options, argument(2));
    for (const std::string& line : result.messages) print_line(line);
    return result.exit_status();
}

}  // namespace netcomp
