// Extension file (scrambled grammar tokens, the end marker, spoken values).
#include <cstddef>
#include <cstdint>

#include "diagnostics/diagnostics.h"
#include "formats/scramble.h"
#include "fuzz/fuzz_support.h"
#include "grammar/vocabulary.h"

// The reader takes a path, so each input overwrites one scratch file whose path is built once per
// process; write_file truncates it, so nothing of a longer earlier input remains.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = fuzz::scratch() / "extension";
    fuzz::write_file(file, fuzz::as_text(data, size));
    try {
        grammar::read_extension_file(file.string(), formats::scramble::end_marker);
    } catch (const diagnostics::failure&) {
    }
    return 0;
}
