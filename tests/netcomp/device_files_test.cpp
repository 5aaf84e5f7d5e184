// Device network and model files written by slotgen on builder-made kits:
// exact words of every file, both byte orders, the model variants of the
// language directory and the failures the user sees.
#include <gtest/gtest.h>

#include <filesystem>

#include "netcomp/context.h"
#include "tests/netcomp/kit_runs.h"

namespace {

using namespace kit_runs;

std::string example_kit(const std::string& name, const std::map<std::string, std::string>& tables,
                        const std::string& lexicon = "ONE o\nTWO t u\nEND e\n") {
    sources s = example_sources();
    s["lexicon.dict"] = lexicon;
    s["model.cfg"] = model_cfg(tables);
    return build_language_kit(name, s);
}

// The worked example: ( ONE | TWO ) END, silence on, tree mode.
const std::vector<std::uint16_t> example_network = words({
    55, 10, 7, 4, 2, 5, 14, 19, 23, 27, 31, 36, 41, 44, 49,  // header and entry offsets
    0, 3, 4, 5, 6,                                           // start block
    0, 2, 0, 1,                                              // final block
    0, 0x8001, 0, 0,                                         // 0: silence of the end node
    2, 0x8001, 0, 2,                                         // 1: END
    0, 0x8002, 1, 2, 0,                                      // 2: silence before END
    4, 0x8002, 1, 2, 3,                                      // 3: TWO's u
    3, 1, 3,                                                 // 4: TWO's t
    1, 0x8002, 1, 2, 1,                                      // 5: ONE
    0, 0x8003, 4, 5, 6, 0,                                   // 6: silence of the start
});

TEST(DeviceFiles, WorkedExampleInBothByteOrders) {
    std::string kit = example_kit("worked", exact_tables());
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        run r = compile("worked" + std::to_string(order), kit, example_grammar,
                        {"", "1", "0", "1", std::to_string(order), "0", "0", "2"});
        EXPECT_EQ(r.result.status, 0);
        EXPECT_EQ(r.result.out, success);
        EXPECT_EQ(r.result.err, "");
        EXPECT_EQ(words_of(r.out_dir + "/boot5501.bin", order), example_network);
        EXPECT_EQ(read_file(r.out_dir + "/boot5502.bin"), as_text("_SIL\nONE\nEND\nTWO\n"));
        EXPECT_EQ(words_of(r.out_dir + "/boot5503.bin", order), words({255, 0, 3, 1, 2}));
        EXPECT_EQ(words_of(r.out_dir + "/boot5516.bin", order), words({0, 0, order}));
    }
    // The byte order itself: 55 = 0x0037.
    run r = compile("worked-bytes", kit, example_grammar, {"", "1", "0", "1", "0", "0", "0", "2"});
    EXPECT_EQ(read_file(r.out_dir + "/boot5501.bin").substr(0, 4), std::string("\x00\x37\x00\x0A", 4));
}

// A run into a directory that holds the larger files of an earlier run
// leaves exactly the bytes of a run into an empty one: every file is
// rewritten and cut to its new length.
TEST(DeviceFiles, RunIntoUsedDirectoryLeavesOnlyItsOwnBytes) {
    std::string kit = example_kit("again", exact_tables());
    const std::string smaller = "start( _Entry ).\n_Entry ---> ONE END .\n";
    run fresh = compile("again-fresh", kit, smaller);
    run larger = compile("again-larger", kit, example_grammar);
    run used = compile("again-used", kit, smaller, {"", "1", "0", "1", "1", "0", "0", "2"}, larger.out_dir);
    ASSERT_EQ(fresh.result.out, success);
    ASSERT_EQ(used.result.out, success);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fresh.out_dir)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(used.out_dir + "/" + name), read_file(entry.path().string()));
        ++files;
    }
    EXPECT_GT(files, 10u);
    EXPECT_NE(read_file(larger.out_dir + "/boot5501.bin").size(), 0u);
}

