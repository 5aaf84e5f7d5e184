// Entry of the recognition network compiler: load, compile, write.
#include "netcomp/slotgen.h"

#include <cctype>
#include <clocale>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "netcomp/context.h"

std::string grammar_text;

namespace {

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

void print_line(const char* line) {
    std::cout << line << '\n' << std::flush;
}

// Releases everything of the run, prints the step's line and ends the process.
[[noreturn]] void fail(std::unique_ptr<compiler_context>& context, std::string& text, const char* line) {
    context.reset();
    std::string().swap(text);
    print_line(line);
    std::exit(1);
}

}  // namespace

int slotgen_main(int argc, const char* const* argv) {
    auto context = std::make_unique<compiler_context>();
    // The grammar lexer's letter test follows the environment's locale.
    std::setlocale(LC_CTYPE, "");

    if (argc != 5 && argc != 11 && argc != 12) print_line("Invalid argument set");
    // Entries the caller did not pass read as empty texts.
    auto argument = [&](int index) -> const char* { return index < argc && argv[index] ? argv[index] : ""; };

    int variant_mode = 1;
    int rule_transcription = 0;
    int silence_flag = 1;
    int byte_order = 0;
    int means_8bit = 0;
    int variances_8bit = 0;
    int lexicon_mode = 1;
    if (argc > 7) {
        variant_mode = to_integer(argument(5));
        rule_transcription = to_integer(argument(6));
        silence_flag = to_integer(argument(7));
    }
    if (argc > 8) byte_order = to_integer(argument(8));
    if (argc > 9) means_8bit = to_integer(argument(9));
    if (argc > 10) variances_8bit = to_integer(argument(10));
    if (argc > 11) lexicon_mode = to_integer(argument(11));

    std::string text = grammar_text;

    if (load_language_files(*context, argument(3), argument(4), "", "", byte_order, lexicon_mode) != 0)
        fail(context, text, "Files missing");
    print_line(" Language files sucessfully loaded ");

    if (compile_grammar(*context, text, variant_mode, rule_transcription, silence_flag) != 0)
        fail(context, text, " ! Grammar doesnot fit to pre-learned vocabulary");

    if (write_device_files(*context, argument(2), means_8bit, variances_8bit, 0) != 0)
        fail(context, text, " ! Grammar output error");

    print_line(" Quorvel Files are written successfully");
    return 0;
}
