// quorvel: checks configurations and inspects cards; a thin main over the
// libraries (tools/quorvel/subcommands.h).
#include <exception>
#include <iostream>

#include "tools/quorvel/subcommands.h"

int main(int argc, char** argv) {
    quorvel::streams io{std::cin, std::cout, std::cerr};
    try {
        return quorvel::run(quorvel::arguments(argv + 1, argv + argc), io);
    } catch (const std::exception& fault) {
        std::cerr << "quorvel: " << fault.what() << std::endl;
        return quorvel::status_usage;
    }
}
