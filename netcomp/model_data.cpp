// Readers of the acoustic model data. All model files are little-endian raw
// bytes. The small tables are read whole into their own words; the large
// ones (state records, means, variances, Gaussian constants) are opened and
// checked against their sizes at load, and read whole (bring_in_tables) only
// when the model files are written.
#include "netcomp/model_data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "formats/byte_order.h"
#include "platform/platform.h"

namespace netcomp {

namespace {

namespace mf = formats::acoustic_model;

// Elements of `width` bytes available after `start`.
std::uint64_t available(const std::vector<std::uint8_t>& b, std::size_t start, std::size_t width) {
    return b.size() <= start ? 0 : (b.size() - start) / width;
}

// A model file read whole in one go (these are the small tables: open,
// size, one read, close), then taken apart from memory. The files are
// little-endian; on such machines the words are copied as they are.
class input_file {
public:
    bool open(const std::string& path) {
        at_ = 0;
        return read_binary_file(path, bytes_);
    }
    std::uint64_t left() const { return bytes_.size() - at_; }
    bool read(void* destination, std::uint64_t bytes) {
        if (bytes > left()) return false;
        if (bytes > 0) std::memcpy(destination, bytes_.data() + at_, static_cast<std::size_t>(bytes));
        at_ += static_cast<std::size_t>(bytes);
        return true;
    }
    bool u16(std::uint64_t& value) {
        std::array<std::uint8_t, 2> b;
        if (!read(b.data(), b.size())) return false;
        value = *formats::read_u16_le(b, 0);
        return true;
    }
    bool u32(std::uint64_t& value) {
        std::array<std::uint8_t, 4> b;
        if (!read(b.data(), b.size())) return false;
        value = *formats::read_u32_le(b, 0);
        return true;
    }
    // Reads count elements of 1, 2 or 4 bytes into out.
    template <typename T>
    bool table(std::vector<T>& out, std::uint64_t count) {
        if (count > left() / sizeof(T)) return false;
        out.resize(static_cast<std::size_t>(count));
        if (!read(out.data(), count * sizeof(T))) return false;
        if constexpr (std::endian::native != std::endian::little && sizeof(T) > 1) {
            for (T& v : out) {
                auto* p = reinterpret_cast<std::uint8_t*>(&v);
                std::reverse(p, p + sizeof(T));
            }
        }
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Reads a table of a leading 32-bit count followed by elements; these tables
// are taken as far as the file holds them.
template <typename T>
bool read_counted(const std::string& path, std::vector<T>& out) {
    input_file f;
    std::uint64_t count;
    if (!f.open(path) || !f.u32(count)) return false;
    return f.table(out, std::min<std::uint64_t>(count, f.left() / sizeof(T)));
}

// A model file opened for later, with its leading 32-bit count: the file's
// size tells whether the table is there, and the bytes are read only when
// the model files are written (a run that fails before never reads them).
// nullptr when it is missing, not a regular file, shorter than the four
// bytes of its count or cannot be read.
std::shared_ptr<platform::mapped_file> open_counted_later(const std::string& path, std::uint64_t& count) {
    auto file = std::make_shared<platform::mapped_file>();
    std::array<std::uint8_t, 4> head;
    if (!file->open_later(path, UINT64_MAX) || !file->read_head(head.data(), head.size())) return nullptr;
    count = *formats::read_u32_le(head, 0);
    return file;
}

// A table of a leading 32-bit count followed by elements, taken as far as
// the file holds them, as a view into the file opened for later.
template <typename T>
bool counted_later(const std::string& path, model_table<T>& out) {
    std::uint64_t count = 0;
    auto file = open_counted_later(path, count);
    if (!file) return false;
    out.view_later(file, 4, static_cast<std::size_t>(std::min<std::uint64_t>(count, (file->size() - 4) / sizeof(T))));
    return true;
}

// Means or variances: 32-bit count N, then N vectors of D components, bytes
// or 16-bit words; a short file is an error. Read when they are written.
bool read_vectors(const model_data& model, const std::string& path, bool bytes, std::uint32_t& count,
                  model_table<std::int16_t>& out16, model_table<std::uint8_t>& out8) {
    std::int32_t d = model.header[mf::feature_dimension];
    if (d < 0) return false;
    std::uint64_t n = 0;
    auto file = open_counted_later(path, n);
    if (!file) return false;
    out16 = {};
    out8 = {};
    const std::uint64_t components = n * std::uint64_t(d);
    const std::uint64_t width = bytes ? 1 : 2;
    if (components > (file->size() - 4) / width) return false;
    if (bytes)
        out8.view_later(file, 4, static_cast<std::size_t>(components));
    else
        out16.view_later(file, 4, static_cast<std::size_t>(components));
    count = static_cast<std::uint32_t>(n);
    return true;
}

struct record_layout {
    int mixtures;
    std::int64_t weight_set;   // -1: weights inside the record
    std::size_t head;          // words before the mixtures
    std::size_t stride;        // words per mixture
};

// Layout of the state record at `pos`; false when its head is outside the data.
bool layout_at(const model_data& model, std::size_t pos, record_layout& l) {
    const auto& s = model.states;
    if (pos >= s.size()) return false;
    int mode = model.header[mf::weight_mode];
    bool packed = model.header[mf::packed_state_head] == 1;
    if ((mode == 1 || mode == 2) && packed) {
        l = {s[pos] & 0xFF, s[pos] >> 8, 1, 2};
    } else if (mode == 1) {
        if (pos + 1 >= s.size()) return false;
        l = {s[pos], s[pos + 1], 2, 2};
    } else if (mode == 2) {
        l = {s[pos], std::int64_t(s[pos]) - 1, 1, 2};
    } else {
        l = {s[pos], -1, 1, 3};
    }
    return true;
}

}  // namespace

static bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string> split_tokens(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && is_blank(bytes[i])) ++i;
        std::size_t start = i;
        while (i < bytes.size() && !is_blank(bytes[i])) ++i;
        if (i > start) tokens.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
    }
    return tokens;
}

bool read_binary_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t max_bytes) {
    return platform::read_sized_file(path, max_bytes, bytes);
}

