// The configuration text edited in place: unchanged lines stay byte for
// byte, and what the compiler reads from the result is what was asked for.
#include <gtest/gtest.h>

#include "check/source_lines.h"
#include "config/config_file.h"
#include "studio/config_text.h"
#include "studio/zip.h"
#include "tests/support/test_support.h"

namespace {

// Checks that edits to a configuration text change the bytes they should and nothing else, and
// that the compiler's own reader sees the same values in the result. The example configuration is
// read once at program start and shared; small literal texts cover line ends, missing sections and
// emptied slots. Each test builds its own config_text, edits it, and compares text() with the
// expected bytes. The last test packs an archive and lets Python's zipfile judge it.
const std::string example = read_file(QV_SOURCE_ROOT "/examples/example.cfg");

// The configuration value the compiler makes of the text.
config::configuration as_compiler_reads(const std::string& text) {
    return config::parse_configuration(check::read_source(text, "test.cfg").texts());
}

// Splits at LF only, so a CR stays at the end of its line. A final line end adds no empty line:
// "a\n\nb\n" gives "a", "" and "b", and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Without this, end + 1 would wrap npos round to 0 for a last line with no line end, and
        // the loop would start over.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(ConfigText, ReadsTheModelAndGivesBackTheSameBytes) {
    // Besides the example: CR LF lines with a comment, an indented phrase and no final line end,
    // and the empty text.
    for (const std::string& text : {example, std::string("__MAGIC WORD:\r\nHAUSGEIST\r\n# note\r\n__COMMAND3:\r\n  radio an"),
                                    std::string()}) {
        EXPECT_EQ(studio::config_text(text).text(), text);
    }
    const studio::config_model model = studio::config_text(example).model();
    EXPECT_EQ(model.settings.size(), 9u);
    EXPECT_EQ(model.settings.at("__NOISE:"), "TALKING");
    EXPECT_EQ(model.magic_words, std::vector<std::string>{"HAUSGEIST"});
    EXPECT_EQ(model.commands.size(), 12u);
    EXPECT_EQ(model.commands.at(7), "HEIZUNG AUF ZAHL GRAD");
}

TEST(ConfigText, AnEditChangesOnlyItsOwnLines) {
    studio::config_text text(example);
    text.set_setting("__NOISE:", "LOUD");
    text.set_command(5, "ROLLLAEDEN HOCH");
    text.set_magic_words({"HAUSGEIST", "LUMINA"});
    const auto before = lines_of(example);
    const auto after = lines_of(text.text());
    // The second magic word adds one line; the other two edits replace a line in place. The loop
    // below relies on this size, since after one skip j runs one ahead of i.
    ASSERT_EQ(after.size(), before.size() + 1);
    std::vector<std::string> changed;
    for (std::size_t i = 0, j = 0; i < before.size(); ++i, ++j) {
        // Steps over the inserted word so that both indexes stand on the same old line again.
        if (after[j] == "LUMINA") ++j;
        if (before[i] != after[j]) changed.push_back(before[i] + " -> " + after[j]);
    }
    EXPECT_EQ(changed, (std::vector<std::string>{"TALKING -> LOUD", "ROLLLADEN HOCH -> ROLLLAEDEN HOCH"}));
    const config::configuration read = as_compiler_reads(text.text());
    EXPECT_EQ(config::value_of_option(read.lines, "__NOISE:"), "LOUD");
    EXPECT_EQ(read.magic.words, (config::text_list{"HAUSGEIST", "LUMINA"}));
    // The compiler's commands are indexed from 0, so slot 5 is element 4, while set_command and
    // the model take the slot number itself.
    EXPECT_EQ(read.commands[4].phrases, config::text_list{"ROLLLAEDEN HOCH"});
}

// Sections added where the compiler still reads them: settings before the
// magic word (whose block runs to the first command), commands in slot order.
TEST(ConfigText, MissingSectionsAreAddedWhereTheCompilerReadsThem) {
    const std::string start = "# my kitchen\n\n# wake word\n__MAGIC WORD:\nHAUSGEIST\n__COMMAND9:\nRADIO LAUTER\n";
    studio::config_text text(start);
    text.set_setting("__DYNAMIC:", "HIGH");
    text.set_setting("__DISPLAY:", "NOTHING");
    text.set_command(12, "ALLES AUS");
    text.set_command(2, "LICHT AUS");
    // The settings stand in the order of the calls and above "# wake word", so that comment stays
    // with its section. Slot 12 was set before slot 2, yet the sections follow the slot numbers.
    EXPECT_EQ(text.text(),
              "# my kitchen\n\n__DYNAMIC:\nHIGH\n__DISPLAY:\nNOTHING\n# wake word\n__MAGIC WORD:\nHAUSGEIST\n"
              "__COMMAND2:\nLICHT AUS\n__COMMAND9:\nRADIO LAUTER\n__COMMAND12:\nALLES AUS\n");
    const config::configuration read = as_compiler_reads(text.text());
    EXPECT_FALSE(read.magic.error);
    EXPECT_EQ(read.magic.words, config::text_list{"HAUSGEIST"});
    EXPECT_EQ(config::value_of_option(read.lines, "__DISPLAY:"), "NOTHING");
    EXPECT_EQ(read.commands[11].phrases, config::text_list{"ALLES AUS"});

    // The edits come in the reverse of the file's order; the result still has settings first, then
    // the magic word, then commands.
    studio::config_text empty("");
    empty.set_command(1, "LICHT AN");
    empty.set_magic_words({"HAUSGEIST"});
    empty.set_setting("__NOISE:", "LOUD");
    EXPECT_EQ(empty.text(), "__NOISE:\nLOUD\n__MAGIC WORD:\nHAUSGEIST\n__COMMAND1:\nLICHT AN\n");

    // A last line without its line end gets one before a new line; CR LF
    // files get CR LF lines.
    studio::config_text crlf("__MAGIC WORD:\r\nHAUSGEIST");
    crlf.set_command(1, "LICHT AN");
    EXPECT_EQ(crlf.text(), "__MAGIC WORD:\r\nHAUSGEIST\r\n__COMMAND1:\r\nLICHT AN\r\n");
}

