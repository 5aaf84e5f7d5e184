// quorvel graph (being built).
#include <ostream>

#include "tools/quorvel/subcommands.h"

namespace quorvel {

int graph_main(const arguments&, streams& io) {
    io.err << "quorvel graph: not available yet\n";
    return status_usage;
}

}  // namespace quorvel
