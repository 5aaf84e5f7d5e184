// The line-list reader: logical lines of a text file, and the two
// continuation errors as the user sees them.
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "config/line_list.h"
#include "formats/text_limits.h"
#include "platform/platform.h"
#include "tests/config/read_lines.h"
#include "tests/support/failures.h"
#include "tests/support/special_files.h"
#include "tests/support/test_support.h"

namespace {

using namespace config;

TEST(ReadLineList, LogicalLines) {
    struct line_case {
        std::string bytes;
        text_list lines;
    };
    const std::vector<line_case> cases = {
        {"", {}},
        {"# comment\n\n   \n\t#x\n  # comment\n \t \n", {}},
        {"\r\n\r\n", {}},
        {"A # B\n", {"A # B"}},
        {"\r# comment\r\nx\r", {"X"}},
        {"licht an\r\n", {"LICHT AN"}},
        {"one\ntwo", {"ONE", "TWO"}},
        {"a\rb\r\n", {"AB"}},
        {"  \t x  y \t \n", {"X  Y"}},
        {"\v\fword\f\n", {"WORD"}},
        // Bytes from 128 upwards are neither blanks nor letters.
        {"\xA0x\xA0\n\xE4rger \xC3\xA4\n", {"\xA0X\xA0", "\xE4RGER \xC3\xA4"}},
        // Continuations: the two backslashes go, the next line is joined as is.
        {"LICHT \\\\\nAN\n", {"LICHT AN"}},
        {"LICHT\\\\\nAN", {"LICHTAN"}},
        {"licht \\\\\r\nim \\\\\r\nflur\r\n", {"LICHT IM FLUR"}},
        {"\\\\\nX\n", {"X"}},
        {"A\\\\\n\\\\\nB\n", {"AB"}},
        {"A \\\\\n", {"A"}},
        {"A\\\r\\\r\nb\n", {"AB"}},
        // The file ends while a continuation is pending: it keeps its backslashes.
        {"B\nA \\\\", {"B", "A \\\\"}},
        // Only the first physical line of a logical line can be a comment.
        {"# comment \\\\\nx\n", {"X"}},
        {"A \\\\\n# not a comment\n", {"A # NOT A COMMENT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(lines_of(c.bytes), c.lines);
    }
}

TEST(ReadLineList, MissingFiles) {
    std::string dir = fresh_directory("line-list-missing");
    // Optional: no lines and no message; a directory cannot be read either.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_line_list(dir + "/missing.bin", file_mode::optional), text_list{});
    EXPECT_EQ(read_line_list(dir, file_mode::optional), text_list{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Required: the not-found line on standard error, status 2.
    for (const std::string& path : {dir + "/missing.bin", dir})
        EXPECT_EQ(failure_output([&] { read_line_list(path, file_mode::required); }, 2),
                  "File : \"" + path + " \" not found\n");
}

// A FIFO or a device is neither waited for nor read without end: it counts
// as missing, required or optional.
TEST(ReadLineList, EndlessFilesCountAsMissing) {
    std::string dir = fresh_directory("line-list-endless");
    for (const endless_kind& kind : endless_kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir + "/input.txt";
        if (!kind.make(path)) GTEST_SKIP() << "no FIFOs or /dev/zero here";
        EXPECT_EQ(read_line_list(path, file_mode::optional), text_list{});
        EXPECT_EQ(failure_output([&] { read_line_list(path, file_mode::required); }, 2),
                  "File : \"" + path + " \" not found\n");
    }
}

// A line longer than the format's limit is error 24, in both modes.
TEST(ReadLineList, OverlongLineIsError23) {
    std::string path = fresh_directory("line-list-long") + "/input.txt";
    write_file(path, "A\n" + std::string(formats::text_limits::line_list_line_bytes, 'b') + "\nC\n");
    EXPECT_EQ(read_line_list(path, file_mode::required).size(), 3u);
    write_file(path, "A\n" + std::string(formats::text_limits::line_list_line_bytes + 1, 'b') + "\nC\n");
    for (file_mode mode : {file_mode::required, file_mode::optional})
        EXPECT_EQ(failure_output([&] { read_line_list(path, mode); }, 24),
                  error_block("File : \"" + path + " \" too large: line 2 is longer than 1048576 bytes", 24));
}

// A malformed continuation is an error also in an optional file.
TEST(ReadLineList, OptionalFileStillReportsMalformedContinuations) {
    std::string path = fresh_directory("line-list-optional-break") + "/input.txt";
    write_file(path, "A \\ \n");
    EXPECT_EQ(failure_of([&] { read_line_list(path, file_mode::optional); })->status(), 4);
}

TEST(ReadLineList, MalformedContinuationIsError4WithThePhysicalLine) {
    const std::string long_message =
        "Line break with exact two Zeilenumbruch mit exakt zwei >\\<-Zeichen am Ende (Leerzeichen beachten)";
    const std::string short_message = "Line break with two >\\<-characters at the end";
    struct error_case {
        std::string bytes;
        std::string message;
    };
    const std::vector<error_case> cases = {
        {"ok\nA \\\\ \n", long_message + " in >A \\\\ <"},
        {"A \\\\ \r\nB\n", long_message + " in >A \\\\ <"},
        {"\\\nX\n", long_message + " in >\\<"},
        {"\\ \nX\n", long_message + " in >\\ <"},
        {"a \\\nX\n", short_message + " in >a \\<"},
        {"LICHT \\\\\nAN \\\nX\n", short_message + " in >AN \\<"},
        {"line \\\\\n  \\\nX\n", short_message + " in >  \\<"},
    };
    const std::string banner =
        std::string("\n   +---+ QuorvelCompiler  - v2.004") + platform::version_suffix + " +---+  \n";
    const std::string warranty =
        "\n There is absolutely no warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE\n"
        " No warranty for any damage to the user, his computer or system, his programs, its healthy.\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // The vocabulary word list is the first file a run reads.
        std::string dir = fresh_directory("line-list-errors");
        write_file(dir + "/lang/LNG-41.bin", c.bytes);
        program_result r = run_program(QV_COMPILER, {"-d", "lang", "-c", "a.cfg"}, dir);
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.out, banner + warranty + "\n  ! Error: " + c.message +
                             "\n EC:4\n\n QuorvelCompiler has is ended with errors.\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(TrimBlanks, RemovesTheSixBlanksAtBothEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {" \t\n\v\f\r", ""}, {" a b ", "a b"}, {"\xA0" "a\xA0", "\xA0" "a\xA0"}, {"x", "x"}};
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_blanks(text), trimmed);
}

// ---------------------------------------------------------------- streamed

// What a reader makes of a file: its lines, or the failure it ends with as
// the program prints it.
struct read_outcome {
    text_list lines;
    std::string failure;
    bool operator==(const read_outcome&) const = default;
};

void PrintTo(const read_outcome& outcome, std::ostream* out) {
    *out << testing::PrintToString(outcome.lines) << " / " << testing::PrintToString(outcome.failure);
}

std::string printed(const diagnostics::failure& stop) {
    std::ostringstream out, err;
    diagnostics::print_failure(stop, out, err);
    return out.str() + err.str();
}

read_outcome read_whole(const std::string& path, file_mode mode = file_mode::required) {
    try {
        return {read_line_list(path, mode), ""};
    } catch (const diagnostics::failure& stop) {
        return {{}, printed(stop)};
    }
}

class collected_lines final : public line_visitor {
public:
    text_list lines;
    void line(std::string_view text) override { lines.emplace_back(text); }
};

read_outcome read_streamed(const std::string& path, std::size_t buffer_bytes,
                           const line_filter& filter = line_filter::everything(),
                           file_mode mode = file_mode::required) {
    collected_lines seen;
    try {
        line_list_file file(path, mode);
        file.scan(filter, seen, buffer_bytes);
        return {seen.lines, ""};
    } catch (const diagnostics::failure& stop) {
        return {{}, printed(stop)};
    }
}

// Bytes that make a line plain or not, ends of lines and continuations, and
// words long enough to cross the 64-byte blocks the reader looks at.
const std::vector<std::string> line_pieces = {
    "A", "LICHT", "an", "_", " ", "\t", "\r", "\n", "\n", "\n", "\r\n", "\\\\\n", "\\\\", "\\", "#", "\xE4", "\v",
    "Z9", std::string(61, 'W'), std::string(64, 'X'), std::string(70, 'y'), "a_b", "{", "[", "`", "@"};

std::string random_text(std::mt19937& random, std::size_t pieces) {
    std::string text;
    std::uniform_int_distribution<std::size_t> pick(0, line_pieces.size() - 1);
    for (std::size_t k = 0; k < pieces; ++k) text += line_pieces[pick(random)];
    return text;
}

bool is_subsequence(const text_list& part, const text_list& whole) {
    std::size_t k = 0;
    for (const std::string& line : whole)
        if (k < part.size() && part[k] == line) ++k;
    return k == part.size();
}

// Every buffer size, however small, gives the lines and errors of the reader
// that holds the file whole: lines cross the buffer's end at every byte.
TEST(StreamedLineList, AgreesWithTheWholeReaderAtEveryBufferSize) {
    const std::vector<std::string> inputs = {
        "", "\n", "A", "A\n", "# comment\n\n   \n\t#x\n  # comment\n \t \n", "\r\n\r\n", "\r# comment\r\nx\r",
        "licht an\r\n", "one\ntwo", "a\rb\r\n", "  \t x  y \t \n", "\v\fword\f\n", "\xA0x\xA0\n\xE4rger \xC3\xA4\n",
        "LICHT \\\\\nAN\n", "LICHT\\\\\nAN", "licht \\\\\r\nim \\\\\r\nflur\r\n", "\\\\\nX\n", "A\\\\\n\\\\\nB\n",
        "A \\\\\n", "A\\\r\\\r\nb\n", "B\nA \\\\", "# comment \\\\\nx\n", "A \\\\\n# not a comment\n",
        "ok\nA \\\\ \n", "A \\\\ \r\nB\n", "\\\nX\n", "\\ \nX\n", "a \\\nX\n", "LICHT \\\\\nAN \\\nX\n",
        "line \\\\\n  \\\nX\n", "WORD\\\\\n", "A\nB\\\\", "#A\n#\n", "A#\n_\n__\n _ \nX_Y\n",
        std::string(63, 'A') + "\n" + std::string(64, 'B') + "\n" + std::string(65, 'c') + "\nD",
        std::string(62, 'A') + "\n\n" + std::string(60, 'B') + " \\\\\n" + std::string(66, 'C') + "\n",
    };
    const std::string path = fresh_directory("streamed-line-list") + "/input.txt";
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        write_file(path, bytes);
        const read_outcome whole = read_whole(path);
        for (std::size_t buffer = 1; buffer <= 140; ++buffer) {
            SCOPED_TRACE(buffer);
            ASSERT_EQ(read_streamed(path, buffer), whole);
        }
        EXPECT_EQ(read_streamed(path, line_list_file::default_buffer_bytes), whole);
    }
}

// Generated files, read with random buffer sizes and filters: every line the
// whole reader gives that the filter lets through comes in the same order,
// the lines that are not plain always come, the errors are the same.
TEST(StreamedLineList, GeneratedFilesAndFilters) {
    std::mt19937 random(20261214);
    const std::string path = fresh_directory("streamed-line-list-generated") + "/input.txt";
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = random_text(random, std::uniform_int_distribution<std::size_t>(0, 60)(random));
        SCOPED_TRACE(testing::PrintToString(bytes));
        write_file(path, bytes);
        const read_outcome whole = read_whole(path);
        const std::size_t buffer = std::uniform_int_distribution<std::size_t>(1, 200)(random);
        SCOPED_TRACE(buffer);
        ASSERT_EQ(read_streamed(path, buffer), whole);

        // A filter for some of the lines (and a word that is none of them).
        line_filter filter;
        text_list wanted = {"LICHT"};
        for (const std::string& line : whole.lines)
            if (random() % 3 == 0) wanted.push_back(line);
        for (const std::string& word : wanted) filter.add(word);
        const read_outcome shown = read_streamed(path, buffer, filter);
        ASSERT_EQ(shown.failure, whole.failure);
        auto only_wanted = [&](const text_list& lines) {
            text_list kept;
            for (const std::string& line : lines)
                if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) kept.push_back(line);
            return kept;
        };
        EXPECT_EQ(only_wanted(shown.lines), only_wanted(whole.lines));
        EXPECT_TRUE(is_subsequence(shown.lines, whole.lines));
        // A filter of nothing still shows the lines that are not plain.
        const read_outcome not_plain = read_streamed(path, buffer, line_filter{});
        ASSERT_EQ(not_plain.failure, whole.failure);
        EXPECT_TRUE(is_subsequence(not_plain.lines, whole.lines));
    }
}

TEST(StreamedLineList, FilterShowsPlainLinesOnlyWhenTheyMayBeWanted) {
    const std::string path = fresh_directory("streamed-line-list-filter") + "/input.txt";
    write_file(path, "LICHT\nAN\nAUS\nLICHTER\nlicht\nX_Y\n  AUS\nAN\n");
    line_filter filter;
    filter.add("LICHT");
    filter.add("AN");
    // Lower case, underscores and blanks make a line not plain: always shown.
    EXPECT_EQ(read_streamed(path, 5, filter).lines, (text_list{"LICHT", "AN", "LICHT", "X_Y", "AUS", "AN"}));
    EXPECT_EQ(read_streamed(path, 5, line_filter{}).lines, (text_list{"LICHT", "X_Y", "AUS"}));
}

TEST(StreamedLineList, MissingFilesAsTheWholeReader) {
    std::string dir = fresh_directory("streamed-line-list-missing");
    for (const std::string& path : {dir + "/missing.bin", dir}) {
        collected_lines seen;
        line_list_file optional(path, file_mode::optional);
        EXPECT_FALSE(optional.scan(line_filter::everything(), seen));
        EXPECT_TRUE(seen.lines.empty());
        EXPECT_EQ(failure_output([&] { line_list_file required(path, file_mode::required); }, 2),
                  "File : \"" + path + " \" not found\n");
    }
    for (const endless_kind& kind : endless_kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir + "/endless.txt";
        if (!kind.make(path)) GTEST_SKIP() << "no FIFOs or /dev/zero here";
        collected_lines seen;
        EXPECT_FALSE(line_list_file(path, file_mode::optional).scan(line_filter::everything(), seen));
        EXPECT_EQ(read_streamed(path, 64), read_whole(path));
        std::filesystem::remove(path);
    }
}

// The limits give the same errors: a line over the limit when it is read,
// with its number; a file over the limit before any of its lines, even a
// malformed one.
TEST(StreamedLineList, LimitsAsTheWholeReader) {
    namespace limits = formats::text_limits;
    const std::string path = fresh_directory("streamed-line-list-limits") + "/input.txt";
    const std::vector<std::string> inputs = {
        "A\n" + std::string(limits::line_list_line_bytes, 'B') + "\nC\n",
        "A\n" + std::string(limits::line_list_line_bytes + 1, 'B') + "\nC\n",
        "A\n" + std::string(limits::line_list_line_bytes + 1, 'B'),
        "A\n" + std::string(limits::line_list_line_bytes - 1, 'B') + "\r\r\nC\n",
        "A \\\\ \n" + std::string(limits::line_list_line_bytes + 1, 'B') + "\n",
        "A \\\\\n" + std::string(limits::line_list_line_bytes + 1, 'B') + "\n",
    };
    for (const std::string& bytes : inputs) {
        write_file(path, bytes);
        const read_outcome whole = read_whole(path);
        for (std::size_t buffer : {std::size_t{1000}, line_list_file::default_buffer_bytes,
                                   limits::line_list_line_bytes + 10}) {
            SCOPED_TRACE(buffer);
            EXPECT_EQ(read_streamed(path, buffer), whole);
        }
    }
    write_file(path, "A \\\\ \nB\n");
    std::filesystem::resize_file(path, limits::line_list_bytes + 1);
    const read_outcome whole = read_whole(path);
    EXPECT_NE(whole.failure.find("too large: more than 67108864 bytes"), std::string::npos) << whole.failure;
    EXPECT_EQ(read_streamed(path, 4096), whole);
    EXPECT_EQ(read_streamed(path, 4096, line_filter{}, file_mode::optional), whole);
}

// The file stays open: a second pass reads it again from the start.
TEST(StreamedLineList, EveryScanReadsTheWholeFile) {
    const std::string path = fresh_directory("streamed-line-list-again") + "/input.txt";
    write_file(path, "ONE\ntwo \\\\\nthree\n");
    line_list_file file(path, file_mode::required);
    for (int pass = 0; pass < 2; ++pass) {
        collected_lines seen;
        EXPECT_TRUE(file.scan(line_filter::everything(), seen, 4));
        EXPECT_EQ(seen.lines, (text_list{"ONE", "TWO THREE"}));
    }
}

TEST(StreamedLineList, CheckOnlyReportsTheErrors) {
    const std::string dir = fresh_directory("streamed-line-list-check");
    write_file(dir + "/good.txt", "A\nb \\\\\nc\n");
    write_file(dir + "/bad.txt", "A\nb \\\nc\n");
    check_line_list(dir + "/good.txt", file_mode::optional);
    check_line_list(dir + "/missing.txt", file_mode::optional);
    EXPECT_EQ(failure_output([&] { check_line_list(dir + "/bad.txt", file_mode::optional); }, 4),
              failure_output([&] { read_line_list(dir + "/bad.txt", file_mode::optional); }, 4));
    EXPECT_EQ(failure_of([&] { check_line_list(dir + "/missing.txt", file_mode::required); })->status(), 2);
}

}  // namespace

