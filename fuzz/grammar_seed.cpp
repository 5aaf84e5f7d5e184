// Seed maker of the fuzz corpora: runs the compiler's front end on a
// configuration and writes the grammar text it hands to the network compiler.
//
//   qv-fuzz-grammar-seed OUTPUT_FILE [compiler options ...]
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: qv-fuzz-grammar-seed OUTPUT_FILE [compiler options ...]" << std::endl;
        return 64;
    }
    const std::string output_path = argv[1];
    driver::run_hooks hooks;
    hooks.grammar_ready = [&](const std::string& grammar_text) -> std::optional<int> {
        std::ofstream out(output_path, std::ios::binary | std::ios::trunc);
        out << grammar_text;
        out.close();
        return out ? 0 : 70;
    };
    std::vector<const char*> arguments{argv[0]};
    for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
    return driver::run_compiler(static_cast<int>(arguments.size()), arguments.data(), hooks);
}
