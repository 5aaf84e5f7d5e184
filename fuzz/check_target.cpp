// quorvel check: the positioned line reader and every check of a
// configuration against the sample kit (without the trial compile, which
// the fuzz_run target covers).
#include <cstddef>
#include <cstdint>
#include <string>

#include "check/check.h"
#include "diagnostics/diagnostics.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kit = fuzz::built_kit().string() + "/";
    check::check_options options;
    options.trial_compile = false;
    try {
        const check::report report = check::check_configuration(kit, "input.cfg", std::string(fuzz::as_text(data, size)), options);
        for (const check::finding& found : report.findings) (void)check::format_finding("input.cfg", found);
    } catch (const diagnostics::failure&) {
    }
    return 0;
}
