// Extension list LNG-43.bin through the extension store: the list, each
// word's number and the file it names, and the -u listing of it.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "diagnostics/diagnostics.h"
#include "fuzz/fuzz_support.h"
#include "grammar/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = fuzz::fresh_folder("extensions");
    fuzz::write_file(folder / "LNG-43.bin", fuzz::as_text(data, size));
    try {
        grammar::extension_store store(folder.string() + "/");
        const config::text_list list = store.extension_list();
        for (const std::string& word : list) {
            store.is_extension(word);
            store.extension_id(word);
            try {
                store.file_path(word);
            } catch (const diagnostics::failure&) {
            }
        }
        std::ostringstream listing;
        grammar::write_extension_listing(listing, store);
    } catch (const diagnostics::failure&) {
    }
    return 0;
}
