// The card decoder and everything that reads a decoded card: the files of a
// card in one framed input (fuzz/fuzz_support.h), laid over the sample card.
// A card_error is the orderly end of a bad card.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "inspect/compile.h"
#include "inspect/graph.h"
#include "inspect/phrases.h"
#include "inspect/show.h"

namespace {

// The sample configuration's card, compiled once per process.
const inspect::card_bytes& sample_card() {
    static const inspect::card_bytes files = [] {
        std::filesystem::path folder = fuzz::fresh_folder("card-sample");
        inspect::card_bytes bytes;
        inspect::compile_card(QV_FUZZ_EXAMPLE, fuzz::built_kit().string(), (folder / "SD").string());
        for (const std::string& name : inspect::card_file_names())
            if (auto content = fuzz::read_file(folder / "SD" / name)) bytes[name] = *content;
        return bytes;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    inspect::card_bytes files = sample_card();
    const auto& names = inspect::card_file_names();
    for (const fuzz::framed_file& file : fuzz::split_frames(fuzz::as_text(data, size))) {
        const std::string& name = file.name;
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        if (file.remove)
            files.erase(name);
        else
            files[name] = file.bytes;
    }
    try {
        inspect::inspected_card card(inspect::decode_card(files));
        inspect::show_text(inspect::describe_card(card.decoded));
        inspect::count_phrases(card.automaton);
        for (const auto& words : inspect::list_phrases(card.automaton, 50)) inspect::test_words(card, words);
        inspect::describe(inspect::test_phrase(card, "HAUSGEIST LICHT an"));
        inspect::word_network_dot(card.decoded, card.network);
        inspect::phone_network_dot(card.decoded);
    } catch (const inspect::card_error&) {
    }
    return 0;
}
