// Write step: the device network and model files.
#include "netcomp/device_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/byte_order.h"
#include "formats/card_files.h"
#include "netcomp/context.h"
#include "platform/platform.h"

namespace netcomp {

namespace {

namespace mf = formats::acoustic_model;

// Output path of a card file in the output directory.
std::string card_path(const std::string& output_dir, const char* name) { return output_dir + "/" + name; }

constexpr long long max_count = 0x7FFF;   // bit 15 of a block's count marks a word end

// Writes a finished device file; the first file the system refuses is kept
// in the context with the reason, for the caller's report.
bool finished(word_file& f, compiler_context& context) {
    if (f.finish()) return true;
    if (context.unwritten_path.empty()) {
        context.unwritten_path = f.path();
        context.unwritten_reason = f.error();
    }
    return false;
}

// ---------------------------------------------------------------------------
// Network and word list

int write_word_list(compiler_context& context, const std::string& output_dir) {
    const std::string text = word_list_text(context.grammar.words);
    const std::string path = card_path(output_dir, formats::word_list_card_file);
    std::error_code reason;
    // Text mode: the device reads the word list with the platform's line ends.
    if (write_whole_file(path, "w", text.data(), text.size(), reason)) return 0;
    if (context.unwritten_path.empty()) {
        context.unwritten_path = path;
        context.unwritten_reason = reason;
    }
    return 1;
}

bool put_block(word_file& f, long long triphone, const std::int32_t* successors, std::size_t successor_count,
               bool word_end, long long word) {
    const long long count = static_cast<long long>(successor_count);
    if (count > max_count || !word_file::fits(triphone) || (word_end && !word_file::fits(word))) return false;
    for (std::size_t i = 0; i < successor_count; ++i)
        if (!word_file::fits(successors[i])) return false;
    // The whole block in one step: triphone, count, successors, word.
    std::uint8_t* out = f.extend(2 + successor_count + (word_end ? 1 : 0));
    f.store(out, triphone);
    f.store(out + 2, word_end ? count + 0x8000 : count);
    out += 4;
    f.store_all(out, successors, successor_count);
    if (word_end) f.store(out + 2 * successor_count, word);
    return true;
}

// ---------------------------------------------------------------------------
// Models

// What a model's state or matrix is in the written files, for the few
// hundred a run takes of the model's thousands: one array with open
// addressing, no allocation per entry. Written numbers are 16-bit (they are
// model file words), so a value fits 32 bits with room for "none".
class written_numbers {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    // The number of `key`; a new key gets `next` (added tells which).
    std::uint32_t find_or_add(std::uint32_t key, std::uint32_t next, bool& added) {
        // At most half full: probes stay short.
        if (2 * (used_ + 1) > slots_.size()) grow();
        slot& s = slots_[slot_of(key)];
        added = s.value == none;
        if (added) {
            s = {key, next};
            ++used_;
        }
        return s.value;
    }

private:
    struct slot {
        std::uint32_t key = 0;
        std::uint32_t value = none;
    };

    std::size_t slot_of(std::uint32_t key) const {
        // Fibonacci hashing; the size is a power of two.
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = (std::uint64_t{key} * 0x9E3779B97F4A7C15ull >> 40) & mask;
        while (slots_[at].value != none && slots_[at].key != key) at = (at + 1) & mask;
        return at;
    }

    void grow() {
        std::vector<slot> old(std::max<std::size_t>(256, 2 * slots_.size()));
        old.swap(slots_);
        for (const slot& s : old)
            if (s.value != none) slots_[slot_of(s.key)] = s;
    }

