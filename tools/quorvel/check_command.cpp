// quorvel check (being built).
#include <ostream>

#include "tools/quorvel/subcommands.h"

namespace quorvel {

int check_main(const arguments&, streams& io) {
    io.err << "quorvel check: not available yet\n";
    return status_usage;
}

}  // namespace quorvel