// Only what the network reaches is written, renumbered in order of first use:
// silence states 3, 4 first, then 1, 2 (ONE), then 0 (TWO's u after t); mean 3
// is shared by two states and written once; mean 4 and variance 3 are unused.
TEST(DeviceFiles, ModelFilesRenumberedInOrderOfFirstUse) {
    run r = compile("models", example_kit("models", exact_tables()), example_grammar);
    ASSERT_EQ(r.result.out, success);
    const std::string& d = r.out_dir;
    EXPECT_EQ(words_of(d + "/boot5506.bin"), words({2}));
    EXPECT_EQ(words_of(d + "/boot5507.bin"),
              words({40, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37,  // length, 10 model offsets
                     0, 0, 1, 9, 2, 3, 18, 2, 3, 27, 2, 3, 36, 4, 3,   // set 0: silence, o, e, t, u
                     0, 0, 1, 9, 2, 3, 18, 2, 3, 27, 2, 3, 36, 4, 3}));  // set 1
    EXPECT_EQ(words_of(d + "/boot5510.bin"),
              words({45, 3, -1, -2, -3, -4, -5, -6, -7, -8, 3, 11, 12, 13, 14, 15, 16, 17, 18,
                     3,  41, 42, 43, 44, 45, 46, 47, 48, 3,  21, 22, 23, 24, 25, 26, 27, 28,
                     3,  31, 32, 33, 34, 35, 36, 37, 38}));
    EXPECT_EQ(words_of(d + "/boot5511.bin"), words({5, 0, 4, 8, 15, 19}));
    EXPECT_EQ(words_of(d + "/boot5512.bin"),
              words({23, 1, 500, 0, 0, 1, 600, 0, 0, 2, 200, 1, 1, 300, 2, 2, 1, 400, 3, 2, 1, 100, 2, 1}));
    // The fixed mean offset on the first H = 2 components, saturating.
    EXPECT_EQ(words_of(d + "/boot5508.bin"), words({4, 32767, -32768, 13, 14, 14956, -2783, 7, 8, 14952, -2787, 3,
                                                    4, 14960, -2779, 11, 12}));
    EXPECT_EQ(words_of(d + "/boot5509.bin"),
              words({3, 109, 110, 111, 112, 101, 102, 103, 104, 105, 106, 107, 108}));
    EXPECT_EQ(words_of(d + "/boot5513.bin"), words({3, -13, -11, -12}));
    EXPECT_FALSE(file_exists(d + "/scale.bin"));
}

struct network_case {
    const char* name;
    const char* lexicon;
    const char* grammar;
    std::vector<std::string> args;
    const char* word_list;
    std::vector<std::uint16_t> triphones;
    std::vector<std::uint16_t> network;
};

TEST(DeviceFiles, NetworkShapes) {
    const std::vector<std::string> driver = {"", "1", "0", "1", "1", "0", "0", "2"};
    const std::vector<std::string> no_silence = {"", "1", "0", "0", "1", "0", "0", "2"};
    const std::vector<std::string> variants = {"", "3", "0", "0", "1", "0", "0", "2"};
    const network_case cases[] = {
        // One-phone words sharing their only triphone (o between boundaries).
        {"shared", "ONE o\nOH o\n", "start( _Entry ).\n_Entry ---> ONE | OH .\n", driver, "_SIL\nONE\nOH\n",
         words({255, 0}),
         words({39, 4, 4, 3, 2, 2, 11, 16, 21, 25, 29, 33, 0, 3, 1, 2, 3, 0, 3, 0, 1, 2, 0, 0x8001, 0, 0, 1, 0x8001,
                0, 2, 1, 0x8001, 0, 1, 0, 0x8003, 1, 2, 3, 0})},
        // Every path may be empty: the start node's silence entry is final.
        {"final-start", "ONE o\n", "start( _Entry ).\n_Entry ---> [ ONE ] .\n", driver, "_SIL\nONE\n",
         words({255, 0}),
         words({32, 4, 3, 2, 2, 2, 10, 14, 19, 23, 27, 0, 2, 1, 2, 0, 3, 0, 1, 2, 0, 0x8001, 0, 0, 1, 0x8001, 0, 1,
                0, 0x8002, 1, 2, 0})},
        // Without silence: no silence entries, the end node has no entries.
        {"no-silence", "TWO t u\n", "start( _Entry ).\n_Entry ---> TWO .\n", no_silence, "TWO\n",
         words({255, 1, 2}),
         words({21, 6, 2, 1, 2, 3, 9, 12, 15, 18, 0, 1, 1, 0, 1, 0, 2, 0x8000, 0, 1, 1, 0})},
        // Variant mode 3, two pronunciations: one variant TWO+1 with its own arc.
        {"variant", "TWO t u\nTWO t o\n", "start( _Entry ).\n_Entry ---> TWO .\n", variants, "TWO\nTWO+1\n",
         words({255, 1, 2, 1, 0}),
         words({31, 10, 4, 2, 2, 5, 11, 15, 19, 22, 25, 28, 0, 2, 1, 3, 0, 2, 0, 2, 2, 0x8000, 0, 1, 1, 0, 4,
                0x8000, 1, 3, 1, 2})},
    };
    for (const network_case& c : cases) {
        SCOPED_TRACE(c.name);
        run r = compile(std::string("shape-") + c.name, example_kit(std::string("shape-") + c.name, exact_tables(), c.lexicon),
                        c.grammar, c.args);
        EXPECT_EQ(r.result.out, success);
        EXPECT_EQ(r.result.status, 0);
        EXPECT_EQ(read_file(r.out_dir + "/boot5502.bin"), as_text(c.word_list));
        EXPECT_EQ(words_of(r.out_dir + "/boot5503.bin"), c.triphones);
        EXPECT_EQ(words_of(r.out_dir + "/boot5501.bin"), c.network);
    }
}

