// The compiler's run: command line, stages in their order, console output and
// exit status. The one place besides the programs' mains that prints and
// decides how a run ends.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "device/device_image.h"

namespace driver {

struct run_hooks {
    // Called once the grammar text is complete, before the network compiler
    // runs. A status ends the run there with that status (no further output).
    std::function<std::optional<int>(const std::string& grammar_text)> grammar_ready;
    // Called before each stage of writing the card (the network, the command
    // table, each copy, the information text, each move into place) with the
    // staging directory the run writes into. A test makes that stage fail by
    // throwing or by spoiling the directory.
    device::card_stage_hook card_stage;
};

// Runs the whole program on the command line and returns its exit status.
int run_compiler(int argc, const char* const* argv, const run_hooks& hooks = {});

}  // namespace driver
