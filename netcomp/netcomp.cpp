// Entry of the recognition network compiler: load, compile, write.
#include "netcomp/netcomp.h"

#include <array>
#include <cctype>
#include <climits>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "netcomp/context.h"
#include "netcomp/device_files.h"
#include "platform/platform.h"

namespace netcomp {

namespace {

// The line the user sees for each outcome, by network_status.
constexpr const char* status_lines[] = {
    " Quorvel Files are written successfully",
    "Files missing",
    " ! Grammar doesnot fit to pre-learned vocabulary",
    " ! Grammar output error",
};
static_assert(std::size(status_lines) == static_cast<std::size_t>(network_status::output_error) + 1);
constexpr const char* loaded_line = " Language files sucessfully loaded ";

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

}  // namespace

void print_to_cout(std::string_view text) { std::cout << text << std::flush; }

network_result compile_network(const std::string& grammar_text, const std::string& language_dir,
                               const network_options& options, const std::string& output_dir) {
    network_result result;
    // The grammar lexer's letter test follows the environment's locale.
    platform::use_environment_ctype();

    // Every line the run may report is made first: a step that runs out of
    // memory can still end with its line. Without memory even for these the
    // run ends before it starts, as a load failure without a line.
    std::string loaded;
    std::array<std::string, std::size(status_lines)> lines;
    try {
        result.messages.reserve(2);
        loaded = loaded_line;
        for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = status_lines[i];
    } catch (const std::bad_alloc&) {
        result.status = network_status::files_missing;
        return result;
    }
    // Moving a made line into the reserved room allocates nothing.
    auto report = [&](network_status status) {
        result.status = status;
        result.messages.push_back(std::move(lines[static_cast<std::size_t>(status)]));
    };

    network_status step = network_status::files_missing;
    try {
        auto context = std::make_unique<compiler_context>();
        if (load_language_files(*context, language_dir, options.sub_directory, "", "", options.byte_order,
                                options.lexicon_mode) != 0) {
            report(step);
            return result;
        }
        result.messages.push_back(std::move(loaded));

        step = network_status::grammar_mismatch;
        const int compiled =
            compile_grammar(*context, grammar_text, options.variant_mode, options.rule_transcription, options.silence);
        if (compiled == damaged_lexicon_entry) {
            // A damaged lexicon entry the grammar needs: the lexicon did not
            // load after all.
            result.messages.clear();
            report(network_status::files_missing);
            return result;
        }
        if (compiled != 0) {
            report(step);
            return result;
        }
        // The pronunciations are all in the network now: the lexicon's
        // pages go before the writer's tables come.
        lex_destroy(context->lexicon);

        step = network_status::output_error;
        if (write_device_files(*context, output_dir, options.means_8bit, options.variances_8bit) != 0) {
            const std::string& path = context->unwritten_path;
            const std::string prefix = output_dir + "/";
            if (path.compare(0, prefix.size(), prefix) == 0) {
                result.unwritten_file = path.substr(prefix.size());
                result.unwritten_reason = context->unwritten_reason;
            }
            report(step);
            return result;
        }
        result.word_list = word_list_lines(word_list_text(context->grammar.words));
    } catch (const std::bad_alloc&) {
        result.word_list.clear();
        report(step);
        return result;
    }
    report(network_status::ok);
    return result;
}

int slotgen_main(int argc, const char* const* argv, const std::string& grammar_text, print_function print) {
    if (argc != 5 && argc != 11 && argc != 12) print("Invalid argument set\n");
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
    std::string lines;
    for (const std::string& line : result.messages) {
        lines += line;
        lines += '\n';
    }
    print(lines);
    return result.exit_status();
}

}  // namespace netcomp