// Without "_qs.bin" the states are counted per (phone, set): with one
// emitting state per model, phone p in set s has state 2p + s.
TEST(DeviceFiles, ContextIndependentStatesWithoutQuestionFile) {
    auto tables = exact_tables();
    for (const char* tree_file : {"_qs.bin", "_qstbl.bin", "_tree.bin", "_treetbl.bin"}) tables.erase(tree_file);
    tables["LNG-5.bin"] = "u32 20\ni16 2 1 1 1\ni16 2 2 2 2\ni16 2 3 3 3\ni16 2 4 4 4\ni16 2 9 9 9\n";
    tables["LNG-6.bin"] = "u32 5\nu32 0 4 8 12 16\n";
    tables["LNG-10.bin"] = "u32 36\nu16 1 10 0 0 1 11 0 0 1 12 0 0 1 13 0 0 1 14 0 0 1 15 0 0 1 16 0 0 1 17 0 0 1 18 0 0\n";
    tables["LNG-11.bin"] = "u32 9\n";
    tables["LNG-4.bin"] = "u16 2\nu16 8 4\n";
    run r = compile("ci", example_kit("ci", tables), "start( _Entry ).\n_Entry ---> TWO .\n");
    EXPECT_EQ(r.result.out, success);
    EXPECT_EQ(words_of(r.out_dir + "/boot5503.bin"), words({255, 1, 2}));
    EXPECT_EQ(words_of(r.out_dir + "/boot5507.bin"),
              words({18, 6, 8, 10, 12, 14, 16, 0, 0, 4, 1, 8, 2, 0, 0, 4, 3, 8, 4}));
    // Old states 8 (silence), 2, 4, 3, 5 in that order.
    EXPECT_EQ(words_of(r.out_dir + "/boot5512.bin"),
              words({20, 1, 18, 0, 0, 1, 12, 0, 0, 1, 14, 0, 0, 1, 13, 0, 0, 1, 15, 0, 0}));
}