bool read_model_header(model_data& model, const std::string& path) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b)) {
        // There but unreadable or not a regular file.
        if (platform::opens_for_reading(path)) return false;
        model.header = mf::default_header;
        return true;
    }
    if (b.size() < 4 * std::size_t(mf::required_header_words)) return false;
    for (int w = 0; w < mf::header_words; ++w)
        model.header[w] = static_cast<std::int32_t>(formats::read_u32_le(b, 4 * std::size_t(w)).value_or(0));
    return true;
}

bool read_questions(model_data& model, const std::string& path) { return read_counted(path, model.questions); }

bool read_question_offsets(model_data& model, const std::string& path) {
    return read_counted(path, model.question_offsets);
}

// Trees and tree roots announce their size in bytes.
template <typename T>
bool read_sized(const std::string& path, std::vector<T>& out) {
    input_file f;
    std::uint64_t bytes;
    if (!f.open(path) || !f.u32(bytes)) return false;
    return f.table(out, std::min<std::uint64_t>(bytes / sizeof(T), f.left() / sizeof(T)));
}

bool read_trees(model_data& model, const std::string& path) {
    model.subtree_ends.clear();
    return read_sized(path, model.trees);
}

bool read_tree_roots(model_data& model, const std::string& path) { return read_sized(path, model.tree_roots); }

bool read_matrices(model_data& model, const std::string& path) { return read_counted(path, model.matrices); }

