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

// The filter as the marker below applies it. exact: the filter's two tables
// side by side, with no bit for an empty line and none for a line that begins
// with "#" (never shown as plain lines). heads and tails: a sieve for a line
// of 1 to 62 bytes that lies wholly inside a block of 64. A line of n bytes
// with first byte f and last byte l gets past it when the bytes
// heads[(f + head_shift[n]) % 128] and tails[(l + tail_shift[n]) % 128]
// share bit n % 8. Every such line the exact tables let through gets past it
// (the same bit is set in both for each pair of first byte and length, and of
// last byte and length, the exact tables have), and few others do, so most
// blocks of a word list are passed over without a look at a single line.
struct line_sieve {
    struct length_bits {
        std::uint64_t by_first, by_last;
    };
    std::array<length_bits, 256> exact{};
    alignas(64) std::array<std::uint8_t, 128> heads{};
    alignas(64) std::array<std::uint8_t, 128> tails{};
    static line_sieve of(const line_filter& filter);
    // Whether the exact tables let a plain line through (the byte before
    // text must be readable when text is empty).
    bool lets_through(std::string_view text) const {
        const std::size_t bit = text.size() > 63 ? 63 : text.size();
        return ((exact[static_cast<unsigned char>(text.data()[0])].by_first &
                 exact[static_cast<unsigned char>((text.data() + text.size())[-1])].by_last) >>
                    bit &
                1) != 0;
    }
};
// Both shifts step by an odd number that is 5 modulo 16, so that lengths 8
// or 16 apart (which test the same bit) land 40 and 80 slots apart, further
// than the letters A to Z lie from each other: a word's slot is seldom that
// of another length. (With a step of 47, lengths 8 apart lay 8 slots apart,
// and one in ten to one in six of the lines that got past the sieve of a
// German word list were lines the filter does not let through.)
inline constexpr std::array<std::uint8_t, 64> head_shift = [] {
    std::array<std::uint8_t, 64> shift{};
    for (std::size_t n = 0; n < 64; ++n) shift[n] = static_cast<std::uint8_t>(n * 37 % 128);
    return shift;
}();
inline constexpr std::array<std::uint8_t, 64> tail_shift = [] {
    std::array<std::uint8_t, 64> shift{};
    for (std::size_t n = 0; n < 64; ++n) shift[n] = static_cast<std::uint8_t>((n * 53 + 17) % 128);
    return shift;
}();

// A line a marker hands on: the offsets of its first byte and of its line
// feed (bit 31 set when the line holds a special byte), and the number of
// line feeds before it in the batch.
struct marked_line {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t number;
};
// What a marker carries from batch to batch of a chunk: whether the open
// line holds a special byte, where it began, and whether it is to be marked
// (it follows a line with a special byte, which may continue into it).
struct mark_state {
    std::uint64_t open_special = 0;
    std::uint32_t line_start = 0;
    bool mark_next = false;
};
// The lines of up to index_batch_blocks blocks of a chunk from `block` on
// that need a look, in order: every line with a special byte, the line after
// each (and after each empty line so marked), the line the state marks, and
// every plain line that gets past the sieve (the line that began before a
// block is looked up in the exact tables instead). data[-1] must be
// readable. The batch's line feeds are added to `lines`; out needs
// index_room entries.
using line_marker = std::size_t (*)(const char* data, std::size_t& block, std::size_t size, const line_sieve& sieve,
                                    marked_line* out, mark_state& state, std::size_t& lines);

// A way to read blocks on this processor: its scan and its indexer, and a
// marker where the processor can sieve a block's lines at once (none
// otherwise).
struct block_reader {
    std::string name;
    block_scanner scan;
    block_indexer index;
    line_marker mark = nullptr;
};

// The ways this processor runs, widest first (the reader uses the first);
// every one gives the same bits and line feeds.
std::vector<block_reader> block_readers();

}  // namespace detail

}  // namespace config
