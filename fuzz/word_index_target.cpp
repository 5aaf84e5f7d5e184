// Word index from the card's word list boot5502.bin.
#include <cstddef>
#include <cstdint>

#include "device/device_image.h"
#include "diagnostics/diagnostics.h"
#include "formats/card_files.h"
#include "fuzz/fuzz_support.h"

// Stores the input as the card's word list file and reads it back through the device reader; a
// diagnostics::failure is an accepted outcome, other exceptions escape.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static: created on the first input, then reused by later ones.
    static const std::filesystem::path folder = fuzz::fresh_folder("card");
    fuzz::write_file(folder / formats::word_list_card_file, fuzz::as_text(data, size));
    try {
        device::read_word_index(folder.string());
    } catch (const diagnostics::failure&) {
    }
    return 0;
}
