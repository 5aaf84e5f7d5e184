// quorvel accept (being built).
#include <ostream>

#include "tools/quorvel/subcommands.h"

namespace quorvel {

int accept_main(const arguments&, streams& io) {
    io.err << "quorvel accept: not available yet\n";
    return status_usage;
}

}  // namespace quorvel