// Every scan of 64 bytes the processor runs marks the same bytes: the line
// feeds, and the special ones (every byte up to the space, '\\' to 'z').
TEST(LineListScan, EveryBlockScannerMarksTheSameBytes) {
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<std::array<char, 64>> blocks;
    std::array<char, 64> all_bytes{};
    for (int first : {0, 64, 128, 192}) {
        for (int k = 0; k < 64; ++k) all_bytes[static_cast<std::size_t>(k)] = static_cast<char>(first + k);
        blocks.push_back(all_bytes);
    }
    for (int n = 0; n < 2000; ++n) {
        std::array<char, 64> block{};
        // Mostly letters and line feeds, as in a word list, with any byte now and then.
        for (char& c : block) {
            const std::uint32_t r = next() >> 8;
            c = static_cast<char>(r % 8 == 0 ? '\n' : r % 8 == 1 ? static_cast<char>(r >> 8) : 'A' + r % 26);
        }
        blocks.push_back(block);
    }
    const auto readers = config::detail::block_readers();
    ASSERT_FALSE(readers.empty());
    for (const auto& block : blocks) {
        std::uint64_t feeds = 0, special = 0;
        for (int k = 0; k < 64; ++k) {
            const auto c = static_cast<unsigned char>(block[static_cast<std::size_t>(k)]);
            feeds |= std::uint64_t{c == '\n'} << k;
            special |= std::uint64_t{c <= 0x20 || (c >= 0x5C && c <= 0x7A)} << k;
        }
        for (const auto& reader : readers) {
            const config::detail::block_bits bits = reader.scan(block.data());
            EXPECT_EQ(bits.line_feeds, feeds) << reader.name;
            EXPECT_EQ(bits.special, special) << reader.name;
        }
    }
}

