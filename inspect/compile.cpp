// The compiler run in this process, its console output kept.
#include "inspect/compile.h"

#include <atomic>
#include <iostream>
#include <sstream>
#include <system_error>

#include "driver/driver.h"
#include "platform/platform.h"

namespace inspect {

namespace {

// Sends a standard stream into a buffer while it lives.
class stream_capture {
public:
    // rdbuf returns the buffer it replaces, which the destructor puts back. The buffer of into
    // must outlive this object.
    stream_capture(std::ostream& stream, std::ostream& into) : stream_(stream), saved_(stream.rdbuf(into.rdbuf())) {}
    ~stream_capture() { stream_.rdbuf(saved_); }
    // A copy would restore the stream when it dies and end the capture early.
    stream_capture(const stream_capture&) = delete;
    stream_capture& operator=(const stream_capture&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* saved_;
};

}  // namespace

compile_result compile_card(const std::string& config, const std::string& language_dir, const std::string& card,
                            const std::vector<std::string>& options) {
    std::string source = language_dir;
    // An empty path stays empty; a slash alone would mean the root directory.
    if (!source.empty() && source.back() != '/') source += '/';
    std::vector<std::string> args = {"quorvelcompiler", "-d", source, "-c", config, "-s", card};
    args.insert(args.end(), options.begin(), options.end());
    // Points into the strings of args, which must not change until the compiler returns.
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    std::ostringstream output;
    compile_result result;
    {
        // The inner block restores both streams before the text is taken, even if the compiler
        // throws.
        stream_capture out(std::cout, output);
        stream_capture err(std::cerr, output);
        result.status = driver::run_compiler(static_cast<int>(args.size()), argv.data());
        std::cout.flush();
    }
    result.output = output.str();
    return result;
}

temporary_directory::temporary_directory() {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("quorvel-" + std::to_string(platform::process_id()) + "-" + std::to_string(counter++));
        // False means the name is taken, so the next number is tried; other failures throw. The
        // atomic counter keeps threads apart, the process id processes.
        if (std::filesystem::create_directory(path_)) return;
    }
}

temporary_directory::~temporary_directory() {
    // A failed removal is ignored, since a destructor should not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace inspect