TEST(ConfigText, EmptyingASlotRemovesItsSectionButNotTheComments) {
    studio::config_text text("__COMMAND1:\n# the lamp\n  LICHT AN\n__COMMAND2:\nLICHT AUS\n");
    text.set_command(1, "");
    // Only the header and the phrase go. The comment between them stays and now stands above the
    // next section.
    EXPECT_EQ(text.text(), "# the lamp\n__COMMAND2:\nLICHT AUS\n");
    text.set_command(2, "  ");
    text.set_command(7, "");
    // A replaced phrase keeps the indentation of the old line, here four spaces.
    studio::config_text indented("__COMMAND1:\n    licht an\n");
    indented.set_command(1, "LICHT AUS");
    EXPECT_EQ(indented.text(), "__COMMAND1:\n    LICHT AUS\n");
    studio::config_text two("__MAGIC WORD:\nHAUSGEIST\nLUMINA\n__COMMAND1:\nX\n");
    two.set_magic_words({"QUORVEL"});
    EXPECT_EQ(two.text(), "__MAGIC WORD:\nQUORVEL\n__COMMAND1:\nX\n");
    // Unlike a command section, an emptied magic word section keeps its header.
    two.set_magic_words({});
    EXPECT_EQ(two.text(), "__MAGIC WORD:\n__COMMAND1:\nX\n");
    // With no magic word section there is nothing to empty, and no header is added for an empty
    // list.
    studio::config_text none("__COMMAND1:\nX\n");
    none.set_magic_words({});
    EXPECT_EQ(none.text(), "__COMMAND1:\nX\n");
}

TEST(ConfigText, ReplacesAWordAtItsPlaceAndNamesTheSectionOfALine) {
    studio::config_text text("__COMMAND4:\nlicht im wohnzimer an\n");
    EXPECT_TRUE(text.replace(2, 10, 9, "WOHNZIMMER"));
    EXPECT_EQ(text.text(), "__COMMAND4:\nlicht im WOHNZIMMER an\n");
    for (const auto& [line, column, length] : std::vector<std::tuple<int, int, int>>{
             {0, 1, 1}, {3, 1, 0}, {2, 0, 1}, {2, 23, 1}, {2, 20, 5}})
        EXPECT_FALSE(text.replace(line, column, length, "X")) << line << ":" << column << "+" << length;
    const studio::config_text sections(example);
    EXPECT_EQ(sections.section_of_line(1), "");
    EXPECT_EQ(sections.section_of_line(8), "setting:__NOISE:");
    EXPECT_EQ(sections.section_of_line(26), "magic");
    EXPECT_EQ(sections.section_of_line(29), "command:1");
    // Blanks around the key and its letter case do not matter, but the number must be a slot from
    // 1 to 40 written without a leading zero, and the underscores must be there.
    EXPECT_EQ(studio::known_key(" __command40: "), "__COMMAND40:");
    EXPECT_EQ(studio::known_key("__COMMAND41:"), "");
    EXPECT_EQ(studio::known_key("__COMMAND05:"), "");
    EXPECT_EQ(studio::known_key("NOISE:"), "");
}

TEST(StoredZip, PythonsZipfileReadsItBack) {
    // The usual check value of CRC-32 for these nine digits.
    EXPECT_EQ(studio::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(studio::crc32(""), 0u);
    std::string binary;
    // As 7 is odd, each run of 256 bytes holds every byte value once. 70000 bytes also make a size
    // that does not fit in 16 bits.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>(i * 7);
    const std::string archive = studio::stored_zip({{"boot5501.bin", binary}, {"empty.bin", ""}, {"a.txt", "text\n"}});
    const std::string directory = fresh_directory("zip");
    write_file(directory + "/card.zip", archive);
    write_file(directory + "/boot5501.bin", binary);
    // testzip reads each member and returns None if the checksums hold. A failed assert ends
    // Python with a nonzero status and its traceback in err.
    const program_result unpacked = run_program(
        "/usr/bin/python3",
        {"-c",
         "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "assert z.testzip() is None\n"
         "print(' '.join(i.filename + ':' + str(i.file_size) for i in z.infolist()))\n"
         "assert z.read('boot5501.bin') == open(sys.argv[2], 'rb').read()\n"
         "assert z.read('a.txt') == b'text\\n'\n",
         directory + "/card.zip", directory + "/boot5501.bin"});
    EXPECT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, "boot5501.bin:70000 empty.bin:0 a.txt:5\n");
}

}  // namespace
