// Configuration file: the line reader, the configuration value and the
// settings parser, as a run applies them to the file of option -c.
#include <cstddef>
#include <cstdint>

#include "config/config_file.h"
#include "config/line_list.h"
#include "diagnostics/diagnostics.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = fuzz::scratch() / "input.cfg";
    fuzz::write_file(file, fuzz::as_text(data, size));
    try {
        config::text_list lines = config::read_line_list(file.string(), config::file_mode::required);
        try {
            config::parse_settings(lines);
        } catch (const diagnostics::failure&) {
        }
        const config::configuration parsed = config::parse_configuration(std::move(lines));
        if (parsed.settings_in_effect) parsed.checked_settings();
    } catch (const diagnostics::failure&) {
    }
    return 0;
}
