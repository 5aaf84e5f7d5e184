// Acoustic model data (LNG-1.bin ... LNG-11.bin and side files).
//
// Every table holds exactly what its file delivered, so each index taken from
// another file (matrix and state offsets, mean and variance indices, tree and
// question offsets) is checked against the table's size before use.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/acoustic_model.h"
#include "platform/mapped_file.h"

namespace netcomp {

// A table of little-endian words taken from a model file without copying it
// again: a view into the file's bytes as platform::mapped_file holds them
// (kept alive by the table), or words of its own (means rebuilt from cluster
// files). The large tables are opened at load and their bytes read only
// when the model files are written (view_later, bring_in): a run that ends
// before, at the device's limits, never reads them.
template <typename T>
class model_table {
public:
    model_table() = default;
    model_table(std::vector<T> words) : own_(std::move(words)), size_(own_.size()) {}

    // count words from byte offset of the file (the caller checked that they
    // are there).
    void view(std::shared_ptr<platform::mapped_file> file, std::size_t offset, std::size_t count) {
        own_.clear();
        bytes_ = file->data() + offset;
        file_ = std::move(file);
        offset_ = offset;
        size_ = count;
    }
    // The same for a file opened for later (its size checked, its bytes not
    // read): no word may be read before bring_in().
    void view_later(std::shared_ptr<platform::mapped_file> file, std::size_t offset, std::size_t count) {
        own_.clear();
        bytes_ = nullptr;
        file_ = std::move(file);
        offset_ = offset;
        size_ = count;
    }
    // The words of a table viewed for later, read; true at once for any
    // other. False when the file can no longer be read as far as the table
    // reaches (it was changed since it was opened).
    bool bring_in() {
        if (!file_ || bytes_) return true;
        if (!file_->bring_in() || file_->size() < offset_ || (file_->size() - offset_) / sizeof(T) < size_) return false;
        bytes_ = file_->data() + offset_;
        return true;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T operator[](std::size_t i) const {
        if (!file_) return own_[i];
        T value;
        std::memcpy(&value, bytes_ + i * sizeof(T), sizeof(T));
        if constexpr (std::endian::native != std::endian::little && sizeof(T) > 1) {
            auto* b = reinterpret_cast<unsigned char*>(&value);
            for (std::size_t k = 0; k < sizeof(T) / 2; ++k) std::swap(b[k], b[sizeof(T) - 1 - k]);
        }
        return value;
    }
    // Words [first, first + count) into out, for copying a vector at a time:
    // the words of a mapped file are read where they lie (little-endian).
    void copy(std::size_t first, std::size_t count, T* out) const {
        if (!file_) {
            std::copy_n(own_.begin() + static_cast<std::ptrdiff_t>(first), count, out);
            return;
        }
        if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
            if (count > 0) std::memcpy(out, bytes_ + first * sizeof(T), count * sizeof(T));
        } else {
            for (std::size_t i = 0; i < count; ++i) out[i] = (*this)[first + i];
        }
    }
    friend bool operator==(const model_table& table, const std::vector<T>& words) {
        if (table.size() != words.size()) return false;
        for (std::size_t i = 0; i < words.size(); ++i)
            if (table[i] != words[i]) return false;
        return true;
    }

private:
    std::vector<T> own_;
    std::shared_ptr<platform::mapped_file> file_;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

struct model_data {
    std::array<std::int32_t, formats::acoustic_model::header_words> header = formats::acoustic_model::default_header;

    std::vector<std::uint8_t> questions;         // "_qs.bin": count byte + phone bytes per question
    std::vector<std::uint32_t> question_offsets; // "_qstbl.bin"
    std::vector<std::uint16_t> trees;            // "_tree.bin": preorder trees
    // One past the last word of the subtree at each position of `trees`
    // (no_subtree_end when it runs past the file): a walk that skips a
    // subtree jumps instead of reading it. Made from `trees` by the first
    // state selection that needs it.
    mutable std::vector<std::uint32_t> subtree_ends;
    static constexpr std::uint32_t no_subtree_end = 0xFFFFFFFFu;
    std::vector<std::uint32_t> tree_roots;       // "_treetbl.bin"

