// File names and header layout of the acoustic model data, shared by the
// model reader, the device file writer and the language-kit builder.
//
// All model files are little-endian raw bytes. LNG-1.bin holds up to 11
// 32-bit header words (see model_header_word); words 9 and 10 are optional.
#pragma once

#include <array>
#include <cstdint>

namespace formats::acoustic_model {

// Words of the model header (LNG-1.bin).
enum model_header_word : int {
    feature_dimension = 0,    // D
    half_dimension = 1,       // H = D / 2
    means_8bit = 2,
    variances_8bit = 3,
    mean_offset = 4,
    reserved_5 = 5,
    model_sets = 6,           // S
    per_set_matrix = 7,
    reserved_8 = 8,           // its presence completes the header
    weight_mode = 9,          // 0 in-record weights, 1 external + set index, 2 external, set = m - 1
    packed_state_head = 10,   // first word: m in low byte, weight set in high byte
};
inline constexpr int header_words = 11;
inline constexpr int required_header_words = 9;
inline constexpr std::array<std::int32_t, header_words> default_header = {16, 8, 0, 0, 1, 0, 2, 0, 1, 0, 0};

// Added to the first H components of a 16-bit mean when the mean offset flag
// is set, saturating at the 16-bit limits.
inline constexpr std::array<std::int16_t, 11> fixed_mean_offset = {14951, -2789, -811, 1563, -3013, -1346,
                                                                   973,   -884,  355,  -496, 91};

// Input names, in the order of the loader's name table (LNG-8/9 are not read).
inline constexpr const char* header_file = "LNG-1.bin";
inline constexpr const char* matrices_file = "LNG-5.bin";
inline constexpr const char* matrix_offsets_file = "LNG-6.bin";
inline constexpr const char* states_file = "LNG-10.bin";
inline constexpr const char* state_count_file = "LNG-11.bin";
inline constexpr const char* means_file = "LNG-3.bin";
inline constexpr const char* variances_file = "LNG-7.bin";
inline constexpr const char* gconst_file = "LNG-2.bin";
inline constexpr const char* silence_file = "LNG-4.bin";
inline constexpr const char* questions_file = "_qs.bin";
inline constexpr const char* question_offsets_file = "_qstbl.bin";
inline constexpr const char* trees_file = "_tree.bin";
inline constexpr const char* tree_roots_file = "_treetbl.bin";
inline constexpr const char* weights_file = "fxweight.cb";
inline constexpr const char* scale_file = "scale.bin";
// Cluster files: the means rebuilt when LNG-3.bin is absent.
inline constexpr const char* cluster_centres_file = "cls_center.bin";
inline constexpr const char* cluster_index_file = "ROM2cls.bin";
inline constexpr const char* residual_codebook_file = "fxercb.bin";
inline constexpr const char* residual_codes_file = "fxenc.bin";
// Side models of the quantisation pass.
inline constexpr const char* dimension_file = "dim.bin";
inline constexpr const char* side_means_file = "mu.bin";
inline constexpr const char* side_variances_file = "var.bin";

}  // namespace formats::acoustic_model
