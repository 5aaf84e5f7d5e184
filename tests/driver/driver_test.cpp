// What a user sees of the driver: banner, usage text, option errors, the
// source check and the first file the run reads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

// Runs the compiler as a separate program through run and compares exit status, standard output
// and standard error with exact text. The constants are joined in the order in which a run prints
// them, so the expected output also shows how far the run came: the banner precedes usage text and
// option messages, and the warranty text appears once a run has got past both. Each test walks a
// table of command lines and names the failing one through a trace.
const std::string banner =
    std::string("\n   +---+ QuorvelCompiler  - v2.004") + platform::version_suffix + " +---+  \n";
// Missing from the expected text of usage and option errors, so its presence marks a run that went
// on to the source check. The wording is compared byte for byte, odd spelling included.
const std::string warranty =
    "\n There is absolutely no warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE\n"
    " No warranty for any damage to the user, his computer or system, his programs, its healthy.\n";
const std::string usage =
    "Usage: quorvelcompiler -c Config -w Wordlist [Options]\n"
    "       quorvelcompiler -h help info     \n";
// Expected here after the usage text with status 0, so showing help counts as a successful run.
const std::string closing =
    "\n\n QuorvelCompiler has been sucessfully ended\n"
    "\n (c) 2026 The QuorvelCompiler developers \n https://quorvel.example.org\n";
// Expected with -h or --help but not when the usage text appears for lack of a configuration. The
// column padding and the wrapped lines are part of the comparison.
const std::string option_listing =
    "Options:\n"
    "  -h [ --help ]                    produce help message\n"
    "  -d [ --source ] arg              'arg'= path to LNG-NN.bin files\n"
    "  -c [ --config ] arg              'arg'= name (and path) to config file\n"
    "  -z [ --fuzzy ] arg               abnormal spoken magic word, 'arg' as \n"
    "                                   graduate (0 for fuzzy, 7 for no fuzzy)\n"
    "  -m [ --male ] arg                'arg' valid command for entering training \n"
    "                                   mode (male)\n"
    "  -f [ --female ] arg              'arg' valid command for entering training \n"
    "                                   mode (female)\n"
    "  -s [ --sdcard ] arg              'arg' path to directory or SD Card\n"
    "  -g [ --grammar ] arg             'arg'= name (and path) to grammar output\n"
    "  -u [ --showcustomize ] arg       'arg'= name (and path) to file which shows \n"
    "                                   possible options\n"
    "  -o [ --disable-optimizer ]       disables the optimizer (not recommended)\n"
    "  -n [ --disable-statedetection ]  disables the end state recognition \n"
    "                                   stabilization algorithm (not recommended)\n";
// The number after EC: equals the exit status that SourceCheck expects.
const std::string error_19 =
    "\n  ! Error: Source path (option -d) is missing, but is mandatory for this operation\n"
    " EC:19\n"
    "\n QuorvelCompiler has is ended with errors.\n";

// Cases that depend on relative file names pass a fresh directory as cwd.
program_result run(const std::vector<std::string>& args, const std::string& cwd = "") {
    return run_program(QV_COMPILER, args, cwd);
}

