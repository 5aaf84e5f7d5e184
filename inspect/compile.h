// Compiling a configuration in this process into a card directory of one's
// own (never the user's card), for pictures of a configuration and for tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace inspect {

struct compile_result {
    int status = 0;       // the compiler's exit status
    std::string output;   // what it printed (standard output and error)
};

// Runs the compiler as "quorvelcompiler -d LANG -c CONFIG -s CARD OPTIONS..."
// and keeps what it prints. language_dir is given as the user wrote it (a
// missing final "/" is added, as the compiler expects one).
compile_result compile_card(const std::string& config, const std::string& language_dir, const std::string& card,
                            const std::vector<std::string>& options = {});

// A fresh directory below the system's temporary directory, removed with
// everything in it when the value ends.
class temporary_directory {
public:
    temporary_directory();
    ~temporary_directory();
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace inspect
