// Vocabulary word list LNG-41.bin (line reader, underscores stripped) read as
// a run reads it, from a language directory holding nothing else.
#include <cstddef>
#include <cstdint>

#include "diagnostics/diagnostics.h"
#include "fuzz/fuzz_support.h"
#include "grammar/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = fuzz::fresh_folder("words");
    fuzz::write_file(folder / "LNG-41.bin", fuzz::as_text(data, size));
    try {
        const grammar::vocabulary vocabulary = grammar::read_vocabulary(folder.string() + "/");
        if (!vocabulary.words.empty()) grammar::vocabulary_contains(vocabulary.words, vocabulary.words.back());
    } catch (const diagnostics::failure&) {
    }
    return 0;
}