TEST(UsageText, ShownWithoutArgumentsWithHelpOrWithoutConfig) {
    struct usage_case {
        std::vector<std::string> args;
        std::string out;
    };
    // The -z 3 -o -n row holds valid options, yet without -c it gives the same plain usage text as
    // an empty command line.
    const std::vector<usage_case> cases = {
        {{}, banner + usage + closing},
        {{"-h"}, banner + option_listing + "\n" + usage + closing},
        {{"--help"}, banner + option_listing + "\n" + usage + closing},
        // With a complete command line, -h still only shows the usage text
        // and reads nothing (the source directory does not exist).
        {{"-h", "-d", "no-such-dir", "-c", "no-such.cfg"}, banner + option_listing + "\n" + usage + closing},
        // Without a configuration file there is nothing to compile.
        {{"-d", "no-such-dir"}, banner + usage + closing},
        {{"-z", "3", "-o", "-n"}, banner + usage + closing},
    };
    for (const auto& c : cases) {
        // The expectations sit in a loop, so the trace is what tells which command line failed.
        SCOPED_TRACE(testing::PrintToString(c.args));
        program_result r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(OptionPhase, RefusedCommandLinesEndWithStatus3AndNoLineEnd) {
    struct refused_case {
        std::vector<std::string> args;
        std::string message;
    };
    // Long options may be shortened while the prefix is unique: --disable-opt is understood as
    // --disable-optimizer, but --s fits three names. 2147483648 is one more than the largest
    // signed 32-bit number, 2147483647.
    const std::vector<refused_case> cases = {
        {{"-w", "x"}, "unrecognised option '-w'"},
        {{"-c", "a.cfg", "--wordlist", "x"}, "unrecognised option '--wordlist'"},
        {{"--s", "x"}, "option '--s' is ambiguous and matches '--sdcard', '--showcustomize', and '--source'"},
        {{"-c"}, "the required argument for option '--config' is missing"},
        {{"-c", "a", "-c", "b"}, "option '--config' cannot be specified more than once"},
        {{"-z", "abc"}, "the argument ('abc') for option '--fuzzy' is invalid"},
        // Not an unsigned number, and beyond the signed 32-bit level: refused
        // instead of wrapping round.
        {{"-z", "-1"}, "the argument ('-1') for option '--fuzzy' is invalid"},
        {{"-z", "2147483648"}, "the argument ('2147483648') for option '--fuzzy' is invalid"},
        {{"--disable-opt=1"}, "option '--disable-optimizer' does not take any arguments"},
        // -h does not rescue a bad command line.
        {{"-h", "-w"}, "unrecognised option '-w'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        program_result r = run(c.args);
        EXPECT_EQ(r.status, 3);
        // The output stops right after the code, without warranty, closing text or line feed.
        EXPECT_EQ(r.out, banner + c.message + "\n EC:3");
        EXPECT_EQ(r.err, "");
    }
}

TEST(SourceCheck, ConfigWithoutSourceIsError19) {
    // The rows with -u have no -c, so asking for the listing is enough to reach the source check
    // instead of the usage text.
    const std::vector<std::vector<std::string>> cases = {
        {"-c", "a.cfg"},
        {"--config=a.cfg", "-z", "7"},
        // The customisation listing needs the source directory too; -h is
        // then not looked at.
        {"-u", "listing.txt"},
        {"-h", "-u", "listing.txt"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::string dir = fresh_directory("driver-source-check");
        program_result r = run(args, dir);
        EXPECT_EQ(r.status, 19);
        EXPECT_EQ(r.out, banner + warranty + error_19);
        EXPECT_EQ(r.err, "");
        // The refusal must come before the listing file is created.
        EXPECT_FALSE(file_exists(dir + "/listing.txt"));
    }
}

TEST(SourceDirectory, AlwaysEndsInSlashBeforeTheWordListIsRead) {
    struct source_case {
        std::vector<std::string> args;
        std::string word_list;
    };
    // The word list does not exist in the fresh directory, so the error message reveals the path
    // that was built. "lang" gains a slash, "lang/" is left alone, and an empty argument becomes
    // "/", which gives "/LNG-41.bin".
    const std::vector<source_case> cases = {
        {{"-d", "lang", "-c", "a.cfg"}, "lang/LNG-41.bin"},
        {{"-d", "lang/", "-c", "a.cfg"}, "lang/LNG-41.bin"},
        {{"-dlang", "-c", "a.cfg"}, "lang/LNG-41.bin"},
        {{"--source=lang", "-c", "a.cfg"}, "lang/LNG-41.bin"},
        {{"--sou", "lang", "--conf", "a.cfg"}, "lang/LNG-41.bin"},
        {{"-d", "", "-c", "a.cfg"}, "/LNG-41.bin"},
        // Arguments that are not options are ignored.
        {{"extra", "-d", "lang", "more", "-c", "a.cfg"}, "lang/LNG-41.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string dir = fresh_directory("driver-source-dir");
        program_result r = run(c.args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, banner + warranty);
        // The blank before the closing quote belongs to the message.
        EXPECT_EQ(r.err, "File : \"" + c.word_list + " \" not found\n");
    }
}

}  // namespace
