// quorvel show (being built).
#include <ostream>

#include "tools/quorvel/subcommands.h"

namespace quorvel {

int show_main(const arguments&, streams& io) {
    io.err << "quorvel show: not available yet\n";
    return status_usage;
}

}  // namespace quorvel