    std::vector<slot> slots_;
    std::size_t used_ = 0;
};

struct model_writer {
    compiler_context& context;
    const model_data& model;
    std::string output_dir;
    word_file models, means, variances, matrices, state_offsets, states, gconsts;
    // Old index -> written index + 1 (0: not written yet) of the means and
    // variances taken so far; their indices are 16-bit in the model's states,
    // so a table as long as the model's list stays small.
    std::vector<std::uint16_t> written_means, written_variances;
    written_numbers state_map, matrix_map;
    state_record record;   // the state being written, its room reused
    std::vector<std::int16_t> components;   // the mean or variance being written, likewise
#if defined(__SSE2__)
    std::array<std::int16_t, 16> offset_lanes{};   // the fixed mean offset, then zeros
    std::size_t offset_lanes_for = 0;              // the h they were made for
#endif
    std::vector<long long> written_state_offsets;
    long long means_written = 0, variances_written = 0;
    long long next_state_offset = 0, next_matrix_offset = 0;
    long long model_offset = 0;

    model_writer(compiler_context& c, const std::string& dir)
        : context(c),
          model(c.model),
          output_dir(dir),
          written_means(std::min<std::size_t>(model.mean_count, 0x10000), 0),
          written_variances(std::min<std::size_t>(model.variance_count, 0x10000), 0) {}

    // The written index of entry `index` of the model's means or variances
    // (`written` counts those written so far); `added` tells whether it is
    // new and must be written now. False when more than a 16-bit file's
    // count would be written: the count word could not say so, and the run
    // fails there instead of at the count.
    static bool written_index(std::vector<std::uint16_t>& table, std::uint16_t index, long long& written,
                              long long& number, bool& added) {
        std::uint16_t& entry = table[index];
        added = entry == 0;
        if (added) {
            if (written >= 0xFFFF) return false;
            entry = static_cast<std::uint16_t>(++written);
        }
        number = entry - 1;
        return true;
    }

    bool put_vector(word_file& f, const model_table<std::int16_t>& v16, const model_table<std::uint8_t>& v8,
                    bool eight_bit, std::uint64_t index, bool add_offset) {
        const std::int64_t d = model.header[mf::feature_dimension];
        const std::int64_t h = model.header[mf::half_dimension];
        if (d < 0) return false;
        if (eight_bit) {
            // Two components per word: j in the high byte, j + H in the low one.
            if (d != 2 * h) return false;
            const std::size_t base = static_cast<std::size_t>(index * d);
            if (base + d > v8.size()) return false;
            std::uint8_t* out = f.extend(static_cast<std::size_t>(h));
            for (std::int64_t j = 0; j < h; ++j, out += 2) f.store(out, v8[base + j] << 8 | v8[base + j + h]);
            return true;
        }
        const std::size_t base = static_cast<std::size_t>(index * d);
        if (base + d > v16.size()) return false;
        // The fixed mean offset has eleven values.
        if (add_offset && (h < 0 || h > static_cast<std::int64_t>(mf::fixed_mean_offset.size()) || h > d))
            return false;
        // The vector taken in one piece (a feature vector is some dozen
        // components); components are 16-bit and the offset sums clamped,
        // so every value fits its word.
        const auto n = static_cast<std::size_t>(d);
        // Room for a whole group of 16 for the offset's sums.
        if (components.size() < std::max<std::size_t>(n, 16)) components.resize(std::max<std::size_t>(n, 16));
        v16.copy(base, n, components.data());
        if (add_offset) add_mean_offset(static_cast<std::size_t>(h));
        f.store_all(f.extend(n), components.data(), n);
        return true;
    }

    // The fixed mean offset added to the first h components (h at most 11),
    // the sums clamped to 16 bits: a saturating add, 16 lanes at once where
    // the processor has SSE2, the lanes from h on adding 0.
    void add_mean_offset(std::size_t h) {
#if defined(__SSE2__)
        if (offset_lanes_for != h) {
            offset_lanes.fill(0);
            std::copy_n(mf::fixed_mean_offset.begin(), h, offset_lanes.begin());
            offset_lanes_for = h;
        }
        auto* const c = reinterpret_cast<__m128i*>(components.data());
        const auto* const o = reinterpret_cast<const __m128i*>(offset_lanes.data());
        _mm_storeu_si128(c, _mm_adds_epi16(_mm_loadu_si128(c), _mm_loadu_si128(o)));
        _mm_storeu_si128(c + 1, _mm_adds_epi16(_mm_loadu_si128(c + 1), _mm_loadu_si128(o + 1)));
#else
        for (std::size_t j = 0; j < h; ++j)
            components[j] =
                static_cast<std::int16_t>(std::clamp<int>(components[j] + mf::fixed_mean_offset[j], -32768, 32767));
#endif
    }