// Every indexer this processor runs gives every line feed of a chunk in
// order, marked when the line it ends holds a special byte, batch by batch
// (lines open across blocks and batches, blocks with nine or more line
// feeds, a short last block).
TEST(LineListScan, EveryIndexerFindsTheSameLineFeeds) {
    std::uint32_t seed = 777;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 40; ++round) {
        std::string chunk;
        const std::size_t size = 1 + next() % 3000;
        // Rounds differ in how often a line ends and how often a byte is special.
        const std::uint32_t feed_every = 2 + round % 9, special_every = round % 4 == 0 ? 2 : 40 + round;
        for (std::size_t k = 0; k < size; ++k) {
            const std::uint32_t r = next() >> 8;
            chunk += r % feed_every == 0 ? '\n' : r % special_every == 1 ? static_cast<char>(r >> 8) : static_cast<char>('A' + r % 26);
        }
        std::vector<std::uint32_t> expected;
        bool special = false;
        for (std::size_t k = 0; k < size; ++k) {
            const auto c = static_cast<unsigned char>(chunk[k]);
            if (c == '\n') {
                expected.push_back(static_cast<std::uint32_t>(k) | (special ? config::detail::special_line_bit : 0));
                special = false;
            } else if (c <= 0x20 || (c >= 0x5C && c <= 0x7A)) {
                special = true;
            }
        }
        for (const auto& reader : config::detail::block_readers()) {
            std::vector<std::uint32_t> found;
            std::vector<std::uint32_t> ends(config::detail::index_room);
            std::uint64_t open_special = 0;
            for (std::size_t block = 0; block < size;) {
                const std::size_t before = block;
                const std::size_t count = reader.index(chunk.data(), block, size, ends.data(), open_special);
                ASSERT_GT(block, before) << reader.name;
                found.insert(found.end(), ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(count));
            }
            EXPECT_EQ(found, expected) << reader.name << " round " << round;
        }
    }
}

