// quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY
#include <iostream>
#include <string>

#include "diagnostics/diagnostics.h"
#include "tools/langkit/langkit.h"

int main(int argc, char** argv) {
    if (argc == 2) {
        const std::string option = argv[1];
        if (option == "-h" || option == "--help") {
            std::cout << "usage: quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY\n"
                         "       quorvel-langkit -h | --help | --version\n"
                         "\n"
                         "Builds the language files LNG-NN.bin of a language kit from the plain-text\n"
                         "sources in SOURCE_FOLDER (format: tools/langkit/FORMAT.md) into\n"
                         "OUTPUT_DIRECTORY. Nothing is written unless every source is accepted.\n"
                         "Exit status: 0 built, 1 a source is wrong or the files cannot be written\n"
                         "(reason on standard error as file:line: reason), 2 wrong arguments.\n";
            return 0;
        }
        if (option == "--version") {
            std::cout << "quorvel-langkit (" << diagnostics::program_name << ") " << diagnostics::program_version()
                      << "\n";
            return 0;
        }
    }
    if (argc != 3) {
        std::cerr << "usage: quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY" << std::endl;
        return 2;
    }
    langkit::file_set files;
    try {
        files = langkit::build_kit(argv[1]);
    } catch (const langkit::source_error& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::string failure = langkit::write_files(argv[2], files);
    if (!failure.empty()) {
        std::cerr << failure << std::endl;
        return 1;
    }
    return 0;
}