    bool write_state(std::uint32_t old_state) {
        if (!get_state(model, old_state, record)) return false;
        if (!states.put(record.mixtures)) return false;
        const bool means_8bit = model.header[mf::means_8bit] != 0;
        const bool variances_8bit = model.header[mf::variances_8bit] != 0;
        const bool offset = !means_8bit && model.header[mf::mean_offset] != 0;
        for (const auto& mix : record.parts) {
            if (mix.mean >= model.mean_count || mix.variance >= model.variance_count ||
                mix.variance >= model.gconsts.size())
                return false;
            long long mean, variance;
            bool new_mean, new_variance;
            if (!written_index(written_means, mix.mean, means_written, mean, new_mean)) return false;
            if (new_mean && !put_vector(means, model.means16, model.means8, means_8bit, mix.mean, offset))
                return false;
            if (!written_index(written_variances, mix.variance, variances_written, variance, new_variance))
                return false;
            if (new_variance) {
                if (!put_vector(variances, model.variances16, model.variances8, variances_8bit, mix.variance,
                                false))
                    return false;
                if (!gconsts.put(model.gconsts[mix.variance])) return false;
            }
            if (!states.put(mix.weight) || !states.put(mean) || !states.put(variance)) return false;
        }
        return true;
    }

    bool write_model(int n, std::uint32_t matrix, const std::vector<long long>& state_list) {
        if (n < 1 || matrix_size(model, matrix) != n) return false;
        // Past 16 bits the matrices' count word cannot be written: the run
        // fails there, so it ends here.
        if (next_matrix_offset > 0xFFFF) return false;
        bool new_matrix;
        const std::uint32_t matrix_offset =
            matrix_map.find_or_add(matrix, static_cast<std::uint32_t>(next_matrix_offset), new_matrix);
        if (new_matrix) {
            const std::size_t offset = model.matrix_offsets[matrix];
            if (!matrices.put(n)) return false;
            for (long long i = 1; i < static_cast<long long>(n) * n; ++i)
                if (!matrices.put(model.matrices[offset + static_cast<std::size_t>(i)])) return false;
            next_matrix_offset += static_cast<long long>(n) * n;
        }
        if (!models.put(matrix_offset)) return false;
        for (long long state : state_list) {
            if (state < 0 || state >= static_cast<long long>(model.state_count)) return false;
            // Likewise the count word of the state offsets.
            const auto next = static_cast<long long>(written_state_offsets.size());
            if (next > 0xFFFF) return false;
            bool new_state;
            const std::uint32_t written = state_map.find_or_add(static_cast<std::uint32_t>(state),
                                                                static_cast<std::uint32_t>(next), new_state);
            if (new_state) {
                written_state_offsets.push_back(next_state_offset);
                const std::size_t before = states.words();
                if (!write_state(static_cast<std::uint32_t>(state))) return false;
                next_state_offset += static_cast<long long>(states.words() - before);
            }
            if (!models.put(written)) return false;
        }
        model_offset += n;
        return true;
    }