// Every marker this processor runs hands on, in order and with their starts
// and numbers, every line with a special byte, the line after it (and after
// an empty line it hands on), and every plain line the filter lets through,
// whatever the sieve lets pass besides; across batches, with the line feeds
// counted.
TEST(LineListScan, EveryMarkerHandsOnTheLinesThatNeedALook) {
    std::uint32_t seed = 4242;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const std::vector<std::string> words = {"A", "AN", "LICHT", "KUECHE", "WOHNZIMMER", std::string(62, 'Q'),
                                            std::string(63, 'R'), std::string(70, 'S')};
    for (int round = 0; round < 60; ++round) {
        // Words and lines of random letters, empty lines, a special byte now and then.
        std::string chunk;
        const std::size_t lines_wanted = 1 + next() % 400;
        const std::uint32_t special_every = round % 3 == 0 ? 3 : 30 + round;
        for (std::size_t k = 0; k < lines_wanted; ++k) {
            const std::uint32_t r = next() >> 8;
            if (r % 4 == 0) {
                chunk += words[(r >> 4) % words.size()];
            } else if (r % 9 != 1) {
                for (std::size_t n = (r >> 4) % 14; n > 0; --n) chunk += static_cast<char>('A' + next() % 26);
            }
            if ((r >> 12) % special_every == 1) chunk += static_cast<char>(next() % 2 ? '\\' : ' ');
            chunk += '\n';
        }
        if (next() % 2) chunk += "TAIL";
        const std::size_t size = chunk.size();
        line_filter filter;
        for (const std::string& word : words)
            if (next() % 2) filter.add(word);
        if (round % 10 == 0) filter = line_filter::everything();
        const auto sieve = config::detail::line_sieve::of(filter);
        // The byte before the chunk is readable, as in the reader's buffer.
        const std::string room = "\n" + chunk;
        const char* const data = room.data() + 1;

        // Every line ending in a line feed: start, end, special.
        struct line_at {
            std::uint32_t start, end;
            bool special;
        };
        std::vector<line_at> all;
        std::uint32_t start = 0;
        bool special = false;
        for (std::size_t k = 0; k < size; ++k) {
            const auto c = static_cast<unsigned char>(chunk[k]);
            if (c == '\n') {
                all.push_back({start, static_cast<std::uint32_t>(k), special});
                start = static_cast<std::uint32_t>(k) + 1;
                special = false;
            } else if (c <= 0x20 || (c >= 0x5C && c <= 0x7A)) {
                special = true;
            }
        }
        for (const auto& reader : config::detail::block_readers()) {
            if (reader.mark == nullptr) continue;
            SCOPED_TRACE(reader.name);
            std::vector<config::detail::marked_line> marks(config::detail::index_room);
            config::detail::mark_state state;
            std::vector<std::size_t> handed;  // line numbers, from 0
            std::size_t lines = 0;
            for (std::size_t block = 0; block < size;) {
                const std::size_t before = lines;
                const std::size_t count = reader.mark(data, block, size, sieve, marks.data(), state, lines);
                for (std::size_t k = 0; k < count; ++k) {
                    const auto& mark = marks[k];
                    const std::size_t number = before + mark.number;
                    ASSERT_LT(number, all.size());
                    ASSERT_TRUE(handed.empty() || number > handed.back());
                    EXPECT_EQ(mark.start, all[number].start);
                    EXPECT_EQ(mark.end & ~config::detail::special_line_bit, all[number].end);
                    EXPECT_EQ((mark.end & config::detail::special_line_bit) != 0, all[number].special);
                    handed.push_back(number);
                }
            }
            EXPECT_EQ(lines, all.size());
            EXPECT_EQ(state.line_start, all.empty() ? 0 : all.back().end + 1);
            const auto was_handed = [&](std::size_t number) {
                return std::binary_search(handed.begin(), handed.end(), number);
            };
            for (std::size_t number = 0; number < all.size(); ++number) {
                const line_at& line = all[number];
                const std::string_view text(chunk.data() + line.start, line.end - line.start);
                const bool after = number > 0 && was_handed(number - 1) &&
                                   (all[number - 1].special || all[number - 1].start == all[number - 1].end);
                const auto has_bit = [&](const std::array<std::uint64_t, 256>& table, char c) {
                    return (table[static_cast<unsigned char>(c)] >> std::min<std::size_t>(text.size(), 63) & 1) != 0;
                };
                const bool wanted = !line.special && !text.empty() && text.front() != '#' &&
                                    has_bit(filter.lengths, text.front()) && has_bit(filter.lengths_by_last, text.back());
                if (line.special || after || wanted) {
                    EXPECT_TRUE(was_handed(number)) << "line " << number;
                }
            }
        }
    }
}
