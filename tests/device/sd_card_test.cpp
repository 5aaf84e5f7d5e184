// Word index, byte copy, SD-card directory and file set with information text.
#include <gtest/gtest.h>

#include <filesystem>

#include "device/device_image.h"
#include "diagnostics/diagnostics.h"
#include "tests/device/device_test_helpers.h"
#include "tests/support/failures.h"
#include "tests/support/special_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using namespace device;

// The information text is a text-mode file: CR LF line ends on Windows.
std::string text_mode(const std::string& text) {
#ifdef _WIN32
    std::string out;
    for (char c : text) {
        // A lone line feed grows to two characters here, so a length taken from text_mode("\n") is
        // 2 on Windows and 1 elsewhere. The time stamp check further down relies on that.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

TEST(WordIndex, LinesBecomeWordNumbers) {
    struct word_index_case {
        const char* name;
        // A std::string, not a char pointer, because one case holds a NUL byte. That case passes
        // its length of 9, without which the literal would stop after "AB".
        std::string content;
        word_number_map expected;
    };
    const word_index_case cases[] = {
        {"last occurrence wins", "A\nB\nC\nX\nD\nE\nF\nX\nG\n",
         {{"A", 0}, {"B", 1}, {"C", 2}, {"X", 7}, {"D", 4}, {"E", 5}, {"F", 6}, {"G", 8}}},
        {"empty file", "", {}},
        {"NUL cuts a line", std::string("AB\0CD\nEF\n", 9), {{"AB", 0}, {"EF", 1}}},
        {"empty line, last line without line feed", "A\n\nB", {{"A", 0}, {"", 1}, {"B", 2}}},
        {"single line feed is one empty word", "\n", {{"", 0}}},
    };
    for (const auto& c : cases) {
        const std::string directory = fresh_directory("device-word-index");
        // read_word_index gets the directory alone and finds this file name in it by itself.
        write_file(directory + "/boot5502.bin", c.content);
        EXPECT_EQ(read_word_index(directory), c.expected) << c.name;
    }
    // The network compiler's list gives the same numbers as its file.
    EXPECT_EQ(make_word_index({"A", "B", "A", ""}), (word_number_map{{"A", 2}, {"B", 1}, {"", 3}}));
}

// A directory without the word list and a directory that does not exist must end in the same way.
TEST(WordIndex, MissingWordListIsInternalError118) {
    const std::string directory = fresh_directory("device-word-index-missing");
    EXPECT_EQ(failure_output([&] { read_word_index(directory); }, 118), internal_error_block(118));
    EXPECT_EQ(failure_output([&] { read_word_index(directory + "/nowhere"); }, 118), internal_error_block(118));
}

TEST(CopyFile, ExactBytes) {
    const std::string directory = fresh_directory("device-copy");
    // These bytes suffer when a file is opened in text mode: line ends may be converted and 0x1a
    // can count as end of file on Windows. The explicit length 7 keeps the leading NUL from ending
    // the string.
    std::string bytes("\0\r\n\x1a\xff\n\r", 7);
    // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats. With the 7 bytes
    // above, the source is 70007 bytes long.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);  // crosses the copy buffer
    for (const std::string& content : {std::string(), bytes}) {
        write_file(directory + "/source.bin", content);
        // For the empty source this shows that the target is cut to nothing; a copy that merely
        // overwrote from the start would leave this text behind.
        write_file(directory + "/target.bin", "older and longer content than the empty source");
        copy_file(directory + "/source.bin", directory + "/target.bin");
        EXPECT_EQ(read_file(directory + "/target.bin"), content);
    }
}

TEST(CopyFile, MissingSourceIsError2WithEmptyLine) {
    const std::string directory = fresh_directory("device-copy-missing");
    const std::string source = directory + "/LNG-99.bin";
    // The whole output is spelled out once, including the blank before the closing quote and the
    // empty line before the code; the later checks build it with error_block.
    EXPECT_EQ(failure_output([&] { copy_file(source, directory + "/boot9999.bin"); }, 2),
              "\n  ! Error: File : \"" + source + " \" not found\n\n EC:2\n\n QuorvelCompiler has is ended with errors.\n");
    // The source has to be found missing before the target is opened, or an empty file would be
    // left behind.
    EXPECT_FALSE(file_exists(directory + "/boot9999.bin"));
    // A source that opens but cannot be read as a file is missing too.
    EXPECT_EQ(failure_output([&] { copy_file(directory, directory + "/boot9999.bin"); }, 2),
              error_block("File : \"" + directory + " \" not found\n", 2));
}

// A FIFO would wait for ever, /dev/zero would fill the card: only regular
// files are copied, anything else is missing.
TEST(CopyFile, EndlessSourceIsError2) {
    const std::string directory = fresh_directory("device-copy-endless");
    const std::string source = directory + "/LNG-0.bin";
    for (const endless_kind& kind : endless_kinds) {
        SCOPED_TRACE(kind.name);
        // GTEST_SKIP returns from the test body, so the first kind that cannot be made also ends
        // the loop for the kinds after it.
        if (!kind.make(source)) GTEST_SKIP() << "no FIFOs or /dev/zero here";
        EXPECT_EQ(failure_output([&] { copy_file(source, directory + "/boot5500.bin"); }, 2),
                  error_block("File : \"" + source + " \" not found\n", 2));
        EXPECT_FALSE(file_exists(directory + "/boot5500.bin"));
    }
}

TEST(CopyFile, UnwritableTargetIsError22) {
    const std::string directory = fresh_directory("device-copy-unwritable");
    write_file(directory + "/source.bin", "data");
    // A regular file as a path component makes the open fail whatever rights the user has; removed
    // write permission would not stop root.
    write_file(directory + "/card", "a regular file where a directory should be");
    const std::string target = directory + "/card/boot5524.bin";
    expect_not_written(failure_output([&] { copy_file(directory + "/source.bin", target); }, 22), target,
                       "Not a directory");
    // A staged copy is named by its place on the card.
    expect_not_written(failure_output([&] { copy_file(directory + "/source.bin", target, "SD/boot5524.bin"); }, 22),
                       "SD/boot5524.bin", "Not a directory");
    // /dev/full can be opened, but writes to it fail with "No space left on device". The four
    // bytes of the source may sit in a buffer until the flush or close, so an error that shows
    // that late has to be reported as well.
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no full device on this system";
    EXPECT_EQ(failure_output([&] { copy_file(directory + "/source.bin", "/dev/full"); }, 22),
              error_block("File : \"/dev/full \" can not be written", 22) + "/dev/full: No space left on device\n");
}

TEST(SdCardDirectory, CreatedOrAcceptedOrError10) {
    const std::string parent = fresh_directory("device-directory");
    const std::string card = parent + "/SD/";
    make_sd_card_directory(card);
    EXPECT_TRUE(fs::is_directory(card));
#ifndef _WIN32
    // The mask can only be read by setting it, so it is put back at once. It belongs to the whole
    // process: a file made by another thread in between would get no mask.
    mode_t mask = umask(0);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(card.c_str(), &info), 0);
    // The directory is asked for with 0770 and the system takes the mask off: a mask of 022 gives
    // 0750. The & 0777 drops the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0770u & ~mask);
#endif
    make_sd_card_directory(card);  // exists already: no error
    EXPECT_TRUE(fs::is_directory(card));

    write_file(parent + "/file", "not a directory");
    // Three ways to fail: a parent that is a regular file, a path that exists but is no directory,
    // and a missing parent. The last one shows that just the final level is created, not the
    // levels above it.
    for (const std::string& bad : {parent + "/file/SD/", parent + "/file/", parent + "/no/such/SD/"}) {
        EXPECT_EQ(failure_output([&] { make_sd_card_directory(bad); }, 10),
                  error_block(" Couldnot make dir" + bad + "or no access rights, needed for Quorvel", 10))
            << bad;
    }
}

// A default-constructed stream has no file open. Each writer reports this under its own code, so
// the code tells which listing was being written.
TEST(SdCardDirectory, ListingsNeedAnOpenStream) {
    std::ofstream closed;
    EXPECT_EQ(failure_output([&] { write_settings_listing(closed, {"A"}); }, 121), internal_error_block(121));
    EXPECT_EQ(failure_output([&] { write_recognition_listing(closed, {"A"}); }, 122), internal_error_block(122));
}

// Source directory with the eight language files, each with its own bytes.
// The list is spelled out here on purpose: it is what the device expects.
const std::pair<const char*, const char*> copies[] = {
    {"LNG-15.bin", "boot5524.bin"}, {"LNG-0.bin", "boot5500.bin"},  {"LNG-16.bin", "boot5517.bin"},
    {"LNG-17.bin", "boot5518.bin"}, {"LNG-18.bin", "boot5519.bin"}, {"LNG-19.bin", "boot5520.bin"},
    {"LNG-20.bin", "boot5505.bin"}, {"LNG-40.bin", "boot5523.bin"},
};

// The name inside the bytes makes every source differ, so a copy under the wrong target name is
// noticed. The length 4 keeps the NUL in the prefix.
std::string source_bytes(const std::string& name) { return std::string("\x01\0\r\n", 4) + name + "\xfe\n"; }

std::string make_sources(const std::string& name) {
    // The slash is part of the result because callers append file names directly.
    const std::string source = fresh_directory(name) + "/";
    for (const auto& [from, to] : copies) write_file(source + from, source_bytes(from));
    return source;
}

const std::string dashes(53, '-');

const information_text listings = {0,
                                   {"__ROOMSIZE:                   4", "__NOISE:                      LOUD"},
                                   {"MagicWord:  KELVIN", "Command 1:  LICHT AN"}};

// The information text with the time stamp left out.
std::string expected_text(const information_text& information) {
    // Nothing follows the "compiled" label but a line feed. The stamp brings its own line end,
    // which is cut out with it, so the line feed expected here is the one after the stamp.
    std::string text = "\n\n" + dashes + "\n User specific\n   Tool      : QuorvelCompiler\n   Version   : " +
                       diagnostics::program_version() + "\n   compiled  : \n   fuzzy     : " +
                       std::to_string(information.fuzzy_given) + "\n" + dashes + "\n\n\n" + dashes +
                       "\n User Settings \n";
    for (const auto& line : information.settings_listing) text += "  " + line + "\n";
    text += dashes + "\n\n\n" + dashes + "\n Speech Recognition \n";
    for (const auto& line : information.recognition_listing) text += "  " + line + "\n";
    return text + dashes + "\n";
}

// boot5500.bin = copy of LNG-0.bin + information text; the 25-byte time stamp
// is checked by its form and cut out before the comparison.
void expect_information_file(const std::string& card, const std::string& source,
                             const information_text& information) {
    std::string file = read_file(card + "boot5500.bin");
    const std::string copy = read_file(source + "LNG-0.bin");
    // A file shorter than the copy fails here, before substr(copy.size()) below could throw. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(file.substr(0, copy.size()), copy);
    std::string text = file.substr(copy.size());
    const std::string label = text_mode("   compiled  : ");
    auto at = text.find(label);
    // Without this stop, npos plus the 15 characters of the label would wrap round to 14 and the
    // cut would fall in the wrong place.
    ASSERT_NE(at, std::string::npos);
    // 24 characters and the line end: 25 bytes, or 26 where the line end is CR LF.
    const std::size_t stamp_size = text_mode("\n").size() + 24;
    const std::string stamp = text.substr(at + label.size(), stamp_size);
    EXPECT_TRUE(is_calendar_stamp(stamp))
        << stamp;
    text.erase(at + label.size(), stamp_size);
    EXPECT_EQ(text, text_mode(expected_text(information)));
}

TEST(SdCardFiles, EightCopiesAndOneInformationText) {
    const std::string source = make_sources("device-files-source");
    const std::string card = fresh_directory("device-files") + "/";
    for (int fuzzy : {5, -2}) {  // the second run writes over the files of the first
        information_text information = listings;
        information.fuzzy_given = fuzzy;
        write_sd_card_files(source, card_paths::direct(card), information);
        for (const auto& [from, to] : copies) {
            // boot5500.bin holds more than its source, so it is left to expect_information_file.
            if (std::string(to) != "boot5500.bin") {
                EXPECT_EQ(read_file(card + to), source_bytes(from)) << to;
            }
        }
        expect_information_file(card, source, information);
    }
    // The loop above looks at known names alone; the count also catches a stray file.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(card)) ++files;
    EXPECT_EQ(files, 8u);
}

TEST(SdCardFiles, MissingLastSourceIsError2AfterSevenCopies) {
    const std::string source = make_sources("device-files-missing-source");
    // LNG-40.bin is the last row of copies, so the seven before it are already on the card when
    // the error comes. They stay there, and boot5500.bin has its complete information text.
    fs::remove(source + "LNG-40.bin");
    const std::string card = fresh_directory("device-files-missing") + "/";
    EXPECT_EQ(failure_output([&] { write_sd_card_files(source, card_paths::direct(card), listings); }, 2),
              error_block("File : \"" + source + "LNG-40.bin \" not found\n", 2));
    for (const auto& [from, to] : copies) {
        if (std::string(to) == "boot5523.bin") {
            EXPECT_FALSE(file_exists(card + to));
        } else if (std::string(to) != "boot5500.bin") {
            EXPECT_EQ(read_file(card + to), source_bytes(from)) << to;
        }
    }
    expect_information_file(card, source, listings);
}

TEST(SdCardFiles, FullCardIsError22) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no full device on this system";
    const std::string source = make_sources("device-files-full-source");
    // The information text does not fit (the copy of an empty LNG-0.bin does).
    write_file(source + "LNG-0.bin", "");
    std::string card = fresh_directory("device-files-full") + "/";
    // The link sends the writes to /dev/full while the error still has to name the path on the
    // card. This works as long as the writer opens the existing name and does not replace it.
    fs::create_symlink("/dev/full", card + "boot5500.bin");
    EXPECT_EQ(failure_output([&] { write_sd_card_files(source, card_paths::direct(card), listings); }, 22),
              error_block("File : \"" + card + "boot5500.bin \" can not be written", 22) + card +
                  "boot5500.bin: No space left on device\n");
    // A copied language file does not fit.
    card = fresh_directory("device-files-full") + "/";
    fs::create_symlink("/dev/full", card + "boot5518.bin");
    EXPECT_EQ(failure_output([&] { write_sd_card_files(source, card_paths::direct(card), listings); }, 22),
              error_block("File : \"" + card + "boot5518.bin \" can not be written", 22) + card +
                  "boot5518.bin: No space left on device\n");
    // boot5519.bin comes right after boot5518.bin in copies, so its absence shows that the first
    // failed copy ends the run.
    EXPECT_FALSE(file_exists(card + "boot5519.bin"));
}

}  // namespace