// 8-bit means: two components per word (j high, j + H low), the scale vector
// copied to scale.bin, no quantisation pass for them.
TEST(DeviceFiles, EightBitMeansArePacked) {
    auto tables = exact_tables();
    tables["LNG-1.bin"] = "u32 4 2 1 0 0 0 2 0 1\n";
    tables["LNG-3.bin"] = "u32 5\nu8 1 2 3 4 5 6 7 8 9 10 11 12 200 201 13 14 0 0 0 0\n";
    tables["scale.bin"] = "i16 1 2 3 4 5 6 7 -8\n";
    std::string kit = example_kit("eight-bit", tables);
    run r = compile("eight-bit", kit, example_grammar, {"", "1", "0", "1", "1", "1", "0", "2"});
    EXPECT_EQ(r.result.out, success);
    EXPECT_EQ(words_of(r.out_dir + "/boot5508.bin"),
              words({4, 200 << 8 | 13, 201 << 8 | 14, 5 << 8 | 7, 6 << 8 | 8, 1 << 8 | 3, 2 << 8 | 4, 9 << 8 | 11,
                     10 << 8 | 12}));
    EXPECT_EQ(words_of(r.out_dir + "/scale.bin"), words({1, 2, 3, 4, 5, 6, 7, -8}));
    EXPECT_EQ(words_of(r.out_dir + "/boot5516.bin"), words({1, 0, 1}));
    EXPECT_FALSE(file_exists(r.out_dir + "/mu.bin"));

    // The device switch must agree with 8-bit model data.
    run off = compile("eight-bit-off", kit, example_grammar);
    EXPECT_EQ(off.result.out, output_error);
    EXPECT_EQ(off.result.status, 1);
}

// 16-bit model data on a device that asks for 8-bit: the side models in the
// output directory are quantised. Components chosen for the three rounding
// branches: above 0x7FFF (-32768), above 0x7EFF (0x3FC0 shifted by 1) and the
// rounded high byte.
TEST(DeviceFiles, QuantisationOfSideModels) {
    std::string kit = example_kit("quantise", exact_tables());
    std::string out = fresh_directory("quantise-card");
    write_file(out + "/dim.bin", std::string("\x02\x00", 2));
    // mu.bin: N = 2 vectors of K = 4 components, little-endian.
    auto le = [](std::initializer_list<int> values) {
        std::string s;
        for (int v : values) {
            s += static_cast<char>(v & 0xFF);
            s += static_cast<char>((v >> 8) & 0xFF);
        }
        return s;
    };
    write_file(out + "/mu.bin", le({2, 0x4000, -32768, 0x3FC0, 0x0101, -0x2000, 100, 0x10, -3}));
    write_file(out + "/var.bin", le({1, 1, 2, 3, 0}));
    run r = compile("quantise", kit, example_grammar, {"", "1", "0", "1", "1", "1", "1", "2"}, out);
    EXPECT_EQ(r.result.out, success);
    EXPECT_EQ(words_of(out + "/mu.bin"), words({2, 0x407F, 0x8140, 0xE000, 0x00FF}));
    EXPECT_EQ(words_of(out + "/var.bin"), words({1, 0x4060, 0x4000}));
    EXPECT_EQ(words_of(out + "/scale.bin"), words({0, 0, 1, 6, 14, 13, 13, 0}));

    // Means only: the variance half of the scale vector stays 0, var.bin as it was.
    std::string only = fresh_directory("quantise-means-card");
    write_file(only + "/dim.bin", std::string("\x02\x00", 2));
    write_file(only + "/mu.bin", le({1, 1, 1, 1, 1}));
    write_file(only + "/var.bin", le({1, 7, 7, 7, 7}));
    run m = compile("quantise-means", kit, example_grammar, {"", "1", "0", "1", "1", "1", "0", "2"}, only);
    EXPECT_EQ(m.result.out, success);
    EXPECT_EQ(words_of(only + "/scale.bin"), words({14, 14, 14, 14, 0, 0, 0, 0}));
    EXPECT_EQ(words_of(only + "/var.bin"), words({1, 7, 7, 7, 7}));

    // Without dim.bin there is nothing to quantise against.
    run missing = compile("quantise-missing", kit, example_grammar, {"", "1", "0", "1", "1", "1", "0", "2"});
    EXPECT_EQ(missing.result.out, output_error);
}

