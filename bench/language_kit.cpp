// One network compiler run split into its three steps, with the peak memory.
//
//   bench_language_kit LANGUAGE_DIR GRAMMAR_FILE OUTPUT_DIR
//
// Runs load, compile and write exactly as the driver's argument vector asks
// (lexicon mode 2, first pronunciation, silence, least significant byte
// first, 16-bit device models) and prints the time of each step, the whole
// run and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "netcomp/context.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_language_kit LANGUAGE_DIR GRAMMAR_FILE OUTPUT_DIR\n");
        return 2;
    }
    const auto start = clock_type::now();
    std::ifstream in(argv[2], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto context = std::make_unique<netcomp::compiler_context>();
    const auto t0 = clock_type::now();
    int load = netcomp::load_language_files(*context, argv[1], "", "", "", 1, 2);
    const auto t1 = clock_type::now();
    if (load != 0) {
        std::fprintf(stderr, "load failed: %d\n", load);
        return 1;
    }
    int compile = netcomp::compile_grammar(*context, text, 1, 0, 1);
    const auto t2 = clock_type::now();
    if (compile != 0) {
        std::fprintf(stderr, "compile failed: %d\n", compile);
        return 1;
    }
    int write = netcomp::write_device_files(*context, argv[3], 0, 0);
    const auto t3 = clock_type::now();
    if (write != 0) {
        std::fprintf(stderr, "write failed: %d\n", write);
        return 1;
    }
    const std::size_t entries = context->phones.entry_count, triphones = context->phones.triphones.size();
    context.reset();
    const auto end = clock_type::now();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("network: %zu entries, %zu triphones\n", entries, triphones);
    std::printf("load    %8.3f s\n", seconds(t0, t1));
    std::printf("compile %8.3f s\n", seconds(t1, t2));
    std::printf("write   %8.3f s\n", seconds(t2, t3));
    std::printf("whole   %8.3f s\n", seconds(start, end));
    std::printf("peak    %8.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