    int run() {
        const std::int64_t sets = model.header[mf::model_sets];
        const std::int64_t t_count = static_cast<std::int64_t>(context.phones.triphones.size());
        if (sets < 0) return 1;
        const std::int64_t m_count = sets * t_count;
        // Model offsets are 16-bit; more models than that cannot be indexed.
        if (m_count > 0xFFFF) return 1;

        const int order = context.byte_order;
        if (!models.create(card_path(output_dir, formats::models_file), order)) return 1;
        for (std::int64_t i = 0; i <= m_count; ++i)
            if (!models.put(0)) return 1;
        // Pages of the room set aside that a run does not fill are never touched.
        if (!means.create(card_path(output_dir, formats::means_card_file), order, max_file_words) || !means.put(0))
            return 1;
        if (!variances.create(card_path(output_dir, formats::variances_card_file), order, max_file_words) ||
            !variances.put(0))
            return 1;
        if (!matrices.create(card_path(output_dir, formats::matrices_card_file), order) || !matrices.put(0)) return 1;
        if (!states.create(card_path(output_dir, formats::states_card_file), order, max_file_words) || !states.put(0))
            return 1;
        if (!gconsts.create(card_path(output_dir, formats::gconsts_card_file), order) || !gconsts.put(0)) return 1;
        if (!state_offsets.create(card_path(output_dir, formats::state_offsets_card_file), order)) return 1;

        if (model.header[mf::means_8bit] != 0 || model.header[mf::variances_8bit] != 0) {
            word_file scale;
            if (!scale.create(card_path(output_dir, mf::scale_file), order)) return 1;
            const std::int64_t d = model.header[mf::feature_dimension];
            if (d < 0 || static_cast<std::uint64_t>(2 * d) > model.scale.size()) return 1;
            for (std::int64_t i = 0; i < 2 * d; ++i)
                if (!scale.put(model.scale[static_cast<std::size_t>(i)])) return 1;
            if (!finished(scale, context)) return 1;
        }

        model_offset = m_count;
        std::vector<long long> state_list;
        long long record = 0;
        for (std::int64_t s = 0; s < sets; ++s) {
            // Silence model: n - 1 state indices, then the matrix index.
            const auto& silence = model.silence;
            if (silence.empty()) return 1;
            const int n = static_cast<int>(silence.size());
            state_list.assign(silence.begin(), silence.end() - 1);
            if (!models.set(static_cast<std::size_t>(1 + record++), model_offset)) return 1;
            if (!write_model(n, silence.back(), state_list)) return 1;

            for (std::int64_t t = 1; t < t_count; ++t) {
                const triphone& tri = context.phones.triphones[static_cast<std::size_t>(t)];
                const std::int64_t matrix = model.header[mf::per_set_matrix] ? tri.centre * sets + s : tri.centre;
                if (matrix < 0 || matrix > 0xFFFFFFFFll) return 1;
                const int size = matrix_size(model, static_cast<std::uint32_t>(matrix));
                if (size < 1) return 1;
                state_list.clear();
                for (int k = 0; k < size - 1; ++k) {
                    int state = select_state(context, static_cast<int>(t), static_cast<int>(s), k);
                    if (state < 0) return 1;
                    state_list.push_back(state);
                }
                if (!models.set(static_cast<std::size_t>(1 + record++), model_offset)) return 1;
                if (!write_model(size, static_cast<std::uint32_t>(matrix), state_list)) return 1;
            }
        }

        if (!state_offsets.put(static_cast<long long>(written_state_offsets.size()))) return 1;
        for (long long offset : written_state_offsets)
            if (!state_offsets.put(offset)) return 1;

        if (!means.set(0, means_written) || !variances.set(0, variances_written) ||
            !gconsts.set(0, variances_written) || !states.set(0, next_state_offset) ||
            !matrices.set(0, next_matrix_offset) || !models.set(0, model_offset))
            return 1;

        word_file half;
        if (!half.create(card_path(output_dir, formats::half_dimension_file), order) || !half.put(model.header[mf::half_dimension]) ||
            !finished(half, context))
            return 1;

        for (word_file* file : {&models, &means, &variances, &matrices, &state_offsets, &states, &gconsts})
            if (!finished(*file, context)) return 1;
        return 0;
    }
};

// ---------------------------------------------------------------------------
// Quantisation of the side models

// Quantises "mu.bin" / "var.bin" (16-bit count N, N vectors of K components)
// into 8-bit pairs and returns the per-component shifts.
bool quantise_file(compiler_context& context, const std::string& source, const std::string& dest, int d,
                   std::vector<long long>& shifts) {
    const int byte_order = context.byte_order;
    const std::size_t k = 2 * static_cast<std::size_t>(d);
    std::vector<std::uint8_t> b;
    if (!read_binary_file(source, b)) return false;
    const auto count = formats::read_u16_le(b, 0);
    if (!count) return false;
    const std::size_t n = *count;
    if ((b.size() - 2) / 2 < n * k) return false;
    std::vector<int> values(n * k);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int16_t>(*formats::read_u16_le(b, 2 + 2 * i));   // inside: checked above
    auto value = [&](std::size_t v, std::size_t c) { return values[v * k + c]; };
    shifts.assign(k, 0);
    for (std::size_t c = 0; c < k; ++c) {
        int largest = 0;
        for (std::size_t v = 0; v < n; ++v) largest = std::max(largest, std::abs(value(v, c)));
        shifts[c] = quantise_shift(largest);
    }
    word_file out;
    if (!out.create(dest, byte_order) || !out.put(static_cast<long long>(n))) return false;
    for (std::size_t v = 0; v < n; ++v)
        for (std::size_t i = 0; i < static_cast<std::size_t>(d); ++i) {
            std::uint8_t high = quantise_component(value(v, i), static_cast<int>(shifts[i]));
            std::uint8_t low = quantise_component(value(v, d + i), static_cast<int>(shifts[d + i]));
            if (!out.put(high << 8 | low)) return false;
        }
    return finished(out, context);
}

}  // namespace

// ---------------------------------------------------------------------------

bool put_word(std::vector<std::uint8_t>& out, long long value, int byte_order) {
    if (value < -32768 || value > 65535) return false;
    const unsigned word = static_cast<unsigned>(value) & 0xFFFF;
    if (byte_order == 0) {
        formats::put_u16_be(out, word);
    } else {
        formats::put_u16_le(out, word);
    }
    return true;
}

std::string word_list_text(const std::vector<std::string>& words) {
    // Room for every word and its line feed, set aside once.
    std::size_t size = 0;
    for (const std::string& word : words) size += word.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& word : words) {
        // A word is written as a C text: up to its first NUL.
        text.append(word.c_str(), std::strlen(word.c_str()));
        text.push_back('\n');
    }
    return text;
}