// Without LNG-3.bin the means come from the cluster files, as 16-bit means
// even when the header says 8-bit: centre + residual of the next code.
TEST(DeviceFiles, MeansRebuiltFromClusterFiles) {
    auto tables = exact_tables();
    tables.erase("LNG-3.bin");
    tables["LNG-1.bin"] = "u32 4 2 1 0 0 0 2 0 1\n";
    tables["scale.bin"] = "i16 0 0 0 0 0 0 0 0\n";
    tables["cls_center.bin"] = "u16 2 0\ni16 1000 2000 3000 4000 -1000 -2000 -3000 -4000\n";
    tables["ROM2cls.bin"] = "u16 5 0\nu16 0 1 0 1 0\n";
    std::string codebook = "u16 16\ni16";
    for (int j = 0; j < 4; ++j)
        for (int code = 0; code < 16; ++code) codebook += " " + std::to_string(code * 10 + j);
    tables["fxercb.bin"] = codebook + "\n";
    tables["fxenc.bin"] = "u32 5\nu16 12816 30292 47768 65244 12816\n";   // codes 0, 1, 2, ... 15, 0, 1, 2, 3
    run r = compile("clusters", example_kit("clusters", tables), example_grammar);
    EXPECT_EQ(r.result.out, success);
    EXPECT_EQ(words_of(r.out_dir + "/boot5508.bin"),
              words({4, -880, -1869, -2858, -3847, -960, -1949, -2938, -3927, 1000, 2011, 3022, 4033, 1080, 2091,
                     3102, 4113}));
    EXPECT_FALSE(file_exists(r.out_dir + "/scale.bin"));
}

// Weight mode 2: external weights, the set of a state is its mixture count - 1.
TEST(DeviceFiles, ExternalWeightsBySetOfMixtureCount) {
    auto tables = exact_tables();
    tables["LNG-1.bin"] = "u32 4 2 0 0 1 0 2 0 1 2 0\n";
    tables["fxweight.cb"] = "u32 9\nu16 3\ni16 10 11 12 20 21 22 30 31 32\n";
    tables["LNG-10.bin"] = "u32 21\nu16 1 0 0\nu16 2 1 0 0 1\nu16 3 2 1 0 0 1 1\nu16 1 3 2\nu16 1 3 2\n";
    run r = compile("weights", example_kit("weights", tables), example_grammar);
    EXPECT_EQ(r.result.out, success);
    EXPECT_EQ(words_of(r.out_dir + "/boot5511.bin"), words({5, 0, 4, 8, 15, 25}));
    EXPECT_EQ(words_of(r.out_dir + "/boot5512.bin"),
              words({29, 1, 10, 0, 0, 1, 10, 0, 0, 2, 20, 1, 1, 21, 2, 2, 3, 30, 3, 2, 31, 2, 1, 32, 1, 2, 1, 10, 2,
                     1}));
}

// Generated models of every layout compile; a missing LNG-1.bin gives the
// default header (D 16, H 8, two sets, mean offset on).
TEST(DeviceFiles, GeneratedModelLayoutsCompile) {
    const char* configs[] = {
        "omit LNG-1.bin\n",
        "weight_mode = 1\nstates = 2-4\nmixtures = 1-4\n",
        "weight_mode = 1\npacked_heads = 1\n",
        "weight_mode = 2\npacked_heads = 1\nmixtures = 1-4\n",
        "per_set_matrix = 1\n",
        "tree = 0\nstates = 2-4\n",
        "cluster_means = 1\ncodebook = 256\n",
        "means_bits = 8\nvariances_bits = 8\n",
        "header_words = 10\n",
    };
    int n = 0;
    for (const char* cfg : configs) {
        SCOPED_TRACE(cfg);
        sources s = example_sources();
        s["model.cfg"] = cfg;
        std::string name = "layout" + std::to_string(n++);
        bool eight = std::string(cfg).find("bits = 8") != std::string::npos;
        run r = compile(name, build_language_kit(name, s), example_grammar,
                        {"", "1", "0", "1", "1", eight ? "1" : "0", eight ? "1" : "0", "2"});
        EXPECT_EQ(r.result.out, success);
        EXPECT_EQ(words_of(r.out_dir + "/boot5501.bin"), example_network);
        if (n == 1) {
            EXPECT_EQ(words_of(r.out_dir + "/boot5506.bin"), words({8}));
        }
    }
}

struct failure_case {
    const char* name;
    std::map<std::string, std::string> changed;   // tables replaced ("" = removed)
    const char* grammar;
    const char* lexicon;
    std::string expected;
};

