// quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY
#include <iostream>

#include "tools/langkit/langkit.h"

int main(int argc, char** argv) {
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
