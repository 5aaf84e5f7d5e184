// Shared pieces of the libFuzzer targets: a scratch folder per process, files
// written from the fuzz input, the language kit the targets run against, and
// the framing that packs several named files into one input.
//
// A target calls the library function a program would call. A
// diagnostics::failure is the orderly end of bad input and is caught; any
// other exception escapes to libFuzzer, which reports it as a crash together
// with sanitizer reports, time-outs and running out of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A folder of this process below the temporary directory, made on first use
// and removed at a normal exit (parallel fuzzing jobs get one each).
const std::filesystem::path& scratch();

// A fresh empty folder scratch()/name (emptied when it exists).
std::filesystem::path fresh_folder(const std::string& name);

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> read_file(const std::filesystem::path& path);

std::string_view as_text(const std::uint8_t* data, std::size_t size);

// The sample kit built by the build (QV_FUZZ_KIT_DIR), copied once into
// scratch()/name so that a target may replace its files. Returns the copy.
std::filesystem::path kit_copy(const std::string& name);
// The built kit itself, for targets that only read it.
std::filesystem::path built_kit();

// The framing of several files in one input: each file starts with a line
//
//     \0QVFILE:<name>\n
//
// followed by its bytes up to the next such line or the end of the input.
// A name "-<name>" asks for the file to be absent. Bytes before the first
// line are ignored. The target decides which names it accepts; a name it does
// not know is skipped, so the fuzzer can never reach a path of its choice.
inline constexpr std::string_view frame_marker{"\0QVFILE:", 8};

struct framed_file {
    std::string name;
    bool remove = false;
    std::string bytes;
};
std::vector<framed_file> split_frames(std::string_view input);

// Replaces files of a folder for one input and puts the originals back
// afterwards, so that every input starts from the same kit.
class file_overlay {
public:
    explicit file_overlay(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~file_overlay();
    file_overlay(const file_overlay&) = delete;
    file_overlay& operator=(const file_overlay&) = delete;

    void put(const std::string& name, std::string_view bytes);
    void remove(const std::string& name);

private:
    void keep_original(const std::string& name);
    std::filesystem::path folder_;
    std::map<std::string, std::optional<std::string>> originals_;
};

// With QV_FUZZ_VERBOSE set in the environment, prints a network compiler
// run's lines to standard error (to check what seeds reach: a target run on
// one input, e.g. "QV_FUZZ_VERBOSE=1 build-fuzz/bin/fuzz_model FILE").
void show_result(const std::vector<std::string>& messages);

}  // namespace fuzz
