// The one place where the Linux and the Windows build differ.
//
// Everything else is written once: inputs are always opened in binary mode
// (no newline translation on either platform), the text outputs (customisation
// listing, information text, word list "boot5502.bin") are opened in text mode,
// which the Windows C runtime turns into CR LF line ends by itself.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
// The two calls of the Windows API needed here, declared as the system's
// headers do, so that <windows.h> and its macros stay out of every file that
// includes this one.
extern "C" __declspec(dllimport) int __stdcall MoveFileExA(const char* existing, const char* target,
                                                           unsigned long flags);
extern "C" __declspec(dllimport) unsigned long __stdcall GetLastError(void);
#else
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32
inline constexpr bool is_windows = true;
inline constexpr const char* version_suffix = " (Windows Win32 Version)";
// The lexicon loader joins its paths with the system's own separator.
inline constexpr char path_separator = '\\';
#else
inline constexpr bool is_windows = false;
inline constexpr const char* version_suffix = " (Linux Version)";
inline constexpr char path_separator = '/';
#endif

// Warning 20 ("Used Glossant is limited") is shown by the Linux build only;
// the Windows build switches the stabiliser off silently.
inline constexpr bool warn_limited_vocabulary = !is_windows;

// Creates a directory (0770 on Linux, reduced by the umask; the system default
// on Windows). Returns true when the directory exists afterwards because it was
// created or was there already.
inline bool make_directory(const std::string& path) {
#ifdef _WIN32
    int rc = _mkdir(path.c_str());
#else
    int rc = mkdir(path.c_str(), 0770);
#endif
    return rc == 0 || errno == EEXIST;
}

// Moves the file `from` to `to` in one step, replacing a file `to` that
// exists (also on a FAT-formatted card). The system's reason when it fails.
inline std::error_code replace_file(const std::string& from, const std::string& to) {
#ifdef _WIN32
    constexpr unsigned long replace_existing = 0x1;  // MOVEFILE_REPLACE_EXISTING
    if (MoveFileExA(from.c_str(), to.c_str(), replace_existing) != 0) return {};
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    std::error_code reason;
    std::filesystem::rename(from, to, reason);  // rename(2) replaces the target
    return reason;
#endif
}

// The number of the running process.
inline long process_id() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

}  // namespace platform
