// A failed run never damages the card: over a card made by an earlier
// successful run, a run that fails at any stage of writing leaves every byte
// of it as it was and no stray file; a successful run gives the bytes a run
// into an empty directory gives.
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kit = QV_BINARY_ROOT "/sample-kit";
const std::string example = QV_SOURCE_ROOT "/examples/example.cfg";

// The entries that differ between two snapshots (a short failure message
// instead of every byte of a card).
std::vector<std::string> differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a) {
        auto other = b.find(name);
        if (other == b.end() || other->second != bytes) names.push_back(name);
    }
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) names.push_back(name);
    return names;
}

// The same with the time stamp of the information text cut out.
std::map<std::string, std::string> without_time_stamp(std::map<std::string, std::string> entries) {
    std::string& text = entries["boot5500.bin"];
    const std::string label = "   compiled  : ";
    const auto at = text.find(label);
    if (at != std::string::npos) text.erase(at + label.size(), text.find('\n', at) - at - label.size());
    return entries;
}

struct run_output {
    int status;
    std::string out;
    std::string err;
};

// The compiler in this process on the example, card directory card.
run_output run_on(const std::string& card, const driver::run_hooks& hooks = {}) {
    const char* args[] = {"quorvelcompiler", "-d", kit.c_str(), "-c", example.c_str(), "-s", card.c_str()};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = driver::run_compiler(7, args, hooks);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
}

std::string error_tail(const std::string& message, int code) {
    return "\n  ! Error: " + message + "\n EC:" + std::to_string(code) + "\n\n QuorvelCompiler has is ended with errors.\n";
}

std::string not_written(const std::string& path) { return "File : \"" + path + " \" can not be written"; }

// How a test makes a stage fail.
enum class fault {
    directory_in_the_way,  // a directory where the file is to be written: the system refuses the write
    staged_file_gone,      // the staged file disappears before its move: the system refuses the move
    thrown,                // the hook throws
};

void make_fail(fault how, const std::string& staging, const std::string& file) {
    std::error_code ignored;
    switch (how) {
    case fault::directory_in_the_way:
        fs::remove(staging + file, ignored);
        write_file(staging + file + "/in-the-way", "x");
        return;
    case fault::staged_file_gone:
        fs::remove(staging + file);
        return;
    case fault::thrown:
        throw std::bad_alloc();
    }
}

TEST(CardSafety, AFailureAtAnyStageLeavesTheOldCardAsItWas) {
    using device::card_stage;
    const std::string is_a_directory = std::make_error_code(std::errc::is_a_directory).message();
    struct fault_case {
        std::string name;
        card_stage stage;
        std::string file;  // the file the stage concerns
        fault how;
        int status;
        std::string out_tail;   // "" : the card path of file in error 22
        std::string err;        // "" : only the start "<card>/<file>: " is checked
    };
    std::vector<fault_case> cases = {
        {"network", card_stage::network, "boot5507.bin", fault::directory_in_the_way, 1,
         " Language files sucessfully loaded \n ! Grammar output error\n", "/boot5507.bin: " + is_a_directory},
        {"command table", card_stage::command_table, "boot5521.bin", fault::directory_in_the_way, 22, "", "/boot5521.bin: " + is_a_directory},
        {"information text", card_stage::information_text, "boot5500.bin", fault::directory_in_the_way, 22, "",
         "/boot5500.bin: " + is_a_directory},
        {"first move", card_stage::move, "boot5500.bin", fault::staged_file_gone, 22, "", ""},
        {"a middle move", card_stage::move, "boot5509.bin", fault::staged_file_gone, 22, "", ""},
        {"last move", card_stage::move, "boot5524.bin", fault::staged_file_gone, 22, "", ""},
        {"exception during the moves", card_stage::move, "boot5510.bin", fault::thrown, 126,
         "\n Internal Error\n Please report this bug\n EC:126\n\n QuorvelCompiler has is ended with errors.\n", ""},
    };
    for (const char* copy : {"boot5524.bin", "boot5500.bin", "boot5517.bin", "boot5518.bin", "boot5519.bin",
                             "boot5520.bin", "boot5505.bin", "boot5523.bin"})
        cases.push_back({std::string("copy ") + copy, card_stage::copy, copy, fault::directory_in_the_way, 22, "",
                         std::string("/") + copy + ": " + is_a_directory});

    const std::string work = fresh_directory("card-safety-stages");
    const std::string card = work + "/card";
    ASSERT_EQ(run_on(card).status, 0);
    const auto old_card = directory_snapshot(card);

    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        driver::run_hooks hooks;
        hooks.card_stage = [&](card_stage stage, const std::string& file, const std::string& staging) {
            if (stage != c.stage || (stage != card_stage::network && file != c.file)) return;
            ++calls;
            make_fail(c.how, staging, c.file);
        };
        const run_output run = run_on(card, hooks);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(run.status, c.status);
        const std::string tail = c.out_tail.empty() ? error_tail(not_written(card + "/" + c.file), 22) : c.out_tail;
        EXPECT_TRUE(run.out.ends_with(tail)) << run.out;
        EXPECT_EQ(run.out.find("sucessfully ended"), std::string::npos);
        // Standard error names the card's file and the system's reason (its
        // wording is the system's; checked exactly where it is known).
        if (c.how != fault::thrown) {
            EXPECT_EQ(run.err.rfind(card + "/" + c.file + ": ", 0), 0u) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            if (!c.err.empty() && !platform::is_windows) {
                EXPECT_EQ(run.err, card + c.err + "\n");
            }
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(differences(directory_snapshot(card), old_card), std::vector<std::string>{});
    }
}

