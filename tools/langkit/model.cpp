// Synthetic acoustic model for a language kit, generated from model.cfg.
//
// The model is random but consistent: every state index of a tree leaf, of
// the silence model and of the context-independent numbering exists; every
// mixture names an existing mean and variance; every transition matrix of a
// phone model has the size its trees expect. The generator is seeded, so the
// same sources give the same bytes on every machine (no standard-library
// distributions, whose results differ between runtimes).
#include <algorithm>
#include <set>

#include "formats/acoustic_model.h"
#include "formats/byte_order.h"
#include "tools/langkit/langkit.h"

namespace langkit {

namespace {

namespace mf = formats::acoustic_model;
// Reads model.cfg into a checked model_config, draws a random acoustic model from it and puts each
// model file as bytes into the caller's file set. One generator runs through the whole build, so
// the order of the draws is part of the result: an added or moved draw changes the values drawn
// after it. Sizes settled early, such as the matrix sizes and the number of tied states, drive the
// trees, the state records and the silence model that follow. Literal tables and omissions from
// the configuration are applied last, over the generated files.
const char* const cfg = "model.cfg";

// A splitmix64 generator: the state advances by a fixed odd constant and the shifts and
// multiplications scramble a copy of it. It uses only unsigned 64-bit arithmetic, which wraps the
// same way on every platform.
struct random_source {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough in [low, high].
    long range(long low, long high) {
        // Needs low <= high, since the divisor is the number of possible values; range(0, 7) takes
        // the remainder of a division by 8. Both ends can be drawn.
        return low + static_cast<long>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
};

// Both ends are included; a single configured number gives two equal ends.
struct span {
    long low, high;
};

// The settings with the defaults that hold when a key is absent. A value of -1 marks a default
// that depends on other settings: read_config resolves mean_offset, while build_model works out
// tied_states and questions once the phone count is known.
struct model_config {
    bool generate = true;
    long seed = 1;
    long sets = 2;
    span states{3, 3};
    long silence_states = 3;
    span mixtures{2, 2};
    long dimension = 16;
    long means_bits = 16;
    long variances_bits = 16;
    long mean_offset = -1;  // default: 1 with 16-bit means, 0 with 8-bit
    long weight_mode = 0;
    long packed_heads = 0;
    long weight_sets = 8;
    long per_set_matrix = 0;
    long tree = 1;
    long tied_states = -1;  // default: two per emitting state of every model (trees with questions)
    long questions = -1;    // default: twice the phones (boundary included)
    long means = 256;
    long variances = 64;
    long cluster_means = 0;
    long clusters = 16;
    long codebook = 16;
    long side_files = 0;
    long header_words = 11;
    // Literal file contents by output name; each replaces a generated file of the same name.
    file_set tables;
    // Names taken out after the tables are added, so a name that is both a table and omitted ends
    // up absent.
    std::set<std::string> omitted;
};

// Typed number lines of a table: "u16 1 2 3", little-endian.
void add_table_line(const std::vector<std::string>& f, int line, std::string& bytes) {
    struct type_info {
        const char* name;
        int size;
        long long low, high;
    };
    static const type_info types[] = {{"u8", 1, 0, 255},          {"i8", 1, -128, 127},
                                      {"u16", 2, 0, 65535},       {"i16", 2, -32768, 32767},
                                      {"u32", 4, 0, 4294967295LL}, {"i32", 4, INT32_MIN, INT32_MAX}};
    for (const auto& t : types) {
        if (f[0] != t.name) continue;
        for (std::size_t i = 1; i < f.size(); ++i) {
            long long v = parse_integer(f[i], t.low, t.high, cfg, line, "value");
            // The conversion wraps negative values to two's complement: an i16 value of -2 becomes
            // 0xFFFFFFFE, is masked to 0xFFFE and is stored as the bytes FE FF.
            auto u = static_cast<std::uint32_t>(v);
            if (t.size == 1) formats::put_u8(bytes, u);
            else if (t.size == 2) formats::put_u16_le(bytes, u & 0xFFFFu);
            else formats::put_u32_le(bytes, u);
        }
        return;
    }
    throw source_error(cfg, line, "table line must start with u8, i8, u16, i16, u32 or i32");
}

// Accepts "3" as {3, 3} and "2-5" as {2, 5}, with both ends held to the same limits. The search
// for the dash starts at the second character, so a leading minus sign is read as part of a number
// and not as a separator.
span parse_span(const std::string& value, long low, long high, int line, const std::string& key) {
    std::size_t dash = value.find('-', 1);
    if (dash == std::string::npos) {
        long v = static_cast<long>(parse_integer(value, low, high, cfg, line, key));
        return {v, v};
    }
    long a = static_cast<long>(parse_integer(value.substr(0, dash), low, high, cfg, line, key));
    long b = static_cast<long>(parse_integer(value.substr(dash + 1), low, high, cfg, line, key));
    if (b < a) throw source_error(cfg, line, key + " range " + value + " runs backwards");
    return {a, b};
}

// Works line by line, with the variable table telling whether a line is table data or a setting. A
// repeated key overwrites the earlier value, whereas a repeated table is an error. Checks that
// involve several keys wait until after the loop, because keys may come in any order.
model_config read_config(const std::string& path) {
    model_config c;
    std::vector<source_line> lines;
    if (!read_source_lines(path, lines)) throw source_error(cfg, 0, "required file is missing");
    std::string table;  // name of the open table, if any
    int table_line = 0;
    for (const auto& line : lines) {
        auto f = split_blanks(line.text);
        // While a table is open, every line except a lone "end" is data, so keys and omit lines
        // are not recognised inside it.
        if (!table.empty()) {
            if (f.size() == 1 && f[0] == "end") table.clear();
            else add_table_line(f, line.number, c.tables[table]);
            continue;
        }
        if (f[0] == "table" || f[0] == "omit") {
            if (f.size() != 2) throw source_error(cfg, line.number, "expected " + f[0] + " FILE");
            // The name becomes a key of the output file set, so separators, drive colons and the
            // dot directories are refused to keep it within the output directory.
            if (f[1].find_first_of("/\\:") != std::string::npos || f[1] == "." || f[1] == "..")
                throw source_error(cfg, line.number, "file name " + f[1] + " is not a plain file name");
            if (f[0] == "omit") {
                c.omitted.insert(f[1]);
            } else {
                if (c.tables.count(f[1])) throw source_error(cfg, line.number, "table " + f[1] + " is given twice");
                table = f[1];
                table_line = line.number;
                // Creates the entry at once: a table without data lines still yields an empty
                // file, and a second table of that name is detected.
                c.tables[table];
            }
            continue;
        }
        if (f.size() != 3 || f[1] != "=") throw source_error(cfg, line.number, "expected KEY = VALUE");
        const std::string& key = f[0];
        const std::string& v = f[2];
        auto integer = [&](long low, long high) {
            return static_cast<long>(parse_integer(v, low, high, cfg, line.number, key));
        };
        if (key == "generate") c.generate = integer(0, 1) != 0;
        else if (key == "seed") c.seed = integer(0, 2147483647);
        else if (key == "sets") c.sets = integer(1, 16);
        else if (key == "states") c.states = parse_span(v, 1, 30, line.number, key);
        else if (key == "silence_states") c.silence_states = integer(1, 30);
        else if (key == "mixtures") c.mixtures = parse_span(v, 1, 255, line.number, key);
        else if (key == "dimension") c.dimension = integer(2, 256);
        else if (key == "means_bits") c.means_bits = integer(8, 16);
        else if (key == "variances_bits") c.variances_bits = integer(8, 16);
        else if (key == "mean_offset") c.mean_offset = integer(0, 1);
        else if (key == "weight_mode") c.weight_mode = integer(0, 2);
        else if (key == "packed_heads") c.packed_heads = integer(0, 1);
        else if (key == "weight_sets") c.weight_sets = integer(1, 256);
        else if (key == "per_set_matrix") c.per_set_matrix = integer(0, 1);
        else if (key == "tree") c.tree = integer(0, 1);
        else if (key == "tied_states") c.tied_states = integer(1, 32767);
        else if (key == "questions") c.questions = integer(0, 65535);
        else if (key == "means") c.means = integer(1, 1000000);
        else if (key == "variances") c.variances = integer(1, 1000000);
        else if (key == "cluster_means") c.cluster_means = integer(0, 1);
        else if (key == "clusters") c.clusters = integer(1, 65535);
        else if (key == "codebook") c.codebook = integer(16, 256);
        else if (key == "side_files") c.side_files = integer(0, 1);
        else if (key == "header_words") c.header_words = integer(0, 11);
        else throw source_error(cfg, line.number, "unknown key " + key);

        // The range check above admits everything from 8 to 16, so the values in between are
        // refused here.
        if ((key == "means_bits" || key == "variances_bits") && v != "8" && v != "16")
            throw source_error(cfg, line.number, key + " must be 8 or 16");
        if (key == "codebook" && v != "16" && v != "256") throw source_error(cfg, line.number, "codebook must be 16 or 256");
        if (key == "dimension" && c.dimension % 2 != 0)
            throw source_error(cfg, line.number, "dimension must be even");
        if (key == "header_words" && c.header_words != 0 && c.header_words < 9)
            throw source_error(cfg, line.number, "header_words must be 0, 9, 10 or 11");
    }
    if (!table.empty()) throw source_error(cfg, table_line, "table " + table + " has no end line");
    // Must follow the loop, since means_bits may be set on a later line than the one that could
    // have set mean_offset.
    if (c.mean_offset < 0) c.mean_offset = c.means_bits == 16 ? 1 : 0;
    if (c.packed_heads && c.weight_mode == 0)
        throw source_error(cfg, 0, "packed_heads needs weight_mode 1 or 2");
    // No header is generated in this case, so nothing in it could announce a different dimension,
    // value width, set count or weight layout.
    if (c.header_words == 0 &&
        (c.dimension != 16 || c.means_bits != 16 || c.variances_bits != 16 || c.mean_offset != 1 || c.sets != 2 ||
         c.per_set_matrix != 0 || c.weight_mode != 0))
        throw source_error(cfg, 0, "without a header (header_words = 0) the model must keep the header defaults");
    // weight_mode is header word 9 and packed_heads word 10, counted from 0. A non-zero
    // weight_mode therefore needs at least 10 words, and packed_heads needs 11; with 9 words and
    // weight_mode 1 the test 9 < 10 raises the error.
    if (c.header_words > 0 && c.header_words < 11 && (c.weight_mode != 0 || c.packed_heads != 0) &&
        c.header_words < 10 + (c.packed_heads ? 1 : 0))
        throw source_error(cfg, 0, "header_words too small to hold weight_mode / packed_heads");
    // More clusters than means are cut down silently instead of being reported.
    if (c.clusters > c.means) c.clusters = c.means;
    return c;
}

// Keeps the low 16 bits of each value, so -32768 is written as 0x8000. Callers must keep larger
// values out, as their upper bits would be lost.
void put_words(std::string& out, const std::vector<long>& words) {
    for (long w : words) formats::put_u16_le(out, static_cast<unsigned>(w) & 0xFFFFu);
}

}  // namespace

// Fills out in dependency order: matrices, state numbering, trees, state records, means and
// variances, silence model, then side files and header. A source_error can be thrown after some
// files were already added to out.
void build_model(const std::string& config_path, const phone_inventory& inv, file_set& out) {
    model_config c = read_config(config_path);
    // With generate = 0 the kit gets only the literal tables, and the omissions still apply;
    // model.cfg has been fully checked all the same.
    if (c.generate) {
        // The large multiplier places neighbouring seeds far apart, and the added 1 gives seed 0 a
        // non-zero starting state.
        random_source rnd{static_cast<std::uint64_t>(c.seed) * 0x2545F4914F6CDD1Dull + 1};
        const long P = static_cast<long>(inv.phones.size());
        const long S = c.sets;
        const long D = c.dimension;
        if (P == 0) throw source_error("phones.txt", 0, "a model needs at least one phone");
        // Questions store a phone in the low 7 bits of a byte and the side in the top bit. Codes
        // run from 0 to P, where P itself is the boundary, so 127 phones just fit.
        if (c.tree && P > 127)
            throw source_error(cfg, 0, "tree mode tests context phones in 7 bits: at most 127 phones");

        // Transition matrices: phone models first, the silence matrix last.
        const long phone_matrices = c.per_set_matrix ? P * S : P;
        std::vector<long> matrix_size;
        // A matrix has one row and column more than the model has emitting states: 3 states give a
        // 4 by 4 matrix of 16 words.
        for (long m = 0; m < phone_matrices; ++m) matrix_size.push_back(rnd.range(c.states.low, c.states.high) + 1);
        matrix_size.push_back(c.silence_states + 1);
        std::vector<long> matrix_words;
        std::string offsets;
        formats::put_u32_le(offsets, static_cast<std::uint32_t>(matrix_size.size()));
        for (long n : matrix_size) {
            // Offsets count 16-bit words, not bytes, from the first matrix word after the length
            // field. Three 4 by 4 matrices start at 0, 16 and 32.
            formats::put_u32_le(offsets, static_cast<std::uint32_t>(matrix_words.size()));
            for (long r = 0; r < n; ++r)
                for (long col = 0; col < n; ++col) {
                    // The corner cell carries the matrix size in place of a transition. Elsewhere
                    // only the diagonal and the cell to its right get a drawn value, so a state
                    // can stay or move on by one; all other cells hold the lowest 16-bit value.
                    if (r == 0 && col == 0) matrix_words.push_back(n);
                    else if (col == r || col == r + 1) matrix_words.push_back(-rnd.range(0, 3000));
                    else matrix_words.push_back(-32768);
                }
        }
        // Without per_set_matrix all sets of a phone share one matrix. With it, and 2 sets, phone
        // 3 in set 1 uses matrix 3 * 2 + 1 = 7.
        auto matrix_of = [&](long p, long s) { return c.per_set_matrix ? p * S + s : p; };
        std::string file;
        formats::put_u32_le(file, static_cast<std::uint32_t>(matrix_words.size()));
        put_words(file, matrix_words);
        out[mf::matrices_file] = file;
        out[mf::matrix_offsets_file] = offsets;

        // State numbering: tied states of the trees, or the context-
        // independent count, then the silence states.
        long emitting_total = 0;
        // Counts states for each pair of phone and set even where sets share a matrix, because
        // each pair has its own trees or its own state numbers.
        for (long p = 0; p < P; ++p)
            for (long s = 0; s < S; ++s) emitting_total += matrix_size[static_cast<std::size_t>(matrix_of(p, s))] - 1;
        // A tree leaf stores its state as 0x8000 plus the number, which leaves 15 bits; hence the
        // cap of 32767. Ten phones with 2 sets and 3 states give 60 emitting states and, by
        // default, 120 tied ones.
        long tied = c.tree ? (c.tied_states > 0 ? c.tied_states : std::min(2 * emitting_total, 32767L)) : emitting_total;
        // Silence states follow directly after the others: with 120 tied and 3 silence states they
        // are 120 to 122, and the count is 123.
        const long silence_base = tied;
        const long state_count = tied + c.silence_states;

        if (c.tree) {
            const long Q = c.questions >= 0 ? c.questions : 2 * (P + 1);
            std::string qs_data, qs_table;
            formats::put_u32_le(qs_table, static_cast<std::uint32_t>(Q));
            for (long q = 0; q < Q; ++q) {
                // A byte offset into the question data, not counting the length field that
                // precedes the data in its file.
                formats::put_u32_le(qs_table, static_cast<std::uint32_t>(qs_data.size()));
                long count = rnd.range(1, std::min(8L, P + 1));
                formats::put_u8(qs_data, static_cast<unsigned>(count));
                // Drawn once per question, so all phones of a question test the same side. A phone
                // may occur in it more than once.
                bool right = rnd.next() & 1;
                for (long k = 0; k < count; ++k)
                    formats::put_u8(qs_data, static_cast<unsigned>(rnd.range(0, P)) | (right ? 0x80u : 0u));
            }
            file.clear();
            formats::put_u32_le(file, static_cast<std::uint32_t>(qs_data.size()));
            out[mf::questions_file] = file + qs_data;
            out[mf::question_offsets_file] = qs_table;

            // One tree per emitting state of every (centre, set); leaves share
            // out the tied states in order.
            std::vector<long> tree_words;
            // The first P * S entries form an index, and the records are appended behind it. Each
            // record holds its number of trees and then the word offset of each tree. With one
            // phone, 2 sets and 3 states, the index holds 2 and 6.
            std::vector<std::uint32_t> roots(static_cast<std::size_t>(P * S), 0);
            long next_state = 0, tree_index = 0;
            // Writes a tree in preorder: the question, then the whole first branch, then the
            // second. Splitting 5 leaves into 2 and 3 loses none to rounding. The lambda receives
            // itself as an argument because it cannot call itself by name.
            auto build = [&](long leaves, auto& self) -> void {
                if (leaves <= 1 || Q == 0) {
                    // The remainder wraps the numbering when there are more leaves than tied
                    // states: with 50 states and 60 single-leaf trees, the last ten trees reuse
                    // states 0 to 9.
                    tree_words.push_back(0x8000 + next_state % tied);
                    ++next_state;
                    return;
                }
                tree_words.push_back(rnd.range(0, Q - 1));
                self(leaves / 2, self);
                self(leaves - leaves / 2, self);
            };
            for (long p = 0; p < P; ++p)
                for (long s = 0; s < S; ++s) {
                    long K = matrix_size[static_cast<std::size_t>(matrix_of(p, s))] - 1;
                    roots[static_cast<std::size_t>(p * S + s)] = static_cast<std::uint32_t>(roots.size());
                    roots.push_back(static_cast<std::uint32_t>(K));
                    for (long k = 0; k < K; ++k, ++tree_index) {
                        roots.push_back(static_cast<std::uint32_t>(tree_words.size()));
                        // Spreads the tied states evenly and gives the remainder to the first
                        // trees: 125 states over 60 trees make 3 leaves in each of the first 5 and
                        // 2 in the rest. A tree whose share is 0 still gets one leaf below.
                        long leaves = tied / emitting_total + (tree_index < tied % emitting_total ? 1 : 0);
                        build(std::max(leaves, 1L), build);
                    }
                }
            file.clear();
            // The tree and root files begin with a length in bytes, unlike the matrix and state
            // files, which count 16-bit words.
            formats::put_u32_le(file, static_cast<std::uint32_t>(tree_words.size() * 2));
            put_words(file, tree_words);
            out[mf::trees_file] = file;
            file.clear();
            formats::put_u32_le(file, static_cast<std::uint32_t>(roots.size() * 4));
            for (auto r : roots) formats::put_u32_le(file, r);
            out[mf::tree_roots_file] = file;
        }

        // States and weights.
        const long max_mixtures = c.mixtures.high;
        // In mode 1 states draw one of weight_sets sets; in mode 2 the set follows from the
        // mixture count, so one set per possible count is enough.
        const long weight_set_count = c.weight_mode == 1 ? c.weight_sets : max_mixtures;
        std::vector<long> state_words;
        for (long i = 0; i < state_count; ++i) {
            long m = rnd.range(c.mixtures.low, c.mixtures.high);
            long set = c.weight_mode == 1 ? rnd.range(0, weight_set_count - 1) : m - 1;
            // The count fits the low byte because it is at most 255, and the set number is at most
            // 255 as well: 2 mixtures with set 5 give 0x0502.
            if (c.packed_heads) state_words.push_back(m | (set << 8));
            else state_words.push_back(m);
            if (c.weight_mode == 1 && !c.packed_heads) state_words.push_back(set);
            for (long j = 0; j < m; ++j) {
                // Only mode 0 keeps weights inside the record. A state with 2 mixtures then takes
                // 7 words, against 6 in mode 1 with an unpacked head and 5 with a packed one.
                if (c.weight_mode == 0) state_words.push_back(-rnd.range(0, 6000));
                state_words.push_back(rnd.range(0, c.means - 1));
                state_words.push_back(rnd.range(0, c.variances - 1));
            }
        }
        // Also protects the later files that store the number of means in 16 bits, so it must come
        // before them.
        if (c.means > 65535 || c.variances > 65535 || state_words.size() > 0x7FFFFFFF)
            throw source_error(cfg, 0, "means and variances are indexed by 16-bit words: at most 65535 each");
        file.clear();
        formats::put_u32_le(file, static_cast<std::uint32_t>(state_words.size()));
        put_words(file, state_words);
        out[mf::states_file] = file;
        file.clear();
        formats::put_u32_le(file, static_cast<std::uint32_t>(state_count));
        out[mf::state_count_file] = file;
        if (c.weight_mode != 0) {
            file.clear();
            // The table is rectangular: each set has max_mixtures weights even if its states use
            // fewer. 8 sets with at most 2 mixtures give 16 values.
            formats::put_u32_le(file, static_cast<std::uint32_t>(weight_set_count * max_mixtures));
            formats::put_u16_le(file, static_cast<unsigned>(max_mixtures));
            for (long i = 0; i < weight_set_count * max_mixtures; ++i)
                formats::put_u16_le(file, static_cast<unsigned>(-rnd.range(0, 6000)) & 0xFFFFu);
            out[mf::weights_file] = file;
        }

        // Means (directly or as cluster centres plus coded residuals) and
        // variances; mean_values keeps the 16-bit form for the side files.
        std::vector<long> mean_values(static_cast<std::size_t>(c.means * D));
        if (c.cluster_means) {
            const long G = c.clusters, K = c.codebook, N = c.means;
            std::vector<long> centres(static_cast<std::size_t>(G * D)), codebook(static_cast<std::size_t>(K * D));
            file.clear();
            formats::put_u16_le(file, static_cast<unsigned>(G));
            formats::put_u16_le(file, 0);
            for (auto& v : centres) v = rnd.range(-3000, 3000);
            put_words(file, centres);
            out[mf::cluster_centres_file] = file;
            std::vector<long> index(static_cast<std::size_t>(N));
            file.clear();
            formats::put_u16_le(file, static_cast<unsigned>(N));
            formats::put_u16_le(file, 0);
            for (auto& v : index) v = rnd.range(0, G - 1);
            put_words(file, index);
            out[mf::cluster_index_file] = file;
            file.clear();
            formats::put_u16_le(file, static_cast<unsigned>(K));
            for (auto& v : codebook) v = rnd.range(-500, 500);  // value (code, j) at code + K * j
            put_words(file, codebook);
            out[mf::residual_codebook_file] = file;
            const int bits = K == 256 ? 8 : 4;
            std::vector<long> code_words;
            long word = 0, filled = 0;
            for (long n = 0; n < N; ++n)
                for (long j = 0; j < D; ++j) {
                    // Each component is the centre of the mean's cluster plus a codebook residual.
                    // With 16 codes, code 3 in dimension 2 reads entry 3 + 16 * 2 = 35. The sum
                    // stays within 3500 either way and so fits 16 bits.
                    long code = rnd.range(0, K - 1);
                    mean_values[static_cast<std::size_t>(n * D + j)] =
                        centres[static_cast<std::size_t>(index[static_cast<std::size_t>(n)] * D + j)] +
                        codebook[static_cast<std::size_t>(code + K * j)];
                    // The first code goes into the lowest bits: the 4-bit codes 1, 2, 3, 4 pack
                    // into 0x4321.
                    word |= code << (filled * bits);
                    if (++filled == 16 / bits) code_words.push_back(word), word = 0, filled = 0;
                }
            // Needed with 4-bit codes, where one mean of dimension 2 fills only half a word; its
            // unused upper bits stay zero.
            if (filled) code_words.push_back(word);
            file.clear();
            formats::put_u32_le(file, static_cast<std::uint32_t>(code_words.size()));
            put_words(file, code_words);
            out[mf::residual_codes_file] = file;
        } else {
            file.clear();
            formats::put_u32_le(file, static_cast<std::uint32_t>(c.means));
            for (auto& v : mean_values) {
                // Both widths take one draw per value, so changing the width does not shift the
                // draws that follow.
                if (c.means_bits == 8) {
                    v = rnd.range(-128, 127);
                    formats::put_u8(file, static_cast<unsigned>(v) & 0xFFu);
                } else {
                    v = rnd.range(-4000, 4000);
                    formats::put_u16_le(file, static_cast<unsigned>(v) & 0xFFFFu);
                }
            }
            out[mf::means_file] = file;
        }
        std::vector<long> variance_values(static_cast<std::size_t>(c.variances * D));
        file.clear();
        formats::put_u32_le(file, static_cast<std::uint32_t>(c.variances));
        for (auto& v : variance_values) {
            if (c.variances_bits == 8) {
                // Both variance ranges start above zero, so no variance is ever zero or negative.
                v = rnd.range(1, 127);
                formats::put_u8(file, static_cast<unsigned>(v));
            } else {
                v = rnd.range(100, 8000);
                formats::put_u16_le(file, static_cast<unsigned>(v));
            }
        }
        out[mf::variances_file] = file;
        file.clear();
        formats::put_u32_le(file, static_cast<std::uint32_t>(c.variances));
        for (long i = 0; i < c.variances; ++i) formats::put_u16_le(file, static_cast<unsigned>(rnd.range(0, 20000)));
        out[mf::gconst_file] = file;

        // Silence model: its states, then its matrix.
        file.clear();
        formats::put_u16_le(file, static_cast<unsigned>(c.silence_states + 1));
        for (long i = 0; i < c.silence_states; ++i) formats::put_u16_le(file, static_cast<unsigned>(silence_base + i));
        // The silence matrix was added after all phone matrices, so its index equals their number.
        formats::put_u16_le(file, static_cast<unsigned>(phone_matrices));
        out[mf::silence_file] = file;

        // Written in full even if only one of the two kinds has 8 bits. These are the last draws,
        // so switching side files or header length leaves the random values untouched.
        if (c.means_bits == 8 || c.variances_bits == 8) {
            file.clear();
            for (long i = 0; i < 2 * D; ++i) formats::put_u16_le(file, static_cast<unsigned>(rnd.range(0, 7)));
            out[mf::scale_file] = file;
        }

        if (c.side_files) {
            if (c.means > 65535 || c.variances > 65535)
                throw source_error(cfg, 0, "side files count their vectors in 16 bits: at most 65535");
            file.clear();
            formats::put_u16_le(file, static_cast<unsigned>(D / 2));
            out[mf::dimension_file] = file;
            file.clear();
            formats::put_u16_le(file, static_cast<unsigned>(c.means));
            for (long v : mean_values) formats::put_u16_le(file, static_cast<unsigned>(v) & 0xFFFFu);
            out[mf::side_means_file] = file;
            file.clear();
            formats::put_u16_le(file, static_cast<unsigned>(c.variances));
            for (long v : variance_values) formats::put_u16_le(file, static_cast<unsigned>(v) & 0xFFFFu);
            out[mf::side_variances_file] = file;
        }

        if (c.header_words > 0) {
            // The order is the file layout, and header_words cuts it off from the end. New words
            // could only go at the end without moving the positions checked in read_config.
            const long header[mf::header_words] = {D,
                                                   D / 2,
                                                   c.means_bits == 8,
                                                   c.variances_bits == 8,
                                                   c.mean_offset,
                                                   0,
                                                   S,
                                                   c.per_set_matrix,
                                                   1,
                                                   c.weight_mode,
                                                   c.packed_heads};
            file.clear();
            for (long i = 0; i < c.header_words; ++i) formats::put_u32_le(file, static_cast<std::uint32_t>(header[i]));
            out[mf::header_file] = file;
        }
    }
    // Tables come after generation so that they win over generated files, and omissions come after
    // tables. Both act on the whole set passed in, so they can also replace or remove files that
    // were in it before this call.
    for (const auto& [name, bytes] : c.tables) out[name] = bytes;
    for (const auto& name : c.omitted) out.erase(name);
}

}  // namespace langkit
