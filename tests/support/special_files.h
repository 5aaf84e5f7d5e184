// Paths that name something other than a regular file: a FIFO nobody writes
// to (opening it for reading would wait for ever) and a link to /dev/zero
// (reading it never ends). Readers must treat both like missing files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

// Replaces path by a FIFO; false where the system has none (Windows).
inline bool make_fifo(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return mkfifo(path.c_str(), 0600) == 0;
#endif
}

// Replaces path by a symbolic link to /dev/zero; false where there is none.
inline bool make_zero_link(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    std::error_code failed;
    std::filesystem::remove(path, failed);
    std::filesystem::create_symlink("/dev/zero", path, failed);
    return !failed;
#endif
}

// The endless kinds above, made at path by one of the functions; the name
// tells which in test messages.
struct endless_kind {
    const char* name;
    bool (*make)(const std::string& path);
};
inline const std::vector<endless_kind> endless_kinds = {{"FIFO", make_fifo}, {"link to /dev/zero", make_zero_link}};