TEST(CardSafety, ASuccessfulRunOverACardGivesTheBytesOfARunIntoAnEmptyDirectory) {
    const std::string work = fresh_directory("card-safety-over");
    ASSERT_EQ(run_on(work + "/empty").status, 0);
    // An old card: an earlier image of another configuration.
    const std::string card = work + "/card";
    const char* other[] = {"quorvelcompiler", "-d", kit.c_str(), "-c", example.c_str(), "-s", card.c_str(), "-z", "7"};
    testing::internal::CaptureStdout();
    ASSERT_EQ(driver::run_compiler(9, other, {}), 0);
    testing::internal::GetCapturedStdout();
    const auto first = without_time_stamp(directory_snapshot(card));

    const run_output over = run_on(card);
    EXPECT_EQ(over.status, 0);
    EXPECT_EQ(over.err, "");
    const auto expected = without_time_stamp(directory_snapshot(work + "/empty"));
    EXPECT_EQ(differences(without_time_stamp(directory_snapshot(card)), expected), std::vector<std::string>{});
    EXPECT_NE(first, expected);  // the second run did replace the image
}

// The program itself, over a card made by a first run: configurations whose
// fault shows after the network is written, a damaged model file, and the
// staging directory of a killed run.
TEST(CardSafety, ProgramRunsThatFailLeaveTheCardAlone) {
    const std::string work = fresh_directory("card-safety-program");
    const std::string example_text = read_file(example);
    ASSERT_EQ(run_program(QV_COMPILER, {"-d", kit, "-c", example, "-s", "card"}, work).status, 0);
    const auto old_card = directory_snapshot(work + "/card");

    struct config_case {
        const char* name;
        std::string config;
        std::string message;
    };
    const config_case configs[] = {
        {"bad value", "__NOISE:\nDEAFENING\n" + example_text, "Value is not valid >DEAFENING< of Option key >__NOISE:<"},
        {"unknown key", "__NOSIE:\nLOUD\n" + example_text, "Unkown Option or Keyword >__NOSIE:<"},
        {"command 41", example_text + "__COMMAND41:\nLICHT AN\n", "Unkown Option or Keyword >__COMMAND41:<"},
        {"command 0", example_text + "__COMMAND0:\nLICHT AN\n", "Unkown Option or Keyword >__COMMAND0:<"},
    };
    for (const config_case& c : configs) {
        SCOPED_TRACE(c.name);
        write_file(work + "/device.cfg", c.config);
        const program_result run = run_program(QV_COMPILER, {"-d", kit, "-c", "device.cfg", "-s", "card"}, work);
        EXPECT_EQ(run.status, 11);
        EXPECT_TRUE(run.out.ends_with(" Quorvel Files are written successfully\n" + error_tail(c.message, 11)))
            << run.out;
        EXPECT_EQ(differences(directory_snapshot(work + "/card"), old_card), std::vector<std::string>{});
    }

    // The silence model refers to a matrix of another size: the kit loads, the
    // write step fails on the data.
    const std::string damaged = work + "/damaged-kit";
    copy_tree(kit, damaged);
    const std::string silence = read_file(kit + "/LNG-4.bin");
    ASSERT_GE(silence.size(), 6u);
    write_file(damaged + "/LNG-4.bin", std::string("\x02\x00", 2) + silence.substr(2, 2) + silence.substr(silence.size() - 2));
    const program_result bad_model = run_program(QV_COMPILER, {"-d", damaged, "-c", example, "-s", "card"}, work);
    EXPECT_EQ(bad_model.status, 1);
    EXPECT_TRUE(bad_model.out.ends_with(" Language files sucessfully loaded \n ! Grammar output error\n")) << bad_model.out;
    EXPECT_EQ(bad_model.err, "");
    EXPECT_EQ(differences(directory_snapshot(work + "/card"), old_card), std::vector<std::string>{});

    // A run killed while writing left its staging directory; the next run
    // removes it, and nothing else.
    write_file(work + "/card/.quorvel-staging-4000000/boot5501.bin", "half a network");
    write_file(work + "/card/.quorvel-staging-4000000/deeper/junk", "junk");
    write_file(work + "/card/.quorvel-staging-kept/mine", "not a staging directory");
    const program_result next = run_program(QV_COMPILER, {"-d", kit, "-c", example, "-s", "card"}, work);
    EXPECT_EQ(next.status, 0);
    auto expected = without_time_stamp(old_card);
    expected[".quorvel-staging-kept"] = "<dir>";
    expected[".quorvel-staging-kept/mine"] = "not a staging directory";
    EXPECT_EQ(differences(without_time_stamp(directory_snapshot(work + "/card")), expected), std::vector<std::string>{});
}

}  // namespace
