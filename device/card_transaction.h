// All or nothing on the card: a run writes every file into a staging
// directory inside the card directory and moves the complete set into place
// only when everything has succeeded. A run that fails anywhere leaves the
// card as it found it, byte for byte: the old image still boots.
//
// The staging directory is "<card>/.quorvel-staging-<process number>"; the
// device boots only from "boot*.bin" files, so the name cannot clash with a
// device file. Being inside the card directory, it is on the same file system,
// so every file reaches its place by a rename that replaces the old file in
// one step (also on a FAT-formatted card). A staging directory left by a run
// that was killed is removed by the next run.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "device/device_image.h"

namespace device {

inline constexpr const char* staging_prefix = ".quorvel-staging-";

// True for the name of a staging directory: the prefix and a process number.
bool is_staging_name(const std::string& name);

class card_transaction {
public:
    // card_directory as the user gave it (option -s); it exists. Removes the
    // staging directories of earlier runs and creates this run's. When that is
    // impossible (a read-only card, say), staging_error() tells why, and every
    // write into the staging directory fails.
    explicit card_transaction(const std::string& card_directory, card_stage_hook hook = {});
    card_transaction(const card_transaction&) = delete;
    card_transaction& operator=(const card_transaction&) = delete;
    // Removes the staging directory and everything in it unless committed.
    ~card_transaction();

    // Where the writers put the run's files and how messages name them.
    const card_paths& paths() const { return paths_; }
    // The staging directory without a final "/", for the network compiler.
    const std::string& staging_directory() const { return staging_; }
    const std::error_code& staging_error() const { return staging_error_; }

    // Moves every file of the staging directory into the card directory,
    // replacing the files of the same name, and removes the staging
    // directory. Each replaced file is kept until all moves have succeeded;
    // when a move fails, the files moved so far are taken back and the old
    // ones put back in place, and the move's error 22 names the card's path.
    void commit();

private:
    struct moved_file {
        std::string name;
        bool replaced;  // an old file of that name was set aside
    };
    // Undoes the moves done, newest first; the lines of what could not be undone.
    std::string take_back(const std::vector<moved_file>& done);

    std::string card_;      // the card directory as given
    std::string staging_;   // without final "/"
    std::string set_aside_; // the replaced files during commit, inside staging_
    card_paths paths_;
    std::error_code staging_error_;
    bool committed_ = false;
    bool keep_staging_ = false;  // holds an old file that could not be put back
};

}  // namespace device
