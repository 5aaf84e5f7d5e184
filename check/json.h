// The JSON forms of the check library's values, for programs that read them
// (`quorvel ... --json`, a configurator).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "check/check.h"
#include "check/words.h"

namespace check {

// {"file", "errors", "warnings", "omitted" (findings beyond the limit),
// "findings": [{"line", "column", "severity", "id", "code", "command",
// "text", "suggestions"}]}
nlohmann::ordered_json to_json(const report& report, const std::string& config_name);
// {"pattern", "command_words": [...], "magic_words": [{"word", "in_vocabulary",
// "variants"}], "extensions": [{"word", "file", "minimum", "maximum",
// "values": {word: value}, "problem"}]}
nlohmann::ordered_json to_json(const word_catalogue& catalogue);

}  // namespace check
