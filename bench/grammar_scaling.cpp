// Time of parsing a grammar text and building its word network, for
// generated command grammars of growing size. Prints one line per size; the
// time per command should stay about flat (doubling the commands at most
// about 2.5 times the time).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "netcomp/context.h"
#include "netcomp/grammar_parser.h"

namespace {

std::uint32_t state = 12345;
std::uint32_t next_random(std::uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
}

// Words are letters only: the grammar lexer skips digits.
std::string word(std::uint32_t n) {
    std::string w = "W";
    do {
        w += static_cast<char>('A' + n % 26);
        n /= 26;
    } while (n != 0);
    return w;
}

std::string random_word() { return word(next_random(2000)); }

// One command: one to five parts, each a word, a group of alternatives
// (sometimes nested), an optional part, or a reference to a number rule.
std::string command() {
    std::string out;
    int parts = 1 + static_cast<int>(next_random(5));
    for (int p = 0; p < parts; ++p) {
        switch (next_random(10)) {
        case 0: out += " ( " + random_word() + " | " + random_word() + " " + random_word() + " )"; break;
        case 1: out += " [ " + random_word() + " ]"; break;
        case 2: out += " ( " + random_word() + " [ " + random_word() + " | ( " + random_word() + " | " +
                       random_word() + " ) ] | " + random_word() + " )";
                break;
        case 3: out += " _NUMBER"; break;
        default: out += " " + random_word(); break;
        }
    }
    return out;
}

// The shape the grammar text writer produces: entry words, then the commands
// as alternatives of one rule, then the rules the commands refer to.
std::string grammar(int commands) {
    state = 12345;
    std::string text = "start( _Entry ).\n_Entry   ---> (KELVIN | KELWIN | HELVIN ) | _KO .\n_KO   ---> (\n";
    for (int c = 0; c < commands; ++c) text += "     " + command() + (c + 1 < commands ? " |\n" : " ).\n");
    text += "_NUMBER ---> ( EINS | ZWEI | DREI | VIER | [ EIN ] HUNDERT ) .\n";
    return text;
}

}  // namespace

// With a number as argument only that size is run (once), e.g. to count
// instructions with a profiler instead of timing a busy machine.
int main(int argc, char** argv) {
    std::vector<int> sizes = {10, 20, 40, 80, 160, 320, 640, 1250, 2500, 5000, 10000};
    if (argc > 1) sizes = {std::atoi(argv[1])};
    std::printf("%9s %9s %9s %9s %9s %12s %14s %8s\n", "commands", "bytes", "nodes", "states", "arcs", "time [ms]",
                "per cmd [us]", "ratio");
    double previous = 0;
    for (int size : sizes) {
        std::string text = grammar(size);
        int repeats = argc > 1 ? 1 : std::max(1, 20000 / size);
        double best = 1e30;
        std::size_t nodes = 0, states = 0, arcs = 0;
        for (int r = 0; r < repeats; ++r) {
            netcomp::compiler_context context;
            context.grammar.text = text;
            context.silence_flag = 1;
            auto start = std::chrono::steady_clock::now();
            int result = netcomp::parse_grammar(context);
            auto stop = std::chrono::steady_clock::now();
            if (result != 0) {
                std::fprintf(stderr, "grammar of %d commands refused (%d)\n", size, result);
                return 1;
            }
            best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
            nodes = context.grammar.nodes.size();
            states = context.grammar.sentence_nodes.size();
            arcs = context.grammar.arcs.size();
        }
        std::printf("%9d %9zu %9zu %9zu %9zu %12.3f %14.3f", size, text.size(), nodes, states, arcs, best,
                    1000.0 * best / size);
        if (previous > 0) std::printf(" %8.2f", best / previous);
        std::printf("\n");
        previous = best;
    }
    return 0;
}
