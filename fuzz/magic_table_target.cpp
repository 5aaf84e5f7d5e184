// Magic-word table LNG-21.bin (scrambled rows of a magic word and its
// sound-alike variants).
#include <cstddef>
#include <cstdint>

#include "diagnostics/diagnostics.h"
#include "fuzz/fuzz_support.h"
#include "grammar/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = fuzz::scratch() / "LNG-21.bin";
    fuzz::write_file(file, fuzz::as_text(data, size));
    try {
        grammar::read_magic_word_table(file.string());
    } catch (const diagnostics::failure&) {
    }
    return 0;
}
