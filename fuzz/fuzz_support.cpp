/*
 * Gives fuzz targets real files to work on and turns one input into several of them. scratch()
 * makes the process's folder on its first call, and fresh_folder and kit_copy build below it.
 * split_frames cuts an input into named files, which a target can lay over a folder through
 * file_overlay; its destructor puts back what was saved before the first change of each name. A
 * failed write aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

fs::path make_scratch() {
    fs::path base = fs::temp_directory_path() / ("qv-fuzz-" + std::to_string(::getpid()));
    std::error_code ec;
    // A process that dies abnormally leaves its folder behind and process ids are reused, so old
    // contents go before the folder is made.
    fs::remove_all(base, ec);
    fs::create_directories(base);
    return base;
}

void remove_scratch() {
    std::error_code ec;
    fs::remove_all(scratch(), ec);
}

}  // namespace

const fs::path& scratch() {
    static const fs::path path = make_scratch();
    // Registered after path is complete, so it runs before path's destructor.
    static const bool removed_at_exit = std::atexit(remove_scratch) == 0;
    (void)removed_at_exit;
    return path;
}

fs::path fresh_folder(const std::string& name) {
    fs::path folder = scratch() / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();  // the scratch folder must be writable
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

fs::path built_kit() { return fs::path(QV_FUZZ_KIT_DIR); }

fs::path kit_copy(const std::string& name) {
    fs::path copy = fresh_folder(name);
    fs::copy(built_kit(), copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return copy;
}

std::vector<framed_file> split_frames(std::string_view input) {
    std::vector<framed_file> files;
    std::size_t at = input.find(frame_marker);
    while (at != std::string_view::npos) {
        std::size_t name_start = at + frame_marker.size();
        std::size_t name_end = input.find('\n', name_start);
        // A marker with no line feed after it ends the split; files already collected are kept.
        if (name_end == std::string_view::npos) break;
        // The search starts after the name line, so a marker inside that line stays part of the
        // name.
        std::size_t next = input.find(frame_marker, name_end + 1);
        std::size_t end = next == std::string_view::npos ? input.size() : next;
        framed_file file;
        file.name = std::string(input.substr(name_start, name_end - name_start));
        if (!file.name.empty() && file.name[0] == '-') {
            file.remove = true;
            file.name.erase(0, 1);
        }
        // With a marker at 0 and the name "a", name_start is 8 and name_end 9; if the next marker
        // is at 12, the content is 12 - 9 - 1 = 2 bytes from offset 10.
        file.bytes = std::string(input.substr(name_end + 1, end - name_end - 1));
        files.push_back(std::move(file));
        at = next;
    }
    return files;
}

void file_overlay::keep_original(const std::string& name) {
    // Only the first change of a name saves its content; saving again would record fuzzed bytes as
    // the original.
    if (originals_.count(name) == 0) originals_[name] = read_file(folder_ / name);
}

void file_overlay::put(const std::string& name, std::string_view bytes) {
    keep_original(name);
    write_file(folder_ / name, bytes);
}

void file_overlay::remove(const std::string& name) {
    keep_original(name);
    std::error_code ec;
    fs::remove(folder_ / name, ec);
}

file_overlay::~file_overlay() {
    for (const auto& [name, original] : originals_) {
        std::error_code ec;
        // An empty optional means the file could not be opened before the first change, so
        // whatever put left there is deleted.
        if (original)
            write_file(folder_ / name, *original);
        else
            fs::remove(folder_ / name, ec);
    }
}

void show_result(const std::vector<std::string>& messages) {
    static const bool verbose = std::getenv("QV_FUZZ_VERBOSE") != nullptr;
    if (!verbose) return;
    for (const std::string& line : messages) std::cerr << "qv-fuzz: " << line << '\n';
}

}  // namespace fuzz
