// The staging directory of a run and the moves that put its files on the card.
#include "device/card_transaction.h"

#include <algorithm>
#include <filesystem>

#include "platform/platform.h"

namespace device {

namespace {

namespace fs = std::filesystem;
using diagnostics::failure;

// Inside the staging directory: the card's old files while the new ones are
// moved in, so that a failed move can put them back.
constexpr const char* set_aside_name = ".replaced";

}  // namespace

bool is_staging_name(const std::string& name) {
    const std::string prefix = staging_prefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

card_transaction::card_transaction(const std::string& card_directory, card_stage_hook hook)
    : card_(card_directory),
      staging_(card_directory + "/" + staging_prefix + std::to_string(platform::process_id())),
      set_aside_(staging_ + "/" + set_aside_name),
      paths_{staging_ + "/", card_directory + "/", std::move(hook)} {
    // Leftovers of killed runs: only directories of the staging name, never
    // a file of the card.
    std::vector<fs::path> leftovers;
    std::error_code listing;
    for (fs::directory_iterator entry(card_ + "/", listing), end; !listing && entry != end;
         entry.increment(listing)) {
        std::error_code kind;
        if (is_staging_name(entry->path().filename().string()) &&
            entry->symlink_status(kind).type() == fs::file_type::directory)
            leftovers.push_back(entry->path());
    }
    for (const fs::path& leftover : leftovers) {
        std::error_code ignored;  // a leftover that stays does no harm: the device never reads it
        fs::remove_all(leftover, ignored);
    }
    fs::create_directory(staging_, staging_error_);
}

card_transaction::~card_transaction() {
    if (committed_ || keep_staging_) return;
    std::error_code ignored;  // a leftover is removed by the next run
    fs::remove_all(staging_, ignored);
}

void card_transaction::commit() {
    const std::string card_shown = paths_.shown_directory;
    std::vector<std::string> names;
    std::error_code listing;
    for (fs::directory_iterator entry(staging_, listing), end; !listing && entry != end; entry.increment(listing)) {
        // The kind as the listing gives it (asked of the system only where
        // the file system does not say): a regular file, not a link to one.
        std::error_code kind;
        if (!entry->is_symlink(kind) && entry->is_regular_file(kind))
            names.push_back(entry->path().filename().string());
    }
    if (listing) throw not_written(card_shown, listing);
    std::sort(names.begin(), names.end());
    std::error_code made;
    fs::create_directory(set_aside_, made);
    if (made) throw not_written(card_shown, made);

    std::vector<moved_file> done;
    try {
        for (const std::string& name : names) {
            paths_.before(card_stage::move, name);
            const std::string target = card_ + "/" + name;
            std::error_code state;
            const fs::file_status old = fs::symlink_status(target, state);
            // A directory of that name is not set aside: the move onto it fails.
            const bool replaced = fs::exists(old) && old.type() != fs::file_type::directory;
            if (replaced) {
                if (std::error_code reason = platform::replace_file(target, set_aside_ + "/" + name))
                    throw not_written(paths_.shown(name), reason);
            }
            if (std::error_code reason = platform::replace_file(staging_ + "/" + name, target)) {
                if (replaced) done.push_back({name, true});  // the old file goes back
                throw not_written(paths_.shown(name), reason);
            }
            done.push_back({name, replaced});
        }
    } catch (const failure& stop) {
        const std::string lost = take_back(done);
        if (lost.empty()) throw;
        throw stop.with_detail(stop.detail() + lost);
    } catch (...) {
        take_back(done);
        throw;
    }
    committed_ = true;
    std::error_code ignored;  // a leftover is removed by the next run
    fs::remove_all(staging_, ignored);
}

std::string card_transaction::take_back(const std::vector<moved_file>& done) {
    std::string lost;
    for (auto file = done.rbegin(); file != done.rend(); ++file) {
        const std::string target = card_ + "/" + file->name;
        std::error_code reason;
        if (file->replaced) {
            reason = platform::replace_file(set_aside_ + "/" + file->name, target);
            if (reason) {
                keep_staging_ = true;
                lost.append("\n").append(paths_.shown(file->name));
                lost.append(": the old file could not be put back, it is kept as ").append(set_aside_);
                lost.append("/").append(file->name).append(": ").append(reason.message());
            }
        } else {
            fs::remove(target, reason);
            if (reason) {
                lost.append("\n").append(paths_.shown(file->name));
                lost.append(": could not be removed again: ").append(reason.message());
            }
        }
    }
    return lost;
}

}  // namespace device
