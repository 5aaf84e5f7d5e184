// Vocabulary word list LNG-41.bin (line reader, underscores stripped) read as
// a run reads it, from a language directory holding nothing else: held whole
// as the listing reads it, and streamed through small buffers as a compile
// reads it. Both must give the same error or the same answers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/line_list.h"
#include "diagnostics/diagnostics.h"
#include "fuzz/fuzz_support.h"
#include "grammar/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = fuzz::fresh_folder("words");
    const std::string path = (folder / "LNG-41.bin").string();
    fuzz::write_file(folder / "LNG-41.bin", fuzz::as_text(data, size));
    try {
        const grammar::vocabulary vocabulary = grammar::read_vocabulary(folder.string() + "/");
        if (!vocabulary.words.empty()) grammar::vocabulary_contains(vocabulary.words, vocabulary.words.back());
    } catch (const diagnostics::failure&) {
    }

    std::optional<std::string> held_error;
    config::text_list words;
    try {
        words = config::read_line_list(path, config::file_mode::required);
        grammar::strip_underscores(words);
    } catch (const diagnostics::failure& stop) {
        held_error = stop.what();
    }
    // Some words of the list, one that is none of them, and the empty word.
    config::text_list probes(words.begin(),
                             words.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(words.size(), 6)));
    probes.push_back(words.empty() ? std::string("A") : words.front() + "A");
    probes.push_back("");
    for (std::size_t buffer : {std::size_t{3}, std::size_t{64}, std::size_t{65536}}) {
        try {
            const grammar::word_list list(path, config::text_list(probes.begin(), probes.begin() + 2), buffer);
            if (held_error) std::abort();
            for (const std::string& word : probes)
                if (list.contains(word) != (grammar::vocabulary_contains(words, word) == 0)) std::abort();
        } catch (const diagnostics::failure& stop) {
            if (!held_error || *held_error != stop.what()) std::abort();
        }
    }
    return 0;
}
