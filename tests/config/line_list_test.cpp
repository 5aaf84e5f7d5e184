// The line-list reader: logical lines of a text file, and the two
// continuation errors as the user sees them.
#include <string>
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

}  // namespace