std::vector<std::string> word_list_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        line.resize(std::min(line.size(), line.find('\0')));
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool write_whole_file(const std::string& path, const char* mode, const void* data, std::size_t size,
                      std::error_code& reason) {
    const bool text = std::string_view(mode).find('b') == std::string_view::npos;
    reason = platform::write_file_in_place(path, data, size, text);
    if (!reason) return true;
    // Half a file is worse than none: the device would read it as whole.
    std::remove(path.c_str());
    return false;
}

bool word_file::create(const std::string& path, int byte_order, std::size_t expected_words) {
    path_ = path;
    byte_order_ = byte_order;
    size_ = 0;
    reserve(expected_words);
    error_.clear();
    return true;
}

void word_file::make_room(std::size_t more) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + more);
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}


bool word_file::set(std::size_t index, long long value) {
    if (index >= words() || !fits(value)) return false;
    store(bytes_.get() + 2 * index, value);
    return true;
}

bool word_file::finish() {
    const bool ok = write_whole_file(path_, "wb", bytes_.get(), size_, error_);
    size_ = 0;
    return ok;
}

int write_network(compiler_context& context, const std::string& output_dir) {
    if (write_word_list(context, output_dir) != 0) return 1;

    const word_network& g = context.grammar;
    const phone_network& net = context.phones;
    const long long entries = static_cast<long long>(net.entry_count);
    const long long sets = context.model.header[mf::model_sets];
    const long long triphones = static_cast<long long>(net.triphones.size());
    const std::int32_t* start = nullptr;
    std::size_t start_count = 0;
    if (!g.sentence_nodes.empty() && g.sentence_nodes[0].entry_list >= 0)
        start = net.items(g.sentence_nodes[0].entry_list, start_count);

    const long long start_offset = entries + 7;
    const long long final_offset = start_offset + static_cast<long long>(start_count) + 2;
    const long long first_block = final_offset + static_cast<long long>(net.final_list.size()) + 2;
    // Each occurrence's entries: the first ends the word (a pause writes
    // word 0) and lists the entries of the node it leads to; each other one
    // leads to the entry before it. Their offsets add up once per occurrence:
    // a network past the 16-bit offsets is refused here, before any of the
    // file is made (a grammar past the device's limits costs no more than
    // this sum).
    long long offset = first_block;
    std::size_t count;
    std::size_t offset_words = 0;   // one per entry
    for (const word_occurrence& o : net.occurrences) {
        net.items(o.successors, count);
        const long long word = o.position == pause_occurrence ? 0 : o.position;
        const int n = net.phones_of(o);
        const long long after =
            offset + static_cast<long long>(count) + (word == inside_word ? 2 : 3) + 3 * static_cast<long long>(n - 1);
        // The offsets only grow: the last one of the occurrence is the largest.
        if (offset > 0xFFFF || (n > 1 && after - 3 > 0xFFFF)) return 1;
        offset = after;
        offset_words += static_cast<std::size_t>(n);
    }
    // The whole file's room at once, header, offsets and blocks (a large
    // file grown step by step would be copied at every step); no more than
    // 16-bit offsets reach is ever asked for.
    constexpr long long most_words = 0x10000 + 8;
    word_file f;
    if (!f.create(card_path(output_dir, formats::network_file), context.byte_order,
                  static_cast<std::size_t>(std::min(offset + 1, most_words))))
        return 1;
    // A triphone count past 16 bits fails here, before any triphone number
    // (kept in 16 bits, phone_network.h) is written.
    if (!f.put(0) || !f.put(sets * triphones) || !f.put(entries) || !f.put(static_cast<long long>(g.words.size())) ||
        !f.put(sets) || !f.put(triphones) || !f.put(start_offset) || !f.put(final_offset))
        return 1;
    // The offsets, each of them within 16 bits (added up above).
    offset = first_block;
    std::uint8_t* out = f.extend(offset_words);
    for (const word_occurrence& o : net.occurrences) {
        net.items(o.successors, count);
        const long long word = o.position == pause_occurrence ? 0 : o.position;
        const int n = net.phones_of(o);
        f.store(out, offset);
        offset += static_cast<long long>(count) + (word == inside_word ? 2 : 3);
        for (int k = 1; k < n; ++k) {
            f.store(out + 2 * k, offset);
            offset += 3;
        }
        out += 2 * n;
    }
    if (!put_block(f, 0, start, start_count, false, 0) ||
        !put_block(f, 0, net.final_list.data(), net.final_list.size(), false, 0))
        return 1;
    std::int32_t entry = 0;
    for (const word_occurrence& o : net.occurrences) {
        const int n = net.phones_of(o);
        const std::uint16_t* triphones = net.triphones_of(o);
        const std::int32_t* successors = net.items(o.successors, count);
        const long long word = o.position == pause_occurrence ? 0 : o.position;
        if (!put_block(f, triphones[n - 1], successors, count, word != inside_word, word)) return 1;
        for (int k = 1; k < n; ++k) {
            const std::int32_t previous = entry + k - 1;
            if (!put_block(f, triphones[n - 1 - k], &previous, 1, false, 0)) return 1;
        }
        entry += n;
    }
    if (!f.set(0, static_cast<long long>(f.words()) - 1)) return 1;
    return finished(f, context) ? 0 : 1;
}

