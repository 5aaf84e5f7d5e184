// Readers of the acoustic model data. All model files are little-endian raw
// bytes; each file is read whole and decoded from memory.
#include "netcomp/model_data.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

namespace mf = model_format;

std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t pos) {
    return static_cast<std::uint16_t>(b[pos] | b[pos + 1] << 8);
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t pos) {
    return std::uint32_t(b[pos]) | std::uint32_t(b[pos + 1]) << 8 | std::uint32_t(b[pos + 2]) << 16 |
           std::uint32_t(b[pos + 3]) << 24;
}

// Elements of `width` bytes available after `start`.
std::uint64_t available(const std::vector<std::uint8_t>& b, std::size_t start, std::size_t width) {
    return b.size() <= start ? 0 : (b.size() - start) / width;
}

template <typename T>
void decode_u16(const std::vector<std::uint8_t>& b, std::size_t start, std::uint64_t count, std::vector<T>& out) {
    out.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<T>(u16_at(b, start + 2 * i));
}

void decode_u32(const std::vector<std::uint8_t>& b, std::size_t start, std::uint64_t count,
                std::vector<std::uint32_t>& out) {
    out.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = u32_at(b, start + 4 * i);
}

// Reads a table of a leading 32-bit count followed by 16-bit words; these
// tables are taken as far as the file holds them.
template <typename T>
bool read_counted_words(const std::string& path, std::vector<T>& out) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 4) return false;
    std::uint64_t count = std::min<std::uint64_t>(u32_at(b, 0), available(b, 4, 2));
    decode_u16(b, 4, count, out);
    return true;
}

bool read_counted_u32(const std::string& path, std::vector<std::uint32_t>& out) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 4) return false;
    std::uint64_t count = std::min<std::uint64_t>(u32_at(b, 0), available(b, 4, 4));
    decode_u32(b, 4, count, out);
    return true;
}

// Means or variances: 32-bit count N, then N vectors of D components, bytes
// or 16-bit words; a short file is an error.
bool read_vectors(const model_data& model, const std::string& path, bool bytes, std::uint32_t& count,
                  std::vector<std::int16_t>& out16, std::vector<std::uint8_t>& out8) {
    std::int32_t d = model.header[mf::feature_dimension];
    if (d < 0) return false;
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 4) return false;
    std::uint64_t n = u32_at(b, 0);
    std::uint64_t components = n * std::uint64_t(d);
    out16.clear();
    out8.clear();
    if (bytes) {
        if (available(b, 4, 1) < components) return false;
        out8.assign(b.begin() + 4, b.begin() + 4 + static_cast<std::ptrdiff_t>(components));
    } else {
        if (available(b, 4, 2) < components) return false;
        decode_u16(b, 4, components, out16);
    }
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

bool read_binary_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
            try {
                bytes.resize(static_cast<std::size_t>(size));
                ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
    }
    std::fclose(f);
    if (!ok) bytes.clear();
    return ok;
}

bool read_model_header(model_data& model, const std::string& path) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b)) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f) {   // there but unreadable
            std::fclose(f);
            return false;
        }
        model.header = mf::default_header;
        return true;
    }
    if (b.size() < 4 * std::size_t(mf::required_header_words)) return false;
    for (int w = 0; w < mf::header_words; ++w)
        model.header[w] = 4 * std::size_t(w) + 4 <= b.size() ? static_cast<std::int32_t>(u32_at(b, 4 * w)) : 0;
    return true;
}

bool read_questions(model_data& model, const std::string& path) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 4) return false;
    std::uint64_t count = std::min<std::uint64_t>(u32_at(b, 0), available(b, 4, 1));
    model.questions.assign(b.begin() + 4, b.begin() + 4 + static_cast<std::ptrdiff_t>(count));
    return true;
}

bool read_question_offsets(model_data& model, const std::string& path) {
    return read_counted_u32(path, model.question_offsets);
}

bool read_trees(model_data& model, const std::string& path) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 4) return false;
    std::uint64_t count = std::min<std::uint64_t>(u32_at(b, 0) / 2, available(b, 4, 2));
    decode_u16(b, 4, count, model.trees);
    return true;
}

bool read_tree_roots(model_data& model, const std::string& path) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 4) return false;
    std::uint64_t count = std::min<std::uint64_t>(u32_at(b, 0) / 4, available(b, 4, 4));
    decode_u32(b, 4, count, model.tree_roots);
    return true;
}

