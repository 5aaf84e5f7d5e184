// Reader of every line-oriented text input (configuration file, vocabulary
// word list, optional word list): logical lines, trimmed, without comment and
// empty lines, continuations joined, upper-cased (ASCII letters only).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config {

using text_list = std::vector<std::string>;

enum class file_mode { required, optional };

// The logical lines of the file, upper-cased. A missing or unreadable
// required file throws diagnostics::failure::file_not_found (status 2); an
// optional one gives no lines. Malformed continuations are error 4, in both
// modes.
text_list read_line_list(const std::string& path, file_mode mode);
std::string trim_blanks(const std::string& text);
// ASCII letters a to z become A to Z; every other byte stays.
std::string upper_case(std::string text);

// Which logical lines a line_visitor is shown. Most lines of a word list are
// plain: nothing to trim, upper case already, no underscore, backslash or
// blank inside. A plain line is shown only when bit min(length, 63) of
// lengths[its first byte] and of lengths_by_last[its last byte] is set; every
// other logical line is always shown. A filter of zeros shows the lines that
// are not plain only; everything() shows all.
struct line_filter {
    std::array<std::uint64_t, 256> lengths{};
    std::array<std::uint64_t, 256> lengths_by_last{};
    static line_filter everything();
    // Lets plain lines equal to text through.
    void add(std::string_view text);
};

class line_visitor {
public:
    // One logical line, trimmed and upper-cased as read_line_list gives it;
    // the view is valid during the call only.
    virtual void line(std::string_view text) = 0;

protected:
    ~line_visitor() = default;
};

// A line-list file read as a stream through one buffer, never held whole:
// the lines of read_line_list with its errors at the same point (error 23
// for a file or a line over the limits, error 4 for a malformed
// continuation, a read error counting as a missing file). It stays open, so
// it can be read again from the start.
class line_list_file {
public:
    // Reads of 128 KiB: half the system calls of 64 KiB for a word list of
    // megabytes, and still inside the processor's second-level cache.
    static constexpr std::size_t default_buffer_bytes = 128 * 1024;

    // A missing or unreadable required file throws file_not_found (status 2);
    // an optional one is opened as no file (no lines).
    line_list_file(std::string path, file_mode mode);

    // One pass over the whole file from its start, showing the lines filter
    // lets through to visitor in order. False when an optional file could not
    // be read (no lines count then, as read_line_list would give none).
    bool scan(const line_filter& filter, line_visitor& visitor,
              std::size_t buffer_bytes = default_buffer_bytes);

    const std::string& path() const { return path_; }

private:
    struct closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string path_;
    file_mode mode_;
    std::unique_ptr<std::FILE, closer> file_;
};

// Reads the file for its errors only: those read_line_list would report.
void check_line_list(const std::string& path, file_mode mode);

namespace detail {

// The streamed reader looks at 64 bytes at a time: one bit per byte for the
// line feeds, one for the bytes that keep a line from being plain (see
// line_filter): the blanks and every other byte up to the space, and '\\'
// to 'z' (backslash, underscore, lower case and the four bytes between them).
// A "#" counts only as the first byte and is tested on its own.
struct block_bits {
    std::uint64_t line_feeds;
    std::uint64_t special;
};
using block_scanner = block_bits (*)(const char* bytes);

// The line feeds of up to index_batch_blocks blocks of a chunk from
// `block` on (a multiple of 64 bytes from where the chunk's lines begin;
// the last block may be short), as offsets into data, in order: bit 31 is
// set on a line feed that ends a line with a special byte (open_special
// carries that of the line still open from block to block). Returns their
// number and moves `block` on; ends needs index_room entries.
using block_indexer = std::size_t (*)(const char* data, std::size_t& block, std::size_t size, std::uint32_t* ends,
                                      std::uint64_t& open_special);
inline constexpr std::size_t index_batch_blocks = 16;
inline constexpr std::size_t index_room = index_batch_blocks * 64 + 8;
inline constexpr std::uint32_t special_line_bit = std::uint32_t{1} << 31;

// A way to read blocks on this processor: its scan and its indexer.
struct block_reader {
    std::string name;
    block_scanner scan;
    block_indexer index;
};

// The ways this processor runs, widest first (the reader uses the first);
// every one gives the same bits and line feeds.
std::vector<block_reader> block_readers();

}  // namespace detail

}  // namespace config