int write_triphones(compiler_context& context, const std::string& output_dir) {
    word_file f;
    if (!f.create(card_path(output_dir, formats::triphones_file), context.byte_order)) return 1;
    for (const triphone& t : context.phones.triphones)
        if (!f.put(t.centre)) return 1;
    return finished(f, context) ? 0 : 1;
}

int write_models(compiler_context& context, const std::string& output_dir) {
    try {
        // The load opened the state records, means, variances and Gaussian
        // constants; their bytes come in only now, when the network has been
        // written (a grammar past the device's limits never reads them).
        if (!bring_in_tables(context.model)) return 1;
        model_writer writer(context, output_dir);
        return writer.run();
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int quantise_shift(int largest_magnitude) {
    if (largest_magnitude <= 0 || largest_magnitude >= 0x4000) return 0;
    int shift = 0;
    while (!(largest_magnitude & 0x4000)) {
        largest_magnitude <<= 1;
        ++shift;
    }
    return shift;
}

std::uint8_t quantise_component(int value, int shift) {
    long magnitude = std::labs(static_cast<long>(value)) << shift;
    long q;
    if (magnitude > 0x7FFF) q = 0x7F;
    else if (magnitude > 0x7EFF) q = magnitude >> 8;
    else q = (magnitude + 0x80) >> 8;
    if (value < 0) q = -q;
    return static_cast<std::uint8_t>(q & 0xFF);
}

int quantise_side_models(compiler_context& context, const std::string& source_dir, const std::string& dest_dir,
                         int means_switch, int variances_switch) {
    try {
        std::vector<std::uint8_t> b;
        if (!read_binary_file(source_dir + "/" + mf::dimension_file, b)) return 1;
        const int d = formats::read_u16_le(b, 0).value_or(0);
        if (d == 0) return 1;
        const std::size_t k = 2 * static_cast<std::size_t>(d);

        std::vector<long long> scale(2 * k, 0);
        const std::string scale_path = source_dir + "/" + mf::scale_file;
        if (read_binary_file(scale_path, b)) {
            for (std::size_t i = 0; i < 2 * k; ++i) {
                const auto word = formats::read_u16_le(b, 2 * i);
                if (!word) return 1;
                scale[i] = static_cast<std::int16_t>(*word);
            }
        } else {
            // There but unreadable or not a regular file.
            if (platform::opens_for_reading(scale_path)) return 1;
        }

        const model_data& model = context.model;
        std::vector<long long> shifts;
        struct side {
            int on;
            bool model_16bit;
            const char* file;
            std::size_t first;
        };
        const side sides[] = {
            {means_switch, model.header[mf::means_8bit] == 0, mf::side_means_file, 0},
            {variances_switch, model.header[mf::variances_8bit] == 0, mf::side_variances_file, k},
        };
        for (const side& s : sides) {
            if (!s.model_16bit) continue;
            if (s.on) {
                if (!quantise_file(context, source_dir + "/" + s.file, dest_dir + "/" + s.file, d, shifts))
                    return 1;
                std::copy(shifts.begin(), shifts.end(), scale.begin() + static_cast<std::ptrdiff_t>(s.first));
            } else {
                std::fill_n(scale.begin() + static_cast<std::ptrdiff_t>(s.first), k, 0);
            }
        }

        word_file out;
        if (!out.create(dest_dir + "/" + mf::scale_file, context.byte_order)) return 1;
        for (long long v : scale)
            if (!out.put(v)) return 1;
        return finished(out, context) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int write_switches(compiler_context& context, const std::string& output_dir, int means_switch,
                   int variances_switch) {
    word_file f;
    if (!f.create(card_path(output_dir, formats::switches_file), context.byte_order)) return 1;
    if (!f.put(means_switch) || !f.put(variances_switch) || !f.put(context.byte_order)) return 1;
    return finished(f, context) ? 0 : 1;
}

int write_device_files(compiler_context& context, const std::string& output_dir, int means_8bit_switch,
                       int variances_8bit_switch) {
    const auto& header = context.model.header;
    if ((header[mf::means_8bit] != 0 && means_8bit_switch == 0) ||
        (header[mf::variances_8bit] != 0 && variances_8bit_switch == 0))
        return 5;
    try {
        if (write_network(context, output_dir) != 0) return 1;
        if (write_triphones(context, output_dir) != 0) return 1;
        if (write_models(context, output_dir) != 0) return 1;
        if ((header[mf::means_8bit] == 0 && means_8bit_switch != 0) ||
            (header[mf::variances_8bit] == 0 && variances_8bit_switch != 0)) {
            if (quantise_side_models(context, output_dir, output_dir, means_8bit_switch, variances_8bit_switch) != 0)
                return 1;
        }
        if (write_switches(context, output_dir, means_8bit_switch, variances_8bit_switch) != 0) return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

}  // namespace netcomp