    std::vector<std::int16_t> matrices;          // LNG-5.bin
    std::vector<std::uint32_t> matrix_offsets;   // LNG-6.bin
    int max_state_count = 0;                     // largest n - 1 over all matrices

    model_table<std::uint16_t> states;           // LNG-10.bin: state records
    std::vector<std::uint32_t> state_offsets;    // computed by bring_in_tables; state_count + 1 entries
    std::uint32_t state_count = 0;               // LNG-11.bin

    std::vector<std::int16_t> weights;           // "fxweight.cb"
    int weight_set_size = 0;

    std::uint32_t mean_count = 0;                // LNG-3.bin or rebuilt from cluster files
    model_table<std::int16_t> means16;           // 16-bit means (header word 2 clear)
    model_table<std::uint8_t> means8;            // 8-bit means (header word 2 set)
    std::uint32_t variance_count = 0;            // LNG-7.bin
    model_table<std::int16_t> variances16;
    model_table<std::uint8_t> variances8;
    model_table<std::int16_t> gconsts;           // LNG-2.bin, one per variance
    std::vector<std::uint16_t> silence;          // LNG-4.bin: n - 1 state indices, matrix index
    std::vector<std::int16_t> scale;             // "scale.bin": 2 x D words
};

// One state record read from the state data.
struct state_record {
    int mixtures = 0;
    struct mixture {
        std::int32_t weight;
        std::uint16_t mean;
        std::uint16_t variance;
    };
    std::vector<mixture> parts;
};

// Reads a whole file in binary mode. False when it is missing, not a regular
// file (a directory, a FIFO, a device), larger than max_bytes, or cannot be
// read.
bool read_binary_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                      std::uint64_t max_bytes = UINT64_MAX);

// The blank-separated tokens of a text file's bytes (blanks as in the "C"
// locale: space, tab, line feed, vertical tab, form feed, carriage return).
std::vector<std::string> split_tokens(const std::vector<std::uint8_t>& bytes);

// Readers of the load step; each returns true on success.
bool read_model_header(model_data& model, const std::string& path);
bool read_questions(model_data& model, const std::string& path);
bool read_question_offsets(model_data& model, const std::string& path);
bool read_trees(model_data& model, const std::string& path);
bool read_tree_roots(model_data& model, const std::string& path);
bool read_matrices(model_data& model, const std::string& path);
bool read_matrix_offsets(model_data& model, const std::string& path);
// The state records: opened, their count checked against the file's size,
// read by bring_in_tables.
bool read_state_data(model_data& model, const std::string& path);
bool read_weights(model_data& model, const std::string& path);
bool read_state_count(model_data& model, const std::string& path);
// The means (or those rebuilt from cluster files), variances and Gaussian
// constants: the files opened and their counts checked against their sizes;
// their bytes are read by bring_in_vectors, before any of them is used.
bool read_means(model_data& model, const std::string& path);
bool rebuild_means(model_data& model, const std::string& base);
bool read_variances(model_data& model, const std::string& path);
bool read_gconsts(model_data& model, const std::string& path);
bool read_silence_model(model_data& model, const std::string& path);
bool read_scale(model_data& model, const std::string& path);

// Reads the state records, means, variances and Gaussian constants the load
// opened, and finds where each state record starts; false when a file can
// no longer be read as far as its table reaches. Called before any of them
// is used (get_state included).
bool bring_in_tables(model_data& model);
void release_model_data(model_data& model);

// Size n of the transition matrix with the given number (index into the
// matrix offset table); 0 when the number or its offset is out of range.
int matrix_size(const model_data& model, std::uint32_t matrix);

// Decodes state record `state`; false when the index or the record lies
// outside the state data or names a weight outside the weight table.
bool get_state(const model_data& model, std::uint32_t state, state_record& out);

}  // namespace netcomp
