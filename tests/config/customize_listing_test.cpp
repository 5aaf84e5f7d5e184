// The customisation listing (option -u) as a user gets it: the file's bytes,
// the console output and the exit status of real runs.

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/grammar/grammar_test_support.h"
#include "tests/support/test_support.h"

namespace {

const std::string preamble = std::string("\n   +---+ QuorvelCompiler  - v2.004") + platform::version_suffix +
                             " +---+  \n" +
                             "\n There is absolutely no warranty; not even for MERCHANTABILITY or FITNESS FOR A "
                             "PARTICULAR PURPOSE\n" +
                             " No warranty for any damage to the user, his computer or system, his programs, its "
                             "healthy.\n";

std::string generating(const std::string& path) { return "\n Generating file for possible Options >" + path + "<\n"; }
const std::string closing = "\n\n QuorvelCompiler has been sucessfully ended\n";

// The listing is a text file: line ends and version suffix of the platform.
std::string as_written(std::string text) {
    const std::string linux_version = " (Linux Version)";
    text.replace(text.find(linux_version), linux_version.size(), platform::version_suffix);
    if (!platform::is_windows) return text;
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

const std::string sample_listing = read_file(QV_SOURCE_ROOT "/tests/config/customize_listing_sample_kit.txt");
const std::string option_part = sample_listing.substr(0, sample_listing.find("[__COMMAND:]"));

using grammar_test::build_kit;

TEST(CustomizeListing, SampleKitListingWithoutConfiguration) {
    const std::string work = fresh_directory("customize-listing-sample");
    const std::string listing = work + "/options.txt";
    write_file(listing, std::string(20000, 'x'));  // an older, longer file is replaced
    program_result r = run_program(QV_COMPILER, {"-d", QV_BINARY_ROOT "/sample-kit", "-u", listing});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find(closing) + closing.size()), preamble + generating(listing) + closing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(listing), as_written(sample_listing));
}

struct listing_case {
    const char* name;
    const char* kit;
    std::string magic_table;  // replaces LNG-21.bin when not "-"
    std::string words_part;   // the listing after the option part
    std::string out_tail;     // console output after the progress line, up to the closing line
    int status;
};

TEST(CustomizeListing, WordSectionsAndExtensions) {
    const std::string work = fresh_directory("customize-listing-kits");
    const std::string extension_error =
        "\n  ! Error: This Version of quorvelcompiler needs Glossant > V2.026\n EC:21\n\n QuorvelCompiler has is "
        "ended with errors.\n";
    const std::vector<listing_case> cases = {
        // AN_1 and HAL_LO lose their underscores: each stripped word takes out
        // the first equal command word, and HALLO leaves the magic words.
        {"exclusions", "listing", "-",
         "[__COMMAND:]\nLICHT\nAN1\nAUS\nHALLO\n[__MAGIC_WORD:]\nSERVUS\n[EXTENSIONS]\nZAHL\n", closing, 0},
        {"empty magic-word table", "listing", "",
         "[__COMMAND:]\nLICHT\nAN1\nAUS\nHALLO\n[__MAGIC_WORD:]\n[EXTENSIONS]\nZAHL\n", closing, 0},
        {"no extension list", "limited", "-",
         "[__COMMAND:]\nKALLO\nBALLO\nWALLO\nLICHT\nAN\nAUS\n[__MAGIC_WORD:]\nHALLO\n", extension_error, 21},
    };
    for (const listing_case& c : cases) {
        const std::string language = build_kit(work, c.kit);
        if (c.magic_table != "-") write_file(language + "/LNG-21.bin", c.magic_table);
        const std::string listing = work + "/options.txt";
        program_result r = run_program(QV_COMPILER, {"-d", language, "-u", listing});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out.substr(0, r.out.find(c.out_tail) + c.out_tail.size()),
                  preamble + generating(listing) + c.out_tail)
            << c.name;
        EXPECT_EQ(read_file(listing), as_written(option_part + c.words_part)) << c.name;
    }
}

TEST(CustomizeListing, UncreatableFileEndsWithStatus12) {
    const std::string work = fresh_directory("customize-listing-fail");
    const std::string listing = work + "/missing-directory/options.txt";
    program_result r = run_program(QV_COMPILER, {"-d", QV_BINARY_ROOT "/sample-kit", "-u", listing});
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(r.out, preamble + generating(listing));
    EXPECT_EQ(r.err, "File : \"" + listing + " \" can not be opened\n");
}

}  // namespace
