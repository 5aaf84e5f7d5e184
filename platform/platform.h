// The one place where the Linux and the Windows build differ.
//
// Everything else is written once: inputs are always opened in binary mode
// (no newline translation on either platform), the text outputs (customisation
// listing, information text, word list "boot5502.bin") are opened in text mode,
// which the Windows C runtime turns into CR LF line ends by itself.
#pragma once

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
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

}  // namespace platform
