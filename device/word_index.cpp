// Word index: the network compiler's word list "boot5502.bin" read back, one
// word per line, so that the table writer can give every word the line number
// the device's recogniser reports for it.
#include <cstdio>

#include "device/device_image.h"
#include "driver/diagnostics.h"

long file_size(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::rewind(file);
        return -1;
    }
    long size = std::ftell(file);
    std::rewind(file);  // back to the start, end and error indicators cleared
    return size;
}

void read_word_index(const std::string& directory, word_number_map& word_index) {
    const std::string path = directory + "/" + "boot5502.bin";
    // The word list is a text file; text mode drops the CRs of a Windows build.
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) report_internal_error(code::word_index_missing);

    long size = file_size(file);
    if (size < 0) {
        std::fclose(file);
        report_internal_error(code::word_index_missing);
    }
    // Read up to size bytes in pieces: text mode may deliver fewer, and a
    // bogus size must not turn into one huge allocation.
    std::string data;
    char buffer[65536];
    while (static_cast<long>(data.size()) < size) {
        std::size_t want = sizeof buffer;
        if (static_cast<long>(want) > size - static_cast<long>(data.size()))
            want = static_cast<std::size_t>(size - static_cast<long>(data.size()));
        std::size_t got = std::fread(buffer, 1, want, file);
        data.append(buffer, got);
        if (got < want) break;
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) report_internal_error(code::word_index_missing);

    std::int32_t line_number = 0;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string text = data.substr(start, end - start);
        std::size_t nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);
        word_index[text] = line_number;  // the last occurrence wins
        ++line_number;
        start = end + 1;
    }
}
