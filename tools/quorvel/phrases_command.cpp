// quorvel phrases (being built).
#include <ostream>

#include "tools/quorvel/subcommands.h"

namespace quorvel {

int phrases_main(const arguments&, streams& io) {
    io.err << "quorvel phrases: not available yet\n";
    return status_usage;
}

}  // namespace quorvel
