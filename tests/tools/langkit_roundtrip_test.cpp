// Kits read back through the compiler's own readers: vocabulary, lexicon,
// phone set and every model table.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "grammar/vocabulary.h"
#include "netcomp/context.h"
#include "netcomp/lexicon.h"
#include "tests/tools/langkit_support.h"

namespace {

using namespace netcomp;

// Builds kits from text sources with the kit builder and checks what the compiler's own readers
// make of the binary files. build writes the sources and returns the output folder, which a reader
// then loads; tokens_of and words16 parse source text and side files without those readers, to get
// expected values. Phone codes in the expectations are positions in phones.txt, counted from 0.
// The sample-kit test reads a kit that must already stand in the build tree; the others start from
// small_kit and replace what they need. The last test walks generated models from phone and set
// down to means and variances.
std::vector<std::string> tokens_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The # counts only as the first character of a line; further along it is part of an
        // ordinary token.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string w;
        while (words >> w) out.push_back(w);
    }
    return out;
}

// Returns the kit folder without a trailing slash, so callers add one where a reader wants a
// language directory. A failed build is recorded with EXPECT and does not stop the caller, which
// still goes on to its reader. Calling it again with the same name wipes the earlier kit, since
// write_kit starts from a fresh folder.
std::string build(const std::string& name, const std::map<std::string, std::string>& files) {
    std::string dir = write_kit(name, files);
    auto r = run_langkit(dir + "/src", dir + "/out");
    EXPECT_EQ(r.status, 0) << r.err;
    return dir + "/out";
}

TEST(LangkitRoundTrip, VocabularyReadersGetEveryField) {
    std::string out = build("langkit-rt-vocabulary", small_kit());
    grammar::magic_table magic = grammar::read_magic_word_table(out + "/LNG-21.bin");
    ASSERT_EQ(magic.size(), 1u);
    // The variants keep their source order and HAUSGAST stays in twice: a reader or builder that
    // dropped duplicates would leave six variants, below the seven the builder demands.
    EXPECT_EQ(magic["HAUSGEIST"], (grammar::text_list{"HAUSGAST", "AUSGEIST", "MAUSGEIST", "HAUSKEIST", "HAUSGEIZ",
                                                      "RAUSGEIST", "HAUSGAST"}));
    // The second argument is the line that parts the two sections: tokens come from the lines
    // before @END, the word values from those after it.
    const grammar::extension_file extension = grammar::read_extension_file(out + "/LNG-44.bin", "@END");
    EXPECT_EQ(extension.tokens, (grammar::text_list{"(", "EINS", "|", "ZWEI", ")"}));
    EXPECT_EQ(extension.values, (std::map<std::string, std::int32_t>{{"EINS", 1}, {"ZWEI", -2}}));
}

