// quorvel-langkit as a user runs it: what it writes, byte for byte, and how it
// refuses bad sources.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/scramble.h"
#include "platform/platform.h"
#include "tests/tools/langkit_support.h"

namespace {

// Runs the kit builder as a separate process and checks its exit status, its messages and the
// bytes of the files it writes. A test takes small_kit, changes some sources, writes them with
// write_kit and runs the builder from src to out in the same fresh folder, so no output of an
// earlier round is left. bytes and u32 spell out expected binary content, and as_warnings turns
// expected error lines into their warning form. Status 0 means a kit was built, 1 that the sources
// were refused and 2 that the command line was wrong. The last two tests use the larger example
// kit.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Lowest byte first, whatever the byte order of the machine running the test: 16 becomes the bytes
// 16, 0, 0, 0.
std::string u32(std::uint32_t v) { return bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }

TEST(Langkit, UsageWithoutTwoArguments) {
    // A wrong call ends with 2 and prints its usage on standard error; asking for help prints the
    // same line on standard output and ends with 0.
    auto r = run_program(QV_LANGKIT, {"only-one"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY\n");
    EXPECT_EQ(r.out, "");
}

TEST(Langkit, HelpAndVersion) {
    for (const char* word : {"-h", "--help"}) {
        auto r = run_program(QV_LANGKIT, {word});
        EXPECT_EQ(r.status, 0) << word;
        // rfind with position 0 can match only at the start, so this tests a prefix. Further help
        // text may follow the usage line.
        EXPECT_EQ(r.out.rfind("usage: quorvel-langkit SOURCE_FOLDER OUTPUT_DIRECTORY\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    auto version = run_program(QV_LANGKIT, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("quorvel-langkit (QuorvelCompiler) v2.004") + platform::version_suffix + "\n");
}

// How content is used depends on the loop that reads it. The first table's loop removes the file
// for ""; the rules loop writes content as it is, so "" there would make an empty file.
struct bad_source {
    std::string file;     // replaced source file
    std::string content;  // "" removes the file
    std::string message;  // exact standard error
};

TEST(Langkit, BadSourcesAreReportedWithFileAndLineAndNothingIsWritten) {
    const bad_source cases[] = {
        {"words.txt", "", "words.txt: required file is missing\n"},
        {"magic.txt", "# wake word\nHAUSGEIST HAUSGAST AUSGEIST MAUSGEIST HAUSKEIST HAUSGEIZ RAUSGEIST HAUSGAST\nLICHT A B C D E F\n",
         "magic.txt:3: magic word LICHT has 6 variants, at least seven are needed\n"},
        {"lexicon.dict", "LICHT l ih ch t\nAN a x\n", "lexicon.dict:2: phone x is not in phones.txt\n"},
        {"lexicon.dict", "LICHT l\nOFEN a\n", "lexicon.dict:2: letter 'O' of OFEN is not in letters.txt\n"},
        {"lexicon.dict", "# comment\n\nAN a n\nAN\n", "lexicon.dict:4: word AN has no phones\n"},
        {"lexicon.dict", "# only a comment\n", "lexicon.dict: no entries\n"},
        {"LNG-44.bin.ext", "( EINS )\n@END\nEINS 1\nEINS 2\n", "LNG-44.bin.ext:4: spoken word EINS is listed twice\n"},
        {"LNG-44.bin.ext", "( EINS )\n@END\nEINS eins\n", "LNG-44.bin.ext:3: value 'eins' is not an integer\n"},
        {"LNG-44.bin.ext", "( EINS )\n@END\nEINS 2147483648\n",
         "LNG-44.bin.ext:3: value 2147483648 is outside -2147483648 ... 2147483647\n"},
        {"LNG-44.bin.ext", "( EINS )\n@END\nEINS\n", "LNG-44.bin.ext:3: expected WORD VALUE\n"},
        {"extensions.txt", "ZAHL\n", "extensions.txt:1: expected NAME FILE\n"},
        {"extensions.txt", "ZAHL LNG-45.bin\n", "extensions.txt:1: source LNG-45.bin.ext is missing\n"},
        {"extensions.txt", "ZAHL LNG-12.bin\n", "extensions.txt:1: file name LNG-12.bin is taken by another file\n"},
        {"extensions.txt", "ZAHL ../x.bin\n", "extensions.txt:1: file name ../x.bin is not a plain file name\n"},
        {"extensions.txt", "ZAHL LNG-44.bin\nZAHL LNG-44.bin\n", "extensions.txt:2: extension ZAHL is listed twice\n"},
        {"phones.txt", "a aa a\n", "phones.txt:1: phone a is listed twice\n"},
        {"letters.txt", "A\nB CH\n", "letters.txt:2: letter 'CH' is not a single character\n"},
        {"letters.txt", "A B A\n", "letters.txt:1: letter 'A' is listed twice\n"},
        {"model.cfg", "", "model.cfg: required file is missing\n"},
        {"model.cfg", "sets = zwei\n", "model.cfg:1: sets 'zwei' is not an integer\n"},
        {"model.cfg", "seed = 1\ncolour = red\n", "model.cfg:2: unknown key colour\n"},
        {"model.cfg", "sets = 17\n", "model.cfg:1: sets 17 is outside 1 ... 16\n"},
        {"model.cfg", "dimension = 15\n", "model.cfg:1: dimension must be even\n"},
        {"model.cfg", "mixtures = 4-2\n", "model.cfg:1: mixtures range 4-2 runs backwards\n"},
        {"model.cfg", "sets 2\n", "model.cfg:1: expected KEY = VALUE\n"},
        {"model.cfg", "table LNG-5.bin\nu16 1\n", "model.cfg:1: table LNG-5.bin has no end line\n"},
        {"model.cfg", "table LNG-5.bin\nf32 1\nend\n", "model.cfg:2: table line must start with u8, i8, u16, i16, u32 or i32\n"},
        {"model.cfg", "table LNG-5.bin\nu8 256\nend\n", "model.cfg:2: value 256 is outside 0 ... 255\n"},
        {"model.cfg", "weight_mode = 0\npacked_heads = 1\n", "model.cfg: packed_heads needs weight_mode 1 or 2\n"},
        {"rules.txt", "a -> a\n", "phoneset.txt: required with rules.txt\n"},
    };
    for (const auto& c : cases) {
        // A new copy for each round, so that one case's change does not reach the next.
        auto files = small_kit();
        if (c.content.empty()) files.erase(c.file);
        else files[c.file] = c.content;
        std::string dir = write_kit("langkit-bad", files);
        auto r = run_langkit(dir + "/src", dir + "/out");
        EXPECT_EQ(r.status, 1) << c.message;
        // The comparison is exact, so a refused kit must not print the warnings about unpronounced
        // words that small_kit otherwise causes.
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        // Not even the folder may exist, so the builder has to finish its checks before it creates
        // the output directory.
        EXPECT_FALSE(file_exists(dir + "/out")) << c.message;
    }
}

TEST(Langkit, RuleSourcesAreChecked) {
    // Names are checked against different lists. The parts of a_q must be in phones.txt, while the
    // target of a rule must be in phoneset.txt: aa is a phone of the small kit and is still
    // refused. Q is unknown because letters.txt does not have it.
    const bad_source cases[] = {
        {"phoneset.txt", "a LOUD\n", "phoneset.txt:1: attribute LOUD is not VOICED, UNVOICED, SHORT_PAUSE or NO_ATTRIBUTE\n"},
        {"phoneset.txt", "a_q VOICED\n", "phoneset.txt:1: phone q is not in phones.txt\n"},
        {"rules.txt", "A prev1=Q -> a\n", "rules.txt:1: value 'Q' of prev1 is unknown\n"},
        {"rules.txt", "A side1=B -> a\n", "rules.txt:1: condition side1=B is not prevN=, nextN= or histN= (N = 1 ... 4)\n"},
        {"rules.txt", "A -> aa\n", "rules.txt:1: phone aa is not in phoneset.txt\n"},
        {"rules.txt", "A a\n", "rules.txt:1: expected LETTER [CONDITION ...] -> PHONE\n"},
    };
    for (const auto& c : cases) {
        auto files = small_kit();
        // Both files are set before the case replaces one of them, because rules.txt is refused
        // without phoneset.txt.
        files["phoneset.txt"] = "a VOICED\n";
        files["rules.txt"] = "A -> a\n";
        files[c.file] = c.content;
        std::string dir = write_kit("langkit-bad-rules", files);
        auto r = run_langkit(dir + "/src", dir + "/out");
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(file_exists(dir + "/out")) << c.message;
    }
}

// The small kit's words that no lexicon entry pronounces, named once each.
const std::string small_kit_unpronounced =
    "words.txt:5: word HAUSGAST has no pronunciation in lexicon.dict\n"
    "words.txt:6: word AUSGEIST has no pronunciation in lexicon.dict\n"
    "words.txt:7: word MAUSGEIST has no pronunciation in lexicon.dict\n"
    "words.txt:8: word HAUSKEIST has no pronunciation in lexicon.dict\n"
    "words.txt:9: word HAUSGEIZ has no pronunciation in lexicon.dict\n"
    "words.txt:10: word RAUSGEIST has no pronunciation in lexicon.dict\n";

// Puts "warning: " before each line and keeps the line feeds, so "a\nb\n" becomes "warning:
// a\nwarning: b\n". The text must end with a line feed, as the end of a line is taken from the
// next one found; empty text gives an empty result.
std::string as_warnings(const std::string& lines) {
    std::string out;
    for (std::size_t start = 0; start < lines.size();) {
        // One past the line feed, so the copied piece includes it and the next line starts there.
        // For "a\nb\n" the pieces run from 0 to 2 and from 2 to 4.
        std::size_t end = lines.find('\n', start) + 1;
        out += "warning: " + lines.substr(start, end - start);
        start = end;
    }
    return out;
}

// A word the lexicon cannot pronounce fails every compile that uses it: a
// warning naming it, or with --strict an error.
TEST(Langkit, UnpronouncedWordsAreNamed) {
    std::string dir = write_kit("langkit-unpronounced", small_kit());
    auto warned = run_langkit(dir + "/src", dir + "/out");
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, as_warnings(small_kit_unpronounced));
    // The same sources go to a second output folder, so the kit built above cannot hide one
    // written here. The messages lose their prefix when they count as errors.
    auto strict = run_program(QV_LANGKIT, {"--strict", dir + "/src", dir + "/strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, small_kit_unpronounced);
    EXPECT_FALSE(file_exists(dir + "/strict"));
}

// One run names every missing required file and the first fault of every
// part that does not depend on another faulty one.
TEST(Langkit, ReportsAllFaultsOfARun) {
    // Two required files go missing at once; stopping at the first would leave out the line for
    // model.cfg.
    auto missing = small_kit();
    missing.erase("magic.txt");
    missing.erase("model.cfg");
    std::string dir = write_kit("langkit-all-missing", missing);
    auto r = run_langkit(dir + "/src", dir + "/out");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "magic.txt: required file is missing\nmodel.cfg: required file is missing\n");

    // Both files are present but faulty, and neither needs the other, so both faults have to
    // appear in one run.
    auto faulty = small_kit();
    faulty["magic.txt"] = "HAUSGEIST HAUSGAST\n";
    faulty["extensions.txt"] = "ZAHL\n";
    dir = write_kit("langkit-all-faults", faulty);
    r = run_langkit(dir + "/src", dir + "/out");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "magic.txt:1: magic word HAUSGEIST has 1 variants, at least seven are needed\n"
              "extensions.txt:1: expected NAME FILE\n");
    EXPECT_FALSE(file_exists(dir + "/out"));

    // Unlike the files above, extensions.txt is optional: the build succeeds with a warning. The
    // text is searched for, not compared, because the warnings about unpronounced words are
    // printed too.
    auto no_extensions = small_kit();
    no_extensions.erase("extensions.txt");
    dir = write_kit("langkit-no-extensions", no_extensions);
    r = run_langkit(dir + "/src", dir + "/out");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: extensions.txt: missing: the kit gets no extension list"), std::string::npos)
        << r.err;
}

TEST(Langkit, TextFilesAreWrittenAsTheCompilerReadsThem) {
    auto files = small_kit();
    // The carriage return has to survive into LNG-22.bin unchanged.
    files["words22.txt"] = "EXTRA\r\n";
    // Files under copies/ go into the kit byte for byte, here with a zero byte and 255 to catch
    // any handling as text.
    files["copies/LNG-40.bin"] = bytes({0, 1, 2, 255});
    std::string dir = write_kit("langkit-text", files);
    auto r = run_langkit(dir + "/src", dir + "/out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, as_warnings(small_kit_unpronounced));
    const std::string out = dir + "/out/";
    EXPECT_EQ(read_file(out + "LNG-41.bin"), files["words.txt"]);
    EXPECT_EQ(read_file(out + "LNG-22.bin"), "EXTRA\r\n");
    EXPECT_EQ(read_file(out + "LNG-13.bin"), "a\naa\nai\nau\nax\nch\ng\nh\nih\nk\nl\nm\nn\ns\nt\n");
    // One letter per line in the order of letters.txt, not sorted: Z stays before W.
    EXPECT_EQ(read_file(out + "LNG-14.bin"), "A\nB\nC\nD\nE\nG\nH\nI\nK\nL\nM\nN\nR\nS\nT\nU\nZ\nW\n");
    EXPECT_EQ(read_file(out + "LNG-43.bin"), "ZAHL LNG-44.bin\n");
    // Magic word and every variant followed by a scrambled blank; 'H' = 72 is
    // stored as 72 - 42.
    std::string magic = read_file(out + "LNG-21.bin");
    // The numbers are decimal text with a blank between them: H, A and U are 72, 65 and 85, and
    // less 42 they give 30, 23 and 43. The comment line of magic.txt does not reach the file.
    EXPECT_EQ(magic.substr(0, 9), "30 23 43 ");
    EXPECT_EQ(magic, formats::scramble::encode_line("HAUSGEIST HAUSGAST AUSGEIST MAUSGEIST HAUSKEIST HAUSGEIZ RAUSGEIST HAUSGAST ",
                                           formats::scramble::table_key) + "\n");
    // One token per line, the line key growing from 7; '(' = 40 -> 33.
    std::string ext;
    unsigned key = formats::scramble::first_line_key;
    // The @END line is scrambled like the others and uses up a key: the lines before it take 7 to
    // 11, @END takes 12 and "EINS 1" takes 13.
    for (const char* line : {"(", "EINS", "|", "ZWEI", ")", "@END", "EINS 1", "ZWEI -2"})
        ext += formats::scramble::encode_line(line, key++) + "\n";
    EXPECT_EQ(read_file(out + "LNG-44.bin"), ext);
    // A number written out by hand, so that the expectation does not rest on encode_line alone.
    EXPECT_EQ(ext.substr(0, 3), "33\n");
    EXPECT_EQ(read_file(out + "LNG-40.bin"), bytes({0, 1, 2, 255}));
    EXPECT_EQ(read_file(out + "LNG-0.bin"), "Quorvel language kit: LNG-0.bin\n");
    for (const char* name : {"LNG-15.bin", "LNG-16.bin", "LNG-17.bin", "LNG-18.bin", "LNG-19.bin", "LNG-20.bin"})
        EXPECT_TRUE(file_exists(out + name)) << name;
}

TEST(Langkit, LexiconSharesWordPrefixesAndScriptPrefixes) {
    auto files = small_kit();
    files["phones.txt"] = "a b c\n";
    files["letters.txt"] = "A B\n";
    // BA is listed first but stored last: the file is ordered by word, which brings words with a
    // common beginning together. The two entries of AB keep their source order, which decides
    // their pronunciation numbers.
    files["lexicon.dict"] = "BA b a\nAB a b\nAB a b c\nABA a\n";
    std::string dir = write_kit("langkit-lexicon", files);
    ASSERT_EQ(run_langkit(dir + "/src", dir + "/out").status, 0);
    const std::string data =
        bytes({0xFF, 'A', 'B', 0x84, 0x80, 0, 0x81, 1}) +        // AB: insert a at 0, b at 1
        bytes({0xFF, 0xFE, 0x83, 4, 0x82, 2}) +                   // AB again: both letters shared, keep 4 script bytes
        bytes({0xFF, 0xFE, 'A', 0x81, 2}) +                       // ABA: keep the first insert
        bytes({0xFF, 'B', 'A', 0x84, 0x80, 1, 0x81, 0});          // BA: nothing shared
    // The length in front does not count its own four bytes. The entries take 8, 6, 5 and 8 bytes,
    // so it is 27.
    EXPECT_EQ(read_file(dir + "/out/LNG-12.bin"), u32(static_cast<std::uint32_t>(data.size())) + data);
}

TEST(Langkit, WideLettersStoreWordsAsLetterCodes) {
    auto files = small_kit();
    files["phones.txt"] = "a l\n";
    // A letter's code is its place in this list counted from 1: A is 1, L is 2 and \xC4 is 3.
    files["letters.txt"] = "A L \xC4\n";
    files["lexicon.dict"] = "\xC4L a l\nAL a l\n";
    std::string dir = write_kit("langkit-wide", files);
    ASSERT_EQ(run_langkit(dir + "/src", dir + "/out").status, 0);
    // AL is stored as 1 2 and comes before \xC4L, stored as 3 2, although the dictionary lists it
    // second. The words share no first letter, but their phones are the same, so the second entry
    // keeps the whole four-byte script of the first.
    const std::string data = bytes({0xFF, 1, 2, 0x84, 0x80, 0, 0x81, 1}) + bytes({0xFF, 3, 2, 0x81, 4});
    EXPECT_EQ(read_file(dir + "/out/LNG-12.bin"), u32(static_cast<std::uint32_t>(data.size())) + data);
}

TEST(Langkit, ModelTablesCanBeGivenExactly) {
    auto files = small_kit();
    // With generate = 0 the kit gets the tables written here and no generated ones, which is why
    // LNG-5.bin must be missing at the end. A table may change its number type from line to line,
    // and a line may hold several values.
    files["model.cfg"] =
        "generate = 0\n"
        "table LNG-4.bin\n"
        "u16 3\n"
        "u16 7 8\n"
        "i16 -1\n"
        "end\n"
        "table LNG-1.bin\n"
        "i32 16 8 0 0 1 0 2 0 1\n"
        "u8 255\n"
        "end\n";
    std::string dir = write_kit("langkit-tables", files);
    ASSERT_EQ(run_langkit(dir + "/src", dir + "/out").status, 0);
    // Little-endian without padding or a count in front: 3 is stored as 3, 0 and -1 as 255, 255.
    EXPECT_EQ(read_file(dir + "/out/LNG-4.bin"), bytes({3, 0, 7, 0, 8, 0, 0xFF, 0xFF}));
    EXPECT_EQ(read_file(dir + "/out/LNG-1.bin"),
              u32(16) + u32(8) + u32(0) + u32(0) + u32(1) + u32(0) + u32(2) + u32(0) + u32(1) + bytes({255}));
    EXPECT_FALSE(file_exists(dir + "/out/LNG-5.bin"));
}

TEST(Langkit, ModelHeaderFollowsTheConfiguration) {
    struct header_case {
        std::string config;
        std::string header;
    };
    // The second word is half the dimension, 12 giving 6 and the default 16 giving 8. The third
    // and fourth become 1 for 8-bit means and variances, and the seventh is the number of sets, 2
    // unless set. header_words sets the length: 9 ends the header after the ninth word, 10 adds
    // the weight mode, and 0 leaves it empty.
    const header_case cases[] = {
        {"dimension = 12\nsets = 3\nper_set_matrix = 1\nweight_mode = 1\npacked_heads = 1\nmeans_bits = 8\n",
         u32(12) + u32(6) + u32(1) + u32(0) + u32(0) + u32(0) + u32(3) + u32(1) + u32(1) + u32(1) + u32(1)},
        {"header_words = 9\nvariances_bits = 8\n",
         u32(16) + u32(8) + u32(0) + u32(1) + u32(1) + u32(0) + u32(2) + u32(0) + u32(1)},
        {"weight_mode = 2\nheader_words = 10\n",
         u32(16) + u32(8) + u32(0) + u32(0) + u32(1) + u32(0) + u32(2) + u32(0) + u32(1) + u32(2)},
        {"header_words = 0\n", ""},
    };
    for (const auto& c : cases) {
        auto files = small_kit();
        files["model.cfg"] = c.config;
        std::string dir = write_kit("langkit-header", files);
        ASSERT_EQ(run_langkit(dir + "/src", dir + "/out").status, 0) << c.config;
        EXPECT_EQ(read_file(dir + "/out/LNG-1.bin"), c.header) << c.config;
        // The search text fits both means_bits and variances_bits, so scale.bin must exist when
        // either table has 8 bits and be absent otherwise.
        EXPECT_EQ(file_exists(dir + "/out/scale.bin"), c.config.find("_bits = 8") != std::string::npos) << c.config;
    }
}

TEST(Langkit, OmittedAndCopiedFilesOverrideTheGeneratedOnes) {
    auto files = small_kit();
    // omit takes a file out of the kit that would otherwise be generated. The copied LNG-1.bin
    // replaces the generated header even though its five bytes are no header at all: copies are
    // not checked for content.
    files["model.cfg"] = "omit LNG-3.bin\n";
    files["copies/LNG-1.bin"] = "short";
    std::string dir = write_kit("langkit-override", files);
    ASSERT_EQ(run_langkit(dir + "/src", dir + "/out").status, 0);
    EXPECT_FALSE(file_exists(dir + "/out/LNG-3.bin"));
    EXPECT_EQ(read_file(dir + "/out/LNG-1.bin"), "short");
}

TEST(Langkit, TwoBuildsGiveIdenticalBytes) {
    const std::string kit = std::string(QV_SOURCE_ROOT) + "/examples/kit";
    std::string dir = fresh_directory("langkit-determinism");
    ASSERT_EQ(run_langkit(kit, dir + "/one").status, 0);
    ASSERT_EQ(run_langkit(kit, dir + "/two").status, 0);
    int compared = 0;
    // Goes through the first build's files. One that the second build lacks reads as "" and so
    // differs from any file with content.
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/one")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(read_file(dir + "/one/" + name), read_file(dir + "/two/" + name)) << name;
        ++compared;
    }
    // Without a lower limit the loop would also pass on an empty or nearly empty folder.
    EXPECT_GT(compared, 20);
    // A different seed gives a different model.
    auto files = small_kit();
    std::string a = write_kit("langkit-seed", files);
    ASSERT_EQ(run_langkit(a + "/src", a + "/one").status, 0);
    // Just model.cfg changes, from seed 7 to 8, and the source folder stays the same, so the seed
    // alone accounts for a different tree.
    write_file(a + "/src/model.cfg", "seed = 8\n");
    ASSERT_EQ(run_langkit(a + "/src", a + "/two").status, 0);
    EXPECT_NE(read_file(a + "/one/_tree.bin"), read_file(a + "/two/_tree.bin"));
}

TEST(Langkit, SampleKitRunsThroughTheCompiler) {
    // The kit is not built here but expected in the build tree. The check stops the test early,
    // before a missing kit shows up as a puzzling compiler error.
    const std::string kit = std::string(QV_BINARY_ROOT) + "/sample-kit/";
    ASSERT_TRUE(file_exists(kit + "LNG-12.bin"));
    std::string dir = fresh_directory("langkit-sample");
    std::filesystem::create_directories(dir + "/SD");  // the network compiler writes before the card set exists
    // The last argument makes the test's own folder the working directory, so files the compiler
    // writes to relative paths stay inside it.
    auto r = run_program(QV_COMPILER, {"-d", kit, "-c", std::string(QV_SOURCE_ROOT) + "/examples/example.cfg", "-s", dir + "/SD"},
                    dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The spelling has to match what the compiler prints, so it must not be corrected here alone.
    EXPECT_NE(r.out.find(" Language files sucessfully loaded \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" has been sucessfully ended\n"), std::string::npos) << r.out;
    EXPECT_TRUE(file_exists(dir + "/SD/boot5521.bin"));
}

}  // namespace
