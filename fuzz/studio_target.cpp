// quorvel studio: a request body as the page sends it. Bytes that are a
// JSON object go to the edit call (JSON reading, the configuration text
// edited in place); all bytes are read as a configuration text too, which
// must come back byte for byte and give its model and sections.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "studio/config_text.h"
#include "studio/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static studio::workspace work({fuzz::built_kit().string() + "/", std::nullopt, std::nullopt});
    const std::string bytes(fuzz::as_text(data, size));
    (void)work.call("edit", bytes);

    studio::config_text text(bytes);
    if (text.text() != bytes) std::abort();
    (void)text.model();
    for (std::size_t line = 0; line < 4; ++line) (void)text.section_of_line(line);
    text.set_setting("__NOISE:", "LOUD");
    text.set_magic_words({"HAUSGEIST"});
    text.set_command(7, "HEIZUNG AUS");
    text.set_command(1, "");
    (void)text.replace(2, 3, 1, "X");
    (void)text.model();
    return 0;
}
