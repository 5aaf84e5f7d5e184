// Load step: pronunciation lexicon and acoustic model tables.
#include <cstdio>
#include <new>

#include "netcomp/context.h"
#include "platform/platform.h"

namespace netcomp {

namespace {

namespace mf = formats::acoustic_model;

// Whether an optional file is there; one that is there but not a regular
// file then fails its reader.
bool can_open(const std::string& path) { return platform::opens_for_reading(path); }

// Steps 4-7 of the load: the model files in their fixed order.
int load_model(compiler_context& context, const std::string& base) {
    model_data& model = context.model;
    // The header comes first because its fields decide below which of the other files are read at
    // all.
    if (!read_model_header(model, base + mf::header_file)) return 1;
    // One scale file serves both means and variances, so it is read once when either is 8-bit.
    // With 8-bit means, a nonzero mean_offset ends the load with 5 before that file is tried.
    if (model.header[mf::means_8bit] != 0) {
        if (model.header[mf::mean_offset] != 0) return 5;
        if (!read_scale(model, base + mf::scale_file)) return 1;
    } else if (model.header[mf::variances_8bit] != 0) {
        if (!read_scale(model, base + mf::scale_file)) return 1;
    }

    // An optional file is tried first and only asked after when it fails
    // (every open costs the run some microseconds).
    if (read_questions(model, base + mf::questions_file)) {
        // Once the questions are read, the model depends on context and the next three files are
        // no longer optional.
        context.context_independent = 0;
        if (!read_question_offsets(model, base + mf::question_offsets_file)) return 1;
        if (!read_trees(model, base + mf::trees_file)) return 1;
        if (!read_tree_roots(model, base + mf::tree_roots_file)) return 1;
    } else if (can_open(base + mf::questions_file)) {
        return 1;
    } else {
        // Reached only when the questions file cannot be opened; one that opens but fails its
        // reader has returned 1 above.
        context.context_independent = 1;
    }

    if (!read_matrices(model, base + mf::matrices_file)) return 1;
    if (!read_matrix_offsets(model, base + mf::matrix_offsets_file)) return 1;
    if (!read_state_data(model, base + mf::states_file)) return 1;
    if (model.header[mf::weight_mode] != 0 && !read_weights(model, base + mf::weights_file)) return 1;
    if (!read_state_count(model, base + mf::state_count_file)) return 1;
    // A means file that opens but fails its reader is an error; rebuild_means is tried only when
    // the file cannot be opened.
    if (!read_means(model, base + mf::means_file) && (can_open(base + mf::means_file) || !rebuild_means(model, base)))
        return 1;
    if (!read_variances(model, base + mf::variances_file)) return 1;
    if (!read_gconsts(model, base + mf::gconst_file)) return 1;
    if (!read_silence_model(model, base + mf::silence_file)) return 1;
    return 0;
}

}  // namespace

// Returns 0 when loaded, 2 when the lexicon fails, 5 for the refused mean offset, and 1 for any
// other model failure or a failed allocation here. lex_load catches its own bad_alloc, so running
// out of memory there gives 2.
int load_language_files(compiler_context& context, const std::string& language_dir, const std::string& sub_dir,
                        const std::string& lexicon_sub_dir, const std::string& model_sub_dir, int byte_order,
                        int lexicon_mode) {
    context.byte_order = byte_order;
    release_model_data(context.model);
    context.lexicon_mode = lexicon_mode;

    try {
        context.lexicon = std::make_unique<pron_lexicon>();
        if (lex_load(*context.lexicon, language_dir, sub_dir, lexicon_sub_dir, lexicon_mode) != 0) {
            lex_destroy(context.lexicon);
            return 2;
        }
        // The boundary phone is not counted: with 40 listed names this is 40, although the
        // lexicon's name list holds 41.
        context.phone_count = lex_phone_count(*context.lexicon);

        const std::string base = language_dir + "/" + sub_dir + "/" + model_sub_dir + "/";
        int result = load_model(context, base);
        // Result 5 skips the release below, so the lexicon and the header stay in the context.
        if (result == 5) return 5;
        if (result != 0) {
            lex_destroy(context.lexicon);
            release_model_data(context.model);
            return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        // If make_unique threw, context.lexicon still holds its earlier value, which is dropped
        // here; a null pointer is fine too.
        lex_destroy(context.lexicon);
        release_model_data(context.model);
        return 1;
    }
}

}  // namespace netcomp
