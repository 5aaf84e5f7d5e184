// Word index: the network compiler's word list, one word per line, so that
// the table writer can give every word the line number the device's
// recogniser reports for it. A run takes the list from the network compiler;
// a card written earlier has it as "boot5502.bin".
#include <cstdio>

#include "device/device_image.h"
#include "formats/card_files.h"
#include "formats/text_limits.h"
#include "platform/platform.h"

namespace device {

namespace {
using diagnostics::failure;
namespace code = diagnostics::code;
}  // namespace

long file_size(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::rewind(file);
        return -1;
    }
    long size = std::ftell(file);
    std::rewind(file);  // back to the start, end and error indicators cleared
    return size;
}

word_number_map make_word_index(const std::vector<std::string>& word_list) {
    word_number_map word_index;
    std::int32_t line_number = 0;
    for (const std::string& word : word_list) word_index[word] = line_number++;  // the last occurrence wins
    return word_index;
}

word_number_map read_word_index(const std::string& directory) {
    const std::string path = directory + "/" + formats::word_list_card_file;
    // The word list is a text file; text mode drops the CRs of a Windows build.
    // Only a regular file is read (a device or FIFO would never end).
    std::FILE* file = platform::open_regular_file(path);
    if (file == nullptr || !platform::text_mode(file)) {
        if (file != nullptr) std::fclose(file);
        throw failure::internal_error(code::word_index_missing);
    }

    long size = file_size(file);
    if (size < 0 || static_cast<unsigned long>(size) > formats::text_limits::card_word_list_bytes) {
        std::fclose(file);
        throw failure::internal_error(code::word_index_missing);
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
    if (failed) throw failure::internal_error(code::word_index_missing);

    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string text = data.substr(start, end - start);
        std::size_t nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);
        words.push_back(std::move(text));
        start = end + 1;
    }
    return make_word_index(words);
}

}  // namespace device