TEST(DeviceFiles, FailuresEndWithOneLineAndStatusOne) {
    const char* g = example_grammar.c_str();
    const char* lex = "ONE o\nTWO t u\nEND e\n";
    const failure_case cases[] = {
        {"short-means", {{"LNG-3.bin", "u32 5\ni16 1 2 3 4\n"}}, g, lex, files_missing},
        {"no-variances", {{"LNG-7.bin", ""}}, g, lex, files_missing},
        {"short-silence", {{"LNG-4.bin", "u16 3\nu16 3 4\n"}}, g, lex, files_missing},
        {"eight-bit-with-offset", {{"LNG-1.bin", "u32 4 2 1 0 1 0 2 0 1\n"}}, g, lex, files_missing},
        {"short-header", {{"LNG-1.bin", "u32 4 2 0 0 1 0 2 0\n"}}, g, lex, files_missing},
        {"matrix-offset-past-matrices", {{"LNG-6.bin", "u32 5\nu32 0 9 18 27 45\n"}}, g, lex, files_missing},
        {"more-states-than-data", {{"LNG-11.bin", "u32 24\n"}}, g, lex, files_missing},
        {"unknown-word", {}, "start( _Entry ).\n_Entry ---> THREE .\n", lex, does_not_fit},
        {"32-phone-word", {}, "start( _Entry ).\n_Entry ---> ONE .\n",
         "ONE o o o o o o o o o o o o o o o o o o o o o o o o o o o o o o o o\n", does_not_fit},
        {"tree-with-one-state", {{"_treetbl.bin", "u32 40\nu32 8 8 8 8 8 8 8 8 1 0\n"}}, g, lex, output_error},
        {"mean-past-table", {{"LNG-10.bin", "u32 23\nu16 1 100 7 0\nu16 2 200 1 0 300 0 1\nu16 1 400 2 1\n"
                                            "u16 1 500 3 2\nu16 1 600 3 2\n"}},
         g, lex, output_error},
        {"question-past-table", {{"_qstbl.bin", "u32 1 2\n"}}, g, lex, output_error},
        {"tree-past-table", {{"_treetbl.bin", "u32 44\nu32 8 8 8 8 8 8 8 8 2 0 9\n"}}, g, lex, output_error},
        {"silence-matrix-size", {{"LNG-4.bin", "u16 2\nu16 3 4\n"}}, g, lex, output_error},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tables = exact_tables();
        for (const auto& [file, body] : c.changed) {
            if (body.empty()) tables.erase(file);
            else tables[file] = body;
        }
        std::string name = std::string("fail-") + c.name;
        run r = compile(name, example_kit(name, tables, c.lexicon), c.grammar);
        EXPECT_EQ(r.result.out, c.expected);
        EXPECT_EQ(r.result.status, 1);
        // The model files of a write step that fails on the data are not
        // written at all, rather than half.
        if (c.expected == output_error) {
            for (const char* model_file : {"boot5507.bin", "boot5508.bin", "boot5509.bin", "boot5510.bin",
                                           "boot5511.bin", "boot5512.bin", "boot5513.bin", "boot5516.bin"})
                EXPECT_FALSE(file_exists(r.out_dir + "/" + model_file)) << model_file;
        }
    }
}

TEST(DeviceFiles, MissingLexiconOrUnwritableDirectory) {
    std::string kit = example_kit("missing", exact_tables());
    run fine = compile("missing-ok", kit, example_grammar);
    EXPECT_EQ(fine.result.out, success);

    // The output directory must exist: nothing is created.
    run no_dir = compile("missing-dir", kit, example_grammar, {"", "1", "0", "1", "1", "0", "0", "2"},
                         fine.out_dir + "/not-there");
    EXPECT_EQ(no_dir.result.out, output_error);
    EXPECT_EQ(no_dir.result.status, 1);

    for (const char* file : {"LNG-12.bin", "LNG-14.bin"}) {
        SCOPED_TRACE(file);
        std::string name = std::string("missing-") + file;
        std::string lacking = example_kit(name, exact_tables());
        std::filesystem::remove(lacking + file);
        run r = compile(name, lacking, example_grammar);
        EXPECT_EQ(r.result.out, files_missing);
        EXPECT_EQ(r.result.status, 1);
    }
}

