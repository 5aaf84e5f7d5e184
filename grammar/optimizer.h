// The command grammar optimizer: factors the commands into prefix trees and
// writes each tree as one alternative of the "_KO" rule.
#pragma once

#include <cstdint>
#include <vector>

#include "grammar/vocabulary.h"

namespace grammar {

struct optimizer_options {
    bool statedetection_on = true;  // off: "( A | B )" accepts exactly the listed commands
    bool stabilizer_on = true;      // a command's last word may be followed by an exit word
};

// sequences: the words of every command that has a phrase, in command order.
// Returns header_lines followed by one line per tree; the last line ends in
// " |" (the writer closes it). phrase_ids and word_ids are renumbered in the
// order the words appear in the returned text, after the entry words
// (entry_ids, entry_count). Duplicate commands end the run with error 13.
text_list optimize_commands(const text_list& header_lines, const std::vector<text_list>& sequences,
                            phrase_id_lists& phrase_ids, word_number_map& word_ids, const word_number_map& entry_ids,
                            std::int32_t entry_count, const optimizer_options& options,
                            const extension_store& extensions);

}  // namespace grammar
