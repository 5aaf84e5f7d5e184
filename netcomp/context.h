// The compiler context: all state of one network compiler run.
//
// One context per call of compile_network: created -> loaded (lexicon, model
// tables) -> compiled (grammar, word network, phone network) -> written ->
// destroyed. Errors inside the compile step are raised as text_exception
// carrying a fixed message and are caught inside the step; nothing leaves the
// module as an exception.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "netcomp/lexicon.h"
#include "netcomp/model_data.h"
#include "netcomp/phone_network.h"
#include "netcomp/word_network.h"

namespace netcomp {

struct text_exception {
    const char* message;
};

// Raises the message when the condition does not hold.
inline void require(bool condition, const char* message) {
    if (!condition) throw text_exception{message};
}

struct compiler_context {
    int error_flag = 0;

    // --- language data (lexicon and acoustic model) ---
    std::unique_ptr<pron_lexicon> lexicon;
    int lexicon_mode = 0;
    int byte_order = 0;
    int phone_count = 0;            // also the phone index of the boundary "sp"
    int context_independent = 0;    // 1 when "_qs.bin" is absent
    model_data model;

    // --- grammar text, parse result and word network ---
    word_network grammar;

    // --- phone network (triphones and network entries) ---
    phone_network phones;

    int silence_flag = 0;
    int rule_transcription = 0;
    int variant_mode = 0;
    int base_word_count = 0;
    int variant_counter = 0;

    // --- the first output file the system refused, and why ---
    std::string unwritten_path;
    std::error_code unwritten_reason;
};

// --- the three steps of a run ---

// Loads lexicon and model tables. 0 ok; 1 a model file is missing or short;
// 2 the lexicon failed to load; 5 8-bit means together with the mean offset.
int load_language_files(compiler_context& context, const std::string& language_dir, const std::string& sub_dir,
                        const std::string& lexicon_sub_dir, const std::string& model_sub_dir, int byte_order,
                        int lexicon_mode);
// Parses the grammar text and builds word network and phone network. The
// text is read where it is: it must outlive the word network's labels.
// 0 ok; 1 failure; 3 set-up failed; 9 arguments contradict the lexicon mode;
// damaged_lexicon_entry a word of the grammar has a damaged lexicon entry
// (the run ends as a lexicon that fails to load).
inline constexpr int damaged_lexicon_entry = 12;
int compile_grammar(compiler_context& context, const std::string& text, int variant_mode, int rule_transcription,
                    int silence_flag);
// Writes the device network and model files. 0 ok; 1 a write failed; 5 8-bit
// model data with the corresponding switch off.
int write_device_files(compiler_context& context, const std::string& output_dir, int means_8bit_switch,
                       int variances_8bit_switch);

}  // namespace netcomp