// Every entry of the sample kit's dictionary comes back from the lexicon, in
// dictionary order per word; the sample data covers its own vocabulary.
TEST(LangkitRoundTrip, SampleKitLexiconGivesEveryPronunciation) {
    const std::string src = std::string(QV_SOURCE_ROOT) + "/examples/kit/";
    const std::string kit = std::string(QV_BINARY_ROOT) + "/sample-kit";
    auto phone_list = tokens_of(read_file(src + "phones.txt"));
    std::map<std::string, int> code;
    // A phone's code is its index in phones.txt, so "a b k" would give a = 0, b = 1, k = 2.
    for (std::size_t i = 0; i < phone_list.size(); ++i) code[phone_list[i]] = static_cast<int>(i);

    std::map<std::string, std::vector<phone_string>> dictionary;
    std::istringstream in(read_file(src + "lexicon.dict"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto fields = tokens_of(line);
        phone_string p;
        // Field 0 is the word, so phones start at 1. at() throws on a phone that phones.txt lacks,
        // which ends the test instead of adding a code.
        for (std::size_t i = 1; i < fields.size(); ++i) p.push_back(static_cast<std::uint8_t>(code.at(fields[i])));
        dictionary[fields[0]].push_back(p);
    }
    pron_lexicon lexicon;
    ASSERT_EQ(lex_load(lexicon, kit, "", "", 2), 0);
    EXPECT_EQ(lex_phone_count(lexicon), static_cast<int>(phone_list.size()));
    for (const auto& [word, pronunciations] : dictionary) {
        // Starts at -1, a count no word can have, so a call that leaves it unset fails the
        // comparison below.
        int count = -1;
        EXPECT_EQ(lex_count_pronunciations(lexicon, word, count), 0);
        EXPECT_EQ(count, static_cast<int>(pronunciations.size())) << word;
        for (std::size_t k = 0; k < pronunciations.size(); ++k) {
            phone_string out;
            // Pronunciations are numbered from 1, so index k of the dictionary list is asked for
            // as k + 1.
            ASSERT_EQ(lex_lookup(lexicon, word, static_cast<int>(k + 1), out), 0) << word;
            EXPECT_EQ(out, pronunciations[k]) << word << " " << k + 1;
        }
    }

    auto words = tokens_of(read_file(src + "words.txt"));
    std::set<std::string> vocabulary(words.begin(), words.end());
    for (const auto& w : words) EXPECT_TRUE(dictionary.count(w)) << w << " has no pronunciation";
    grammar::magic_table magic = grammar::read_magic_word_table(kit + "/LNG-21.bin");
    EXPECT_GE(magic.size(), 2u);
    // Variants must themselves be words of words.txt, not just the magic word they belong to.
    for (const auto& [word, variants] : magic) {
        EXPECT_GE(variants.size(), 7u) << word;
        EXPECT_TRUE(vocabulary.count(word)) << word;
        for (const auto& v : variants) EXPECT_TRUE(vocabulary.count(v)) << word << ": " << v;
    }
    for (const char* w : {"KELVARO", "MIRENTU", "UNTERHALTUNG", "TRAINIERE", "MANN", "FRAU"})
        EXPECT_TRUE(vocabulary.count(w)) << w;
}

TEST(LangkitRoundTrip, WideLetterWordsAreFound) {
    auto files = small_kit();
    files["phones.txt"] = "a l\n";
    files["letters.txt"] = "A L \xC4\n";
    // A hex escape takes in as many hex digits as follow it. L is none, so \xC4L is two
    // characters; a letter from A to F there would have been swallowed.
    files["lexicon.dict"] = "\xC4L a l\nAL a\n";
    std::string out = build("langkit-rt-wide", files);
    pron_lexicon lexicon;
    ASSERT_EQ(lex_load(lexicon, out, "", "", 2), 0);
    phone_string p;
    ASSERT_EQ(lex_lookup(lexicon, "\xC4L", 1, p), 0);
    EXPECT_EQ(p, (phone_string{0, 1}));
    // The lower-case spelling finds the entry AL, so the lookup does not depend on case.
    ASSERT_EQ(lex_lookup(lexicon, "al", 1, p), 0);
    EXPECT_EQ(p, (phone_string{0}));
}

// Letter-to-sound rules: the phone set transcribes as rules.txt says, and a
// lexicon stored against the rules gives the dictionary's pronunciations.
TEST(LangkitRoundTrip, RulesTranscribeAndLexiconEditsTheTranscription) {
    auto files = small_kit();
    files["phones.txt"] = "a b k\n";
    files["letters.txt"] = "A B K a b k\n";
    files["phoneset.txt"] = "a VOICED\nb VOICED\nk UNVOICED\nk_a UNVOICED\n_ NO_ATTRIBUTE\n";
    // The order of the rules matters, as the first one that fits decides. The final K of BAAK fits
    // both next1=# and hist1=VOICED and must give k_a. The target k_a stands for the two phones k
    // and a, and _ for none.
    files["rules.txt"] =
        "@against-rules\n"
        "# the first of a double a is silent\n"
        "a next1=a -> _\n"
        "a -> a\n"
        "b -> b\n"
        "k next1=# -> k_a\n"
        "k hist1=VOICED -> k\n"
        "k -> _\n";
    files["lexicon.dict"] = "BAAK b a a k\nKAB k a b\nKAB a b\n";
    std::string out = build("langkit-rt-rules", files);
    // The letters come first, one per line in source order, and the four attribute names follow
    // them, SHORT_PAUSE included although no phone here has it.
    EXPECT_EQ(read_file(out + "/LNG-14.bin"), "A\nB\nK\na\nb\nk\nVOICED\nUNVOICED\nSHORT_PAUSE\nNO_ATTRIBUTE\n");
    EXPECT_EQ(read_file(out + "/onewphone.list"), files["phoneset.txt"]);
    // The capital letters have no rule in rules.txt and still get a rule file.
    for (const char* rule_file : {"A.olmdtpm", "B.olmdtpm", "K.olmdtpm", "a.olmdtpm", "b.olmdtpm", "k.olmdtpm"})
        EXPECT_TRUE(file_exists(out + "/" + rule_file)) << rule_file;

    pron_lexicon lexicon;
    ASSERT_EQ(lex_load(lexicon, out, "", "", 0), 0);
    phone_string p;
    EXPECT_EQ(lex_lookup(lexicon, "BAAK", 0, p), 0);
    // Number 0 asks for the transcription by rule. B gives b (1), the first A is silent before
    // another, the second gives a (0), and the final K gives k and a (2, 0).
    EXPECT_EQ(p, (phone_string{1, 0, 2, 0}));
    EXPECT_EQ(lex_lookup(lexicon, "KAB", 0, p), 0);
    // K starts the word, so it has no voiced phone behind it and is not last: it falls through to
    // the silent rule, leaving a and b.
    EXPECT_EQ(p, (phone_string{0, 1}));
    EXPECT_EQ(lex_lookup(lexicon, "BAAK", 1, p), 0);
    EXPECT_EQ(p, (phone_string{1, 0, 0, 2}));
    EXPECT_EQ(lex_lookup(lexicon, "KAB", 1, p), 0);
    EXPECT_EQ(p, (phone_string{2, 0, 1}));
    // Takes no word: it goes on from the lookup just made, so that lookup has to come first. The
    // second entry of KAB equals the transcription by rule, which covers a pronunciation that
    // needs no edits.
    EXPECT_EQ(lex_next_pronunciation(lexicon, p), 0);
    EXPECT_EQ(p, (phone_string{0, 1}));
}

// Reads little-endian 16-bit words starting at byte from; an odd last byte is dropped. The bytes
// 34 12 (hex) give 0x1234. The casts to unsigned char keep a byte above 0x7F from being
// sign-extended into the other half.
std::vector<std::uint16_t> words16(const std::string& bytes, std::size_t from) {
    std::vector<std::uint16_t> w;
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2)
        w.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                               static_cast<unsigned char>(bytes[i + 1]) << 8));
    return w;
}