bool read_matrices(model_data& model, const std::string& path) { return read_counted_words(path, model.matrices); }

bool read_matrix_offsets(model_data& model, const std::string& path) {
    if (!read_counted_u32(path, model.matrix_offsets)) return false;
    model.max_state_count = 0;
    for (std::uint32_t offset : model.matrix_offsets) {
        if (offset >= model.matrices.size()) return false;
        model.max_state_count = std::max(model.max_state_count, model.matrices[offset] - 1);
    }
    return true;
}

bool read_state_data(model_data& model, const std::string& path) { return read_counted_words(path, model.states); }

bool read_weights(model_data& model, const std::string& path) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 6) return false;
    std::uint64_t n = u32_at(b, 0);
    if (available(b, 6, 2) < n) return false;
    model.weight_set_size = u16_at(b, 4);
    decode_u16(b, 6, n, model.weights);
    return true;
}

bool read_state_offsets(model_data& model, const std::string& path) {
    // Weight modes other than these leave the weight set of a state undefined.
    int mode = model.header[mf::weight_mode];
    if (mode < 0 || mode > 2) return false;
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 4) return false;
    std::uint64_t count = u32_at(b, 0);
    // Every record is at least one word long.
    if (count > model.states.size()) return false;
    model.state_count = static_cast<std::uint32_t>(count);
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
    return true;
}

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
    std::uint64_t g = u16_at(centres, 0);
    if (available(centres, 4, 2) < g * d) return false;

    if (!read_binary_file(base + mf::cluster_index_file, index) || index.size() < 4) return false;
    std::uint64_t n = u16_at(index, 0);
    if (available(index, 4, 2) < n) return false;

    if (!read_binary_file(base + mf::residual_codebook_file, codebook) || codebook.size() < 2) return false;
    std::uint64_t k = u16_at(codebook, 0);
    if (available(codebook, 2, 2) < k * d) return false;

    if (!read_binary_file(base + mf::residual_codes_file, codes) || codes.size() < 4) return false;
    std::uint64_t words = u32_at(codes, 0);
    if (available(codes, 4, 2) < words) return false;
    const unsigned bits = k == 256 ? 8 : 4;
    const unsigned per_word = 16 / bits;
    if (words * per_word < n * d) return false;

    model.means16.assign(static_cast<std::size_t>(n * d), 0);
    std::uint64_t next_code = 0;
    for (std::uint64_t m = 0; m < n; ++m) {
        std::uint64_t centre = u16_at(index, static_cast<std::size_t>(4 + 2 * m));
        if (centre >= g) return false;
        for (std::uint64_t j = 0; j < d; ++j, ++next_code) {
            std::uint16_t word = u16_at(codes, static_cast<std::size_t>(4 + 2 * (next_code / per_word)));
            std::uint64_t code = (word >> (bits * (next_code % per_word))) & ((1u << bits) - 1);
            if (code >= k) return false;
            std::int16_t c = static_cast<std::int16_t>(u16_at(centres, static_cast<std::size_t>(4 + 2 * (centre * d + j))));
            std::int16_t r = static_cast<std::int16_t>(u16_at(codebook, static_cast<std::size_t>(2 + 2 * (code + k * j))));
            model.means16[static_cast<std::size_t>(m * d + j)] = static_cast<std::int16_t>(c + r);
        }
    }
    model.means8.clear();
    model.mean_count = static_cast<std::uint32_t>(n);
    model.header[mf::means_8bit] = 0;
    return true;
}

bool read_gconsts(model_data& model, const std::string& path) { return read_counted_words(path, model.gconsts); }

bool read_silence_model(model_data& model, const std::string& path) {
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b) || b.size() < 2) return false;
    std::uint64_t n = u16_at(b, 0);
    if (available(b, 2, 2) < n) return false;
    decode_u16(b, 2, n, model.silence);
    return true;
}

bool read_scale(model_data& model, const std::string& path) {
    std::int32_t d = model.header[mf::feature_dimension];
    if (d < 0) return false;
    std::vector<std::uint8_t> b;
    if (!read_binary_file(path, b)) return false;
    std::uint64_t n = 2 * std::uint64_t(d);
    if (available(b, 0, 2) < n) return false;
    decode_u16(b, 0, n, model.scale);
    return true;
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
