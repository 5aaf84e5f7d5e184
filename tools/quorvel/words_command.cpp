// quorvel words (being built).
#include <ostream>

#include "tools/quorvel/subcommands.h"

namespace quorvel {

int words_main(const arguments&, streams& io) {
    io.err << "quorvel words: not available yet\n";
    return status_usage;
}

}  // namespace quorvel
