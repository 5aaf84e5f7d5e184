// The card transaction: a run's files reach the card all together or not at
// all, and staging directories of killed runs do not stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "device/card_transaction.h"
#include "tests/support/failures.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace device;

// A card holding an earlier image and a file of the user's.
std::string old_card(const std::string& name) {
    const std::string card = fresh_directory(name) + "/card";
    for (const char* file : {"boot5501.bin", "boot5502.bin", "boot5503.bin", "boot5521.bin"})
        write_file(card + "/" + file, std::string("old ") + file);
    write_file(card + "/notes.txt", "the user's own file");
    return card;
}

// The new image of a run: four files the card has and one it has not.
void stage_new_image(const card_transaction& card) {
    for (const char* file : {"boot5501.bin", "boot5502.bin", "boot5503.bin", "boot5521.bin", "scale.bin"})
        write_file(card.paths().written(file), std::string("new ") + file);
}

TEST(CardTransaction, StagingNames) {
    for (const char* name : {".quorvel-staging-1", ".quorvel-staging-4194304"}) EXPECT_TRUE(is_staging_name(name)) << name;
    for (const char* name : {".quorvel-staging-", ".quorvel-staging-12a", "quorvel-staging-12", "boot5501.bin",
                             ".quorvel-staging--1", ".Quorvel-staging-1"})
        EXPECT_FALSE(is_staging_name(name)) << name;
}

TEST(CardTransaction, CommitReplacesTheFilesAndRemovesLeftoversOfKilledRuns) {
    const std::string card = old_card("card-commit");
    // Left by killed runs; and entries that only look alike.
    write_file(card + "/.quorvel-staging-12345/boot5501.bin", "half");
    write_file(card + "/.quorvel-staging-7/deeper/junk", "junk");
    write_file(card + "/.quorvel-staging-mine/keep", "kept");
    write_file(card + "/.quorvel-staging-99", "a file, not a staging directory");
    {
        card_transaction transaction(card);
        EXPECT_FALSE(transaction.staging_error());
        EXPECT_FALSE(fs::exists(card + "/.quorvel-staging-12345"));
        EXPECT_FALSE(fs::exists(card + "/.quorvel-staging-7"));
        EXPECT_TRUE(fs::is_directory(transaction.staging_directory()));
        EXPECT_EQ(transaction.paths().written("boot5501.bin"), transaction.staging_directory() + "/boot5501.bin");
        EXPECT_EQ(transaction.paths().shown("boot5501.bin"), card + "/boot5501.bin");
        stage_new_image(transaction);
        transaction.commit();
    }
    EXPECT_EQ(directory_snapshot(card), (std::map<std::string, std::string>{
                                  {"boot5501.bin", "new boot5501.bin"},
                                  {"boot5502.bin", "new boot5502.bin"},
                                  {"boot5503.bin", "new boot5503.bin"},
                                  {"boot5521.bin", "new boot5521.bin"},
                                  {"scale.bin", "new scale.bin"},
                                  {"notes.txt", "the user's own file"},
                                  {".quorvel-staging-mine", "<dir>"},
                                  {".quorvel-staging-mine/keep", "kept"},
                                  {".quorvel-staging-99", "a file, not a staging directory"},
                              }));
}

TEST(CardTransaction, WithoutCommitTheCardStaysAsItWas) {
    const std::string card = old_card("card-no-commit");
    const auto before = directory_snapshot(card);
    {
        card_transaction transaction(card);
        stage_new_image(transaction);
    }
    EXPECT_EQ(directory_snapshot(card), before);
}

// A move that fails part-way: the files moved before it are taken back and
// the old ones put in place again.
TEST(CardTransaction, AFailedMoveLeavesTheCardAsItWas) {
    struct move_case {
        const char* failing;  // the file whose move fails
        bool thrown;          // by an exception of the hook instead of the system
    };
    const move_case cases[] = {
        {"boot5501.bin", false}, {"boot5503.bin", false}, {"boot5521.bin", false},
        {"scale.bin", false},  // new on the card, after all the others
        {"boot5503.bin", true},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + (c.thrown ? " (thrown)" : ""));
        const std::string card = old_card("card-failed-move");
        const auto before = directory_snapshot(card);
        card_stage_hook spoil = [&](card_stage stage, const std::string& file, const std::string& staging) {
            if (stage != card_stage::move || file != c.failing) return;
            if (c.thrown) throw std::bad_alloc();
            // The staged file is gone: its move fails after the old file
            // has been set aside.
            fs::remove(staging + file);
        };
        {
            card_transaction transaction(card, spoil);
            stage_new_image(transaction);
            if (c.thrown) {
                EXPECT_THROW(transaction.commit(), std::bad_alloc);
            } else {
                const auto stop = failure_of([&] { transaction.commit(); });
                ASSERT_TRUE(stop);
                EXPECT_EQ(stop->status(), 22);
                EXPECT_EQ(stop->message(), "File : \"" + card + "/" + c.failing + " \" can not be written");
                EXPECT_EQ(stop->detail().rfind(card + "/" + c.failing + ": ", 0), 0u) << stop->detail();
            }
        }
        EXPECT_EQ(directory_snapshot(card), before);
    }
}

// A card that cannot take the staging directory: every write into it fails,
// and the reason is kept for the report.
TEST(CardTransaction, StagingDirectoryThatCannotBeMade) {
    const std::string parent = fresh_directory("card-no-staging");
    write_file(parent + "/card", "a regular file");
    card_transaction transaction(parent + "/card");
    EXPECT_TRUE(transaction.staging_error());
    EXPECT_FALSE(fs::exists(transaction.staging_directory()));
    EXPECT_EQ(read_file(parent + "/card"), "a regular file");
}

}  // namespace
