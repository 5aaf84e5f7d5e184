// Test-only program: runs the compiler like quorvelcompiler, but as soon as
// the grammar text is complete it writes that text to the file named by the
// first argument and ends with status 0 (the network compiler does not run).
//
//   grammar_dump OUTPUT_FILE [compiler options ...]
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace {
std::string output_path;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: grammar_dump OUTPUT_FILE [compiler options ...]" << std::endl;
        return 64;
    }
    output_path = argv[1];
    grammar_ready_hook = [](const std::string& grammar_text) {
        std::ofstream out(output_path, std::ios::binary | std::ios::trunc);
        out << grammar_text;
        out.close();
        std::cout.flush();
        std::exit(out ? 0 : 70);
    };
    std::vector<const char*> arguments{argv[0]};
    for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
    return run_compiler(static_cast<int>(arguments.size()), arguments.data());
}
