// The compile step: grammar text -> word network -> phone network.
#include <new>

#include "netcomp/context.h"
#include "netcomp/grammar_parser.h"

namespace netcomp {

int compile_grammar(compiler_context& context, const std::string& text, int variant_mode, int rule_transcription,
                    int silence_flag) {
    try {
        context.grammar.reset();
        context.phones.clear();
        // The caller's text outlives the step: read where it is.
        context.grammar.lent = text;
    } catch (const std::bad_alloc&) {
        return 3;
    }
    context.silence_flag = silence_flag;

    // The word network is built inside the parse, once the text is accepted.
    if (parse_grammar(context) != 0) return 1;
    // The load checked the lexicon's framing only; the scripts of the words
    // named here are checked before any of them is looked up.
    if (context.lexicon && !lex_scripts_intact(*context.lexicon, context.grammar.words))
        return damaged_lexicon_entry;

    // Without the phone-set rules there is nothing but the lexicon to take
    // pronunciations from.
    const bool lexicon_only = (context.lexicon_mode & 2) != 0;
    if (variant_mode == 0 && lexicon_only) return 9;
    context.variant_mode = variant_mode;
    if (rule_transcription != 0 && lexicon_only) return 9;
    context.rule_transcription = rule_transcription;

    context.base_word_count = static_cast<int>(context.grammar.words.size());
    if (variant_mode > 1) {
        int result;
        try {
            result = expand_variants(context);
        } catch (const text_exception&) {
            return 1;
        } catch (const std::bad_alloc&) {
            return 1;
        }
        if (result != 0) return result;
    }

    try {
        context.phones.word_phone_counts.assign(context.grammar.words.size(), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }

    try {
        create_hmm(context);
    } catch (const text_exception&) {
        context.error_flag = 1;
    } catch (const std::bad_alloc&) {
        context.error_flag = 1;
    }

    if (context.error_flag == 0) {
        for (sentence_node& node : context.grammar.sentence_nodes) node.visit_mark = 0;
        try {
            expand_entries(context, 1);
        } catch (const text_exception&) {
            context.error_flag = 1;
        } catch (const std::bad_alloc&) {
            context.error_flag = 1;
        }
    }

    // The word phone and triphone tables stay: the written network spells
    // every occurrence's entries out of them.
    return context.error_flag != 0 ? 1 : 0;
}

}  // namespace netcomp