// The fixed mean offset has eleven values: a model whose half dimension is
// larger cannot take it and is refused instead of reading past the table.
TEST(DeviceFiles, MeanOffsetNeedsAtMostElevenComponents) {
    auto tables = exact_tables();
    auto vectors = [](int count, int dimension) {
        std::string t = "u32 " + std::to_string(count) + "\ni16";
        for (int i = 0; i < count * dimension; ++i) t += " " + std::to_string(i);
        return t + "\n";
    };
    for (int half : {11, 12}) {
        SCOPED_TRACE(half);
        tables["LNG-1.bin"] = "u32 " + std::to_string(2 * half) + " " + std::to_string(half) + " 0 0 1 0 2 0 1\n";
        tables["LNG-3.bin"] = vectors(5, 2 * half);
        tables["LNG-7.bin"] = vectors(4, 2 * half);
        std::string name = "offset" + std::to_string(half);
        run r = compile(name, example_kit(name, tables), example_grammar);
        EXPECT_EQ(r.result.out, half == 11 ? success : output_error);
        if (half == 11) {
            std::vector<std::uint16_t> means = words_of(r.out_dir + "/boot5508.bin");
            ASSERT_EQ(means.size(), 1u + 4 * 22);
            // Mean 3 first: component 10 is 3 * 22 + 10 = 76, plus the eleventh offset 91.
            EXPECT_EQ(means[1 + 10], 76 + 91);
            EXPECT_EQ(means[1 + 11], 77);
        }
    }
}

// The device indexes its files with 16-bit offsets: a network that would
// pass 65535 words is refused, never written with wrapped offsets. 256 words
// followed by the same 256 words: every word-ending entry of the first half
// lists 257 successors.
TEST(DeviceFiles, NetworkBeyondSixteenBitOffsetsIsRefused) {
    sources s = example_sources();
    std::string lexicon, alternatives;
    for (int i = 0; i < 256; ++i) {
        std::string word = std::string("W") + char('A' + i / 26 % 26) + char('A' + i % 26) + char('A' + i / 676);
        lexicon += word + " o\n";
        alternatives += (i ? " | " : "") + word;
    }
    s["lexicon.dict"] = lexicon;
    s["model.cfg"] = model_cfg(exact_tables());
    std::string kit = build_language_kit("big", s);
    run small = compile("big-small", kit, "start( _Entry ).\n_Entry ---> ( " + alternatives + " ) .\n");
    EXPECT_EQ(small.result.out, success);
    run big = compile("big", kit,
                      "start( _Entry ).\n_Entry ---> ( " + alternatives + " ) ( " + alternatives + " ) .\n");
    EXPECT_EQ(big.result.out, output_error);
    EXPECT_EQ(big.result.status, 1);
}

// The state records, means, variances and Gaussian constants are opened at
// load and read only when the model files are written. A file cut shorter in between
// fails that read cleanly; left alone, the tables hold the files' words.
TEST(DeviceFiles, ModelVectorsAreReadWhenWritten) {
    for (const char* cut : {"", "LNG-10.bin", "LNG-3.bin", "LNG-7.bin", "LNG-2.bin"}) {
        SCOPED_TRACE(cut);
        const std::string kit = example_kit(std::string("vectors") + cut, exact_tables());
        netcomp::compiler_context context;
        ASSERT_EQ(netcomp::load_language_files(context, kit, "", "", "", 1, 2), 0);
        if (*cut) std::filesystem::resize_file(kit + "/" + cut, 6);
        EXPECT_EQ(netcomp::bring_in_tables(context.model), *cut == '\0');
        if (*cut == '\0') {
            EXPECT_EQ(context.model.mean_count, 5u);
            EXPECT_EQ(context.model.state_offsets, (std::vector<std::uint32_t>{0, 4, 11, 15, 19, 23}));
            EXPECT_EQ(context.model.gconsts, (std::vector<std::int16_t>{-11, -12, -13, -14}));
        }
    }
}

}  // namespace
