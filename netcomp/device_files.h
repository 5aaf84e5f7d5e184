// Device network and model files (boot5501.bin ... boot5516.bin, scale.bin).
//
// All files but the word list are sequences of 16-bit words in the byte order
// the device asks for. Offsets and lengths are 16-bit on the device, so a file
// whose length word or any offset would pass 65535 is refused instead of being
// written with wrapped values.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace netcomp {

struct compiler_context;

// The text of the word list file boot5502.bin: every network word, up to its
// first NUL, followed by a line feed.
std::string word_list_text(const std::vector<std::string>& words);
// The lines of a word list text as the device image writer reads the file
// back: split at line feeds, each cut at its first NUL.
std::vector<std::string> word_list_lines(const std::string& text);

// The most words a device file can hold: its length and offsets are 16-bit.
inline constexpr std::size_t max_file_words = 0x10000;

// Appends one 16-bit word; false when value is outside -32768 ... 65535.
// byte_order 0: most significant byte first; otherwise least significant first.
bool put_word(std::vector<std::uint8_t>& out, long long value, int byte_order);

// Writes a whole file in one go (mode "wb" or "w" for text). When the
// system refuses, removes what it may have left and stores its reason.
bool write_whole_file(const std::string& path, const char* mode, const void* data, std::size_t size,
                      std::error_code& reason);

// A device file being made: its words are kept in memory (so placeholders
// can be overwritten) and finish() writes the file in one go. Nothing is
// written before: a step that fails leaves no half-made file behind.
class word_file {
public:
    word_file() = default;
    word_file(const word_file&) = delete;
    word_file& operator=(const word_file&) = delete;

    // Names the file and starts it empty; nothing is written yet. Room for
    // expected_words is set aside at once: a large file grown step by step
    // would be copied at every step into fresh memory.
    bool create(const std::string& path, int byte_order, std::size_t expected_words = 0);
    // Room for `words` words in all, set aside now.
    void reserve(std::size_t words) {
        if (2 * words > capacity_) make_room(2 * words - size_);
    }
    // Appends a word: values from -32768 to 65535, in the file's byte order.
    // Inline: the model files are written a word at a time.
    bool put(long long value) {
        if (!fits(value)) return false;
        store(extend(1), value);
        return true;
    }
    // Whether a value goes into a word: -32768 to 65535.
    static bool fits(long long value) { return value >= -32768 && value <= 65535; }
    // Room for count more words, to be filled with store() (every word of
    // it: the room is not cleared).
    std::uint8_t* extend(std::size_t count) {
        if (capacity_ - size_ < 2 * count) make_room(2 * count);
        std::uint8_t* const at = bytes_.get() + size_;
        size_ += 2 * count;
        return at;
    }
    // A 16-bit word (the low 16 bits of value) at out, in the file's byte order.
    void store(std::uint8_t* out, long long value) const {
        const auto word = static_cast<unsigned>(value) & 0xFFFFu;
        const auto high = static_cast<std::uint8_t>(word >> 8), low = static_cast<std::uint8_t>(word);
        out[0] = byte_order_ == 0 ? high : low;
        out[1] = byte_order_ == 0 ? low : high;
    }
    // n words at out, the low 16 bits of values[0, n), in the file's byte
    // order: the order is asked once for the run (model vectors are
    // written a few dozen components at a time). 16-bit values are their
    // own words: copied as they are where the file's order is the
    // machine's, else with their two bytes swapped (a loop the compiler
    // turns into vector shuffles, as out and values never overlap).
    template <typename Value>
    void store_all(std::uint8_t* __restrict out, const Value* __restrict values, std::size_t n) const {
        if constexpr (sizeof(Value) == 2) {
            if ((byte_order_ != 0) == (std::endian::native == std::endian::little)) {
                if (n > 0) std::memcpy(out, values, 2 * n);
                return;
            }
            for (std::size_t i = 0; i < n; ++i) {
                const auto word = static_cast<std::uint16_t>(values[i]);
                const auto swapped = static_cast<std::uint16_t>(word << 8 | word >> 8);
                std::memcpy(out + 2 * i, &swapped, 2);
            }
            return;
        }
        if (byte_order_ == 0) {
            for (std::size_t i = 0; i < n; ++i, out += 2) {
                const auto word = static_cast<unsigned>(values[i]) & 0xFFFFu;
                out[0] = static_cast<std::uint8_t>(word >> 8);
                out[1] = static_cast<std::uint8_t>(word);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i, out += 2) {
                const auto word = static_cast<unsigned>(values[i]) & 0xFFFFu;
                out[0] = static_cast<std::uint8_t>(word);
                out[1] = static_cast<std::uint8_t>(word >> 8);
            }
        }
    }
    // Overwrites word `index` (already written).
    bool set(std::size_t index, long long value);
    std::size_t words() const { return size_ / 2; }
    // Writes the file; false (with error() telling why) when the system refuses.
    bool finish();
    const std::string& path() const { return path_; }
    const std::error_code& error() const { return error_; }

private:
    // At least `more` bytes of room after the words so far (twice the room
    // before when that is more: a file grown word by word is copied a few
    // times, not at every word).
    void make_room(std::size_t more);

    std::string path_;
    int byte_order_ = 0;
    // The words so far, in room set aside ahead and never cleared before it
    // is filled: the model files are written a word at a time, and a
    // vector's resize for each word (which clears the new bytes) was a
    // quarter of the model writer's instructions.
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
    std::error_code error_;
};

int write_network(compiler_context& context, const std::string& output_dir);
int write_triphones(compiler_context& context, const std::string& output_dir);
int write_models(compiler_context& context, const std::string& output_dir);
int quantise_side_models(compiler_context& context, const std::string& source_dir, const std::string& dest_dir,
                         int means_switch, int variances_switch);
int write_switches(compiler_context& context, const std::string& output_dir, int means_switch,
                   int variances_switch);

// One quantised component byte (two's complement) of magnitude-and-sign value
// `value` shifted left by `shift`.
std::uint8_t quantise_component(int value, int shift);
// Left shift that brings the largest magnitude up to bit 14 (0 for 0 or when
// bit 14 or above is already set).
int quantise_shift(int largest_magnitude);

}  // namespace netcomp