// Every generated model loads, every (phone, set, state position) selects an
// existing state, and every state names existing means and variances.
TEST(LangkitRoundTrip, GeneratedModelsAreConsistent) {
    // The lines mix trees, matrices per set, state and mixture ranges, weight modes, 8-bit tables
    // and clustered means. Checks further down search this text for "tree = 0" and "side_files",
    // so the spelling and the blanks count.
    const char* configs[] = {
        "seed = 3\n",
        "tree = 0\nper_set_matrix = 1\nstates = 2-4\nsets = 3\n",
        "tree = 0\nstates = 1-5\n",
        "weight_mode = 1\npacked_heads = 1\nmixtures = 1-5\nweight_sets = 3\ntied_states = 7\n",
        "weight_mode = 2\nmixtures = 1-4\ntied_states = 500\nquestions = 3\n",
        "weight_mode = 1\nmixtures = 3\n",
        "means_bits = 8\nvariances_bits = 8\ndimension = 12\n",
        "cluster_means = 1\ncodebook = 16\nclusters = 5\nmeans = 33\nside_files = 1\n",
        "cluster_means = 1\ncodebook = 256\nmeans = 20\nside_files = 1\ndimension = 10\ntree = 0\n",
        "questions = 0\ntied_states = 10\n",
    };
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        auto files = small_kit();
        files["model.cfg"] = config;
        std::string out = build("langkit-rt-model", files);
        compiler_context context;
        ASSERT_EQ(load_language_files(context, out + "/", "", "", "", 1, 2), 0);
        ASSERT_TRUE(bring_in_tables(context.model));
        const model_data& model = context.model;
        const int P = lex_phone_count(*context.lexicon);
        const int S = model.header[formats::acoustic_model::model_sets];
        ASSERT_EQ(context.context_independent, std::string(config).find("tree = 0") != std::string::npos);

        auto& triphones = context.phones.triphones;
        // Phone codes are bytes.
        const auto add = [&](int centre, int left, int right) {
            triphones.push_back({static_cast<std::uint8_t>(centre), static_cast<std::uint8_t>(left),
                                 static_cast<std::uint8_t>(right)});
        };
        // Fills index 0, which the loop over the triphones skips by starting at 1.
        add(255, 255, 255);
        for (int p = 0; p < P; ++p) {
            if (context.context_independent) {
                add(p, 255, 255);
                continue;
            }
            // P is one past the last phone code, so this triphone has no real phone on either
            // side. The next two use neighbours in range: with P = 15 and p = 14 the last one gets
            // left 0 and right 2.
            add(p, P, P);
            add(p, 0, P - 1);
            add(p, (p + 1) % P, (p + 3) % P);
        }
        int counted = 0;  // context-independent numbering: (phone, set) in order
        for (std::size_t t = 1; t < triphones.size(); ++t)
            for (int s = 0; s < S; ++s) {
                const int centre = triphones[t].centre;
                // With a matrix per set, phone 2 in set 1 of 3 uses matrix 2 * 3 + 1 = 7;
                // otherwise the sets of a phone share the matrix numbered like the phone.
                const int matrix = model.header[formats::acoustic_model::per_set_matrix] ? centre * S + s : centre;
                const int n = matrix_size(model, static_cast<std::uint32_t>(matrix));
                ASSERT_GE(n, 2);
                // A matrix is one larger than its number of states, so n = 4 gives positions 0 to
                // 2.
                for (int k = 0; k < n - 1; ++k) {
                    int state = select_state(context, static_cast<int>(t), s, k);
                    ASSERT_GE(state, 0) << "triphone " << t << " set " << s << " position " << k;
                    ASSERT_LT(static_cast<std::uint32_t>(state), model.state_count);
                    if (context.context_independent) {
                        // States are numbered without gaps: if phone 0 has three states in set 0,
                        // its set 1 starts at state 3.
                        EXPECT_EQ(state, counted++);
                    }
                    state_record record;
                    ASSERT_TRUE(get_state(model, static_cast<std::uint32_t>(state), record));
                    ASSERT_FALSE(record.parts.empty());
                    for (const auto& part : record.parts) {
                        EXPECT_LT(part.mean, model.mean_count);
                        EXPECT_LT(part.variance, model.variance_count);
                    }
                }
            }
        // Silence model: its states exist and its matrix has their number + 1.
        ASSERT_GE(model.silence.size(), 2u);
        // The last entry is the matrix number and the ones before it are states. Three states make
        // four entries, which is also the size their matrix must have.
        EXPECT_EQ(matrix_size(model, model.silence.back()), static_cast<int>(model.silence.size()));
        for (std::size_t i = 0; i + 1 < model.silence.size(); ++i) {
            state_record record;
            EXPECT_TRUE(get_state(model, model.silence[i], record));
        }
        EXPECT_EQ(model.gconsts.size(), model.variance_count);
        if (std::string(config).find("side_files") != std::string::npos) {
            // The rebuilt cluster means are what mu.bin holds.
            auto mu = words16(read_file(out + "/mu.bin"), 2);
            std::vector<std::int16_t> expected(mu.begin(), mu.end());
            EXPECT_EQ(model.means16, expected);
            // dim.bin holds a single word equal to the second header word, which is half the
            // dimension: 5 for dimension = 10.
            auto dim = words16(read_file(out + "/dim.bin"), 0);
            EXPECT_EQ(dim, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(model.header[1])}));
        }
    }
}

}  // namespace