bool read_matrix_offsets(model_data& model, const std::string& path) {
    if (!read_counted(path, model.matrix_offsets)) return false;
    model.max_state_count = 0;
    for (std::uint32_t offset : model.matrix_offsets) {
        if (offset >= model.matrices.size()) return false;
        model.max_state_count = std::max(model.max_state_count, model.matrices[offset] - 1);
    }
    return true;
}

bool read_state_data(model_data& model, const std::string& path) { return counted_later(path, model.states); }

bool read_weights(model_data& model, const std::string& path) {
    input_file f;
    std::uint64_t n, size;
    if (!f.open(path) || !f.u32(n) || !f.u16(size) || !f.table(model.weights, n)) return false;
    model.weight_set_size = static_cast<int>(size);
    return true;
}

bool read_state_count(model_data& model, const std::string& path) {
    // Weight modes other than these leave the weight set of a state undefined.
    int mode = model.header[mf::weight_mode];
    if (mode < 0 || mode > 2) return false;
    input_file f;
    std::uint64_t count;
    if (!f.open(path) || !f.u32(count)) return false;
    // Every record is at least one word long.
    if (count > model.states.size()) return false;
    model.state_count = static_cast<std::uint32_t>(count);
    model.state_offsets.clear();
    return true;
}

namespace {

// Where each state record starts, from the records' heads (the state data
// read): a record past the data, and every one after it, is unusable.
void find_state_offsets(model_data& model) {
    const std::uint32_t count = model.state_count;
    model.state_offsets.assign(static_cast<std::size_t>(count) + 1, 0);
    const std::uint32_t past_end = static_cast<std::uint32_t>(model.states.size()) + 1;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        record_layout l;
        if (offset >= past_end || !layout_at(model, static_cast<std::size_t>(offset), l)) {
            offset = past_end;   // this record and the ones after it are unusable
        } else {
            offset += l.head + l.stride * std::uint64_t(l.mixtures);
            if (offset > past_end) offset = past_end;
        }
        model.state_offsets[i + 1] = static_cast<std::uint32_t>(offset);
    }
}

}  // namespace

bool read_means(model_data& model, const std::string& path) {
    return read_vectors(model, path, model.header[mf::means_8bit] != 0, model.mean_count, model.means16,
                        model.means8);
}

bool read_variances(model_data& model, const std::string& path) {
    return read_vectors(model, path, model.header[mf::variances_8bit] != 0, model.variance_count,
                        model.variances16, model.variances8);
}

bool rebuild_means(model_data& model, const std::string& base) {
    std::int32_t d32 = model.header[mf::feature_dimension];
    if (d32 < 0) return false;
    const std::uint64_t d = static_cast<std::uint64_t>(d32);

    std::vector<std::uint8_t> centres, index, codebook, codes;
    if (!read_binary_file(base + mf::cluster_centres_file, centres) || centres.size() < 4) return false;
    const std::uint64_t g = *formats::read_u16_le(centres, 0);
    if (available(centres, 4, 2) < g * d) return false;

    if (!read_binary_file(base + mf::cluster_index_file, index) || index.size() < 4) return false;
    const std::uint64_t n = *formats::read_u16_le(index, 0);
    if (available(index, 4, 2) < n) return false;

    if (!read_binary_file(base + mf::residual_codebook_file, codebook) || codebook.size() < 2) return false;
    const std::uint64_t k = *formats::read_u16_le(codebook, 0);
    if (available(codebook, 2, 2) < k * d) return false;

    if (!read_binary_file(base + mf::residual_codes_file, codes) || codes.size() < 4) return false;
    const std::uint64_t words = *formats::read_u32_le(codes, 0);
    if (available(codes, 4, 2) < words) return false;
    const unsigned bits = k == 256 ? 8 : 4;
    const unsigned per_word = 16 / bits;
    if (words * per_word < n * d) return false;

    std::vector<std::int16_t> means(static_cast<std::size_t>(n * d), 0);
    std::uint64_t next_code = 0;
    for (std::uint64_t m = 0; m < n; ++m) {
        const auto centre = formats::read_u16_le(index, static_cast<std::size_t>(4 + 2 * m));
        if (!centre || *centre >= g) return false;
        for (std::uint64_t j = 0; j < d; ++j, ++next_code) {
            const auto word = formats::read_u16_le(codes, static_cast<std::size_t>(4 + 2 * (next_code / per_word)));
            if (!word) return false;
            const std::uint64_t code = (*word >> (bits * (next_code % per_word))) & ((1u << bits) - 1);
            if (code >= k) return false;
            const auto c = formats::read_u16_le(centres, static_cast<std::size_t>(4 + 2 * (*centre * d + j)));
            const auto r = formats::read_u16_le(codebook, static_cast<std::size_t>(2 + 2 * (code + k * j)));
            if (!c || !r) return false;
            means[static_cast<std::size_t>(m * d + j)] =
                static_cast<std::int16_t>(static_cast<std::int16_t>(*c) + static_cast<std::int16_t>(*r));
        }
    }
    model.means16 = std::move(means);
    model.means8 = {};
    model.mean_count = static_cast<std::uint32_t>(n);
    model.header[mf::means_8bit] = 0;
    return true;
}

