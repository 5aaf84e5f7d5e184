// A card decoded for people: the settings by name, magic words and their
// variants, the command slots with their words and extension values, the
// network's size against the device's 16-bit limits, the files and the
// information text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "inspect/card.h"

namespace inspect {

// The description as a value; the text form is written from it.
//   settings:   [{key, code, value}]   value null when no word has the code
//   fuzzy, magic_words: [{index, word, variants: [...]}] (variants only when
//   the table says whose they are), variant_groups: [[word...]]
//   commands:   [{slot, words: [...], extension: {number, place} | absent}]
//   extensions: [{extension, values: [{word, value}]}]
//   network:    {entries, words, triphones, model_sets, models, file_words, limit}
//   files:      [{name, bytes | null}]
//   information: text | null
nlohmann::json describe_card(const card& decoded);

// The text "quorvel show" prints.
std::string show_text(const nlohmann::json& description);

}  // namespace inspect
