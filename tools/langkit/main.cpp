// quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY
#include <iostream>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "tools/langkit/langkit.h"

// Turns the command line into one kit build: the sources are built into a set of files in memory,
// the warnings are printed, and only then is the output directory written. Failures print their
// reason on standard error and end with status 1, while a wrong argument count gives 2.
int main(int argc, char** argv) {
    // Help and version are recognised only as the sole argument; with two arguments the first is
    // taken as the source folder.
    if (argc == 2) {
        const std::string option = argv[1];
        if (option == "-h" || option == "--help") {
            std::cout << "usage: quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY\n"
                         "       quorvel-langkit --strict SOURCE_FOLDER OUTPUT_DIRECTORY\n"
                         "       quorvel-langkit -h | --help | --version\n"
                         "\n"
                         "Builds the language files LNG-NN.bin of a language kit from the plain-text\n"
                         "sources in SOURCE_FOLDER (format: tools/langkit/FORMAT.md) into\n"
                         "OUTPUT_DIRECTORY. Nothing is written unless every source is accepted.\n"
                         "A vocabulary or magic word without a lexicon entry is a warning naming\n"
                         "it (file:line); with --strict it is an error.\n"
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
    langkit::build_options options;
    if (argc == 4 && std::string(argv[1]) == "--strict") {
        options.strict = true;
        // Shifting past the option puts the two folders at argv[1] and argv[2], where the code
        // below expects them in both forms of the call.
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::cerr << "usage: quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY" << std::endl;
        return 2;
    }
    langkit::file_set files;
    std::vector<std::string> warnings;
    try {
        files = langkit::build_kit(argv[1], options, warnings);
    } catch (const langkit::source_errors& faults) {
        // Leaving here means write_files is not reached, and warnings collected before the fault
        // are not printed.
        for (const langkit::source_error& fault : faults.errors) std::cerr << fault.what() << "\n";
        std::cerr << std::flush;
        return 1;
    }
    for (const std::string& warning : warnings) std::cerr << "warning: " << warning << "\n";
    std::string failure = langkit::write_files(argv[2], files);
    if (!failure.empty()) {
        std::cerr << failure << std::endl;
        return 1;
    }
    return 0;
}