bool read_gconsts(model_data& model, const std::string& path) { return counted_later(path, model.gconsts); }

bool bring_in_tables(model_data& model) {
    if (!model.states.bring_in() || !model.means16.bring_in() || !model.means8.bring_in() ||
        !model.variances16.bring_in() || !model.variances8.bring_in() || !model.gconsts.bring_in())
        return false;
    if (model.state_offsets.empty()) find_state_offsets(model);
    return true;
}

bool read_silence_model(model_data& model, const std::string& path) {
    input_file f;
    std::uint64_t n;
    return f.open(path) && f.u16(n) && f.table(model.silence, n);
}

bool read_scale(model_data& model, const std::string& path) {
    std::int32_t d = model.header[mf::feature_dimension];
    if (d < 0) return false;
    input_file f;
    return f.open(path) && f.table(model.scale, 2 * std::uint64_t(d));
}

void release_model_data(model_data& model) {
    auto header = model.header;
    model = model_data{};
    model.header = header;
}

int matrix_size(const model_data& model, std::uint32_t matrix) {
    if (matrix >= model.matrix_offsets.size()) return 0;
    std::uint64_t offset = model.matrix_offsets[matrix];
    if (offset >= model.matrices.size()) return 0;
    int n = model.matrices[static_cast<std::size_t>(offset)];
    if (n < 1 || offset + std::uint64_t(n) * std::uint64_t(n) > model.matrices.size()) return 0;
    return n;
}

bool get_state(const model_data& model, std::uint32_t state, state_record& out) {
    if (state >= model.state_count || state + 1 >= model.state_offsets.size()) return false;
    std::size_t pos = model.state_offsets[state];
    record_layout l;
    if (!layout_at(model, pos, l)) return false;
    if (pos + l.head + l.stride * std::size_t(l.mixtures) > model.states.size()) return false;
    out.mixtures = l.mixtures;
    out.parts.clear();
    for (int j = 0; j < l.mixtures; ++j) {
        std::size_t p = pos + l.head + l.stride * std::size_t(j);
        state_record::mixture mix;
        if (l.weight_set < 0 && l.stride == 3) {
            mix.weight = static_cast<std::int16_t>(model.states[p]);
            mix.mean = model.states[p + 1];
            mix.variance = model.states[p + 2];
        } else {
            std::int64_t w = l.weight_set * std::int64_t(model.weight_set_size) + j;
            if (w < 0 || static_cast<std::uint64_t>(w) >= model.weights.size()) return false;
            mix.weight = model.weights[static_cast<std::size_t>(w)];
            mix.mean = model.states[p];
            mix.variance = model.states[p + 1];
        }
        out.parts.push_back(mix);
    }
    return true;
}

}  // namespace netcomp
