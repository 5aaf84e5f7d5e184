// The whole compiler run in process: a fuzzed configuration file against the
// sample kit, the card written to a scratch folder, the console discarded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "diagnostics/diagnostics.h"
#include "driver/driver.h"
#include "fuzz/fuzz_support.h"

namespace {

struct null_buffer : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Swaps the console streams for the discarding buffer while it lives.
struct silenced_console {
    null_buffer sink;
    std::streambuf* out = std::cout.rdbuf(&sink);
    std::streambuf* err = std::cerr.rdbuf(&sink);
    ~silenced_console() {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kit = fuzz::built_kit().string() + "/";
    static const std::string config = (fuzz::scratch() / "run.cfg").string();
    fuzz::write_file(config, fuzz::as_text(data, size));
    const std::string card = fuzz::fresh_folder("card").string();
    const char* const arguments[] = {"quorvelcompiler", "-d", kit.c_str(), "-c", config.c_str(), "-s", card.c_str()};
    int status = 0;
    {
        silenced_console quiet;
        status = driver::run_compiler(static_cast<int>(std::size(arguments)), arguments);
    }
    // The run turns any exception that is not a diagnostics::failure into
    // internal error 126; with libFuzzer's allocation limit that is never
    // memory exhaustion, so it is a fault of the stage that threw.
    if (status == diagnostics::code::unexpected_exception) std::abort();
    return 0;
}
