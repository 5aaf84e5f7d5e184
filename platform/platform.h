// The one place where the Linux and the Windows build differ.
//
// Everything else is written once: inputs are always opened in binary mode
// (no newline translation on either platform), the text outputs (customisation
// listing, information text, word list "boot5502.bin") are opened in text mode,
// which the Windows C runtime turns into CR LF line ends by itself.
#pragma once

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
// The two calls of the Windows API needed here, declared as the system's
// headers do, so that <windows.h> and its macros stay out of every file that
// includes this one.
extern "C" __declspec(dllimport) int __stdcall MoveFileExA(const char* existing, const char* target,
                                                           unsigned long flags);
extern "C" __declspec(dllimport) unsigned long __stdcall GetLastError(void);
#else
#include <fcntl.h>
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

// Writes a whole file: creates it, or overwrites an existing one in place
// and cuts it to the new length. A file rewritten with the bytes of about the
// same size (the device files of repeated runs into one directory) keeps its
// blocks, where emptying it first would free them and make the file system
// allocate and flush them anew. Text mode turns line feeds into the
// platform's line ends. The system's reason when a step fails; the file may
// then hold part of the bytes.
inline std::error_code write_file_in_place(const std::string& path, const void* data, std::size_t size,
                                           bool text) {
    auto reason = [] {
        return errno != 0 ? std::error_code(errno, std::generic_category())
                          : std::make_error_code(std::errc::io_error);
    };
    errno = 0;
#ifdef _WIN32
    std::FILE* file = std::fopen(path.c_str(), text ? "w" : "wb");
    if (file == nullptr) return reason();
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::error_code failure = ok ? std::error_code{} : reason();
    errno = 0;
    if (std::fclose(file) != 0 && ok) failure = reason();
    return failure;
#else
    (void)text;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return reason();
    std::error_code failure;
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size && !failure;) {
        const ssize_t wrote = ::write(fd, bytes + done, size - done);
        if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
        else if (wrote < 0 && errno == EINTR)
            errno = 0;
        else
            failure = reason();
    }
    // Cut only a file that was longer: one no longer than the bytes now ends
    // where they do (cutting to the same length still costs the file system
    // a transaction).
    struct stat status;
    if (!failure && (::fstat(fd, &status) != 0 || status.st_size > static_cast<off_t>(size)) &&
        ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        failure = reason();
    errno = 0;
    if (::close(fd) != 0 && !failure) failure = reason();
    return failure;
#endif
}

// The C library's character classes (isalpha, toupper and the like) as the
// environment's locale has them. Loading a locale costs a few tenths of a
// millisecond, as much as a small compile; where the environment names the
// C locale or C.UTF-8 and the classes are still the C locale's, nothing is
// loaded: C.UTF-8 classes every single byte as C does (a byte above 0x7F is
// no character of its own in UTF-8). Windows takes the system's code page.
inline void use_environment_ctype() {
#ifndef _WIN32
    const char* name = "C";
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    const std::string_view wanted = name;
    const char* const current = std::setlocale(LC_CTYPE, nullptr);
    if (current != nullptr && std::string_view(current) == "C" &&
        (wanted == "C" || wanted == "POSIX" || wanted == "C.UTF-8" || wanted == "C.utf8"))
        return;
#endif
    std::setlocale(LC_CTYPE, "");
}

// The number of the running process.
inline long process_id() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

// Opens a file for reading in binary mode, but only when the path names a
// regular file once links are followed: a directory, a FIFO, a device such as
// /dev/zero or a socket gives nullptr like a missing file. Inputs are read up
// to their end, so anything without a finite end must never be opened; a FIFO
// is opened without waiting for a writer and refused at once.
inline std::FILE* open_regular_file(const std::string& path) {
#ifdef _WIN32
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        return nullptr;
    }
    return file;
#else
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // O_NONBLOCK stays: it has no effect on a regular file.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) ::close(fd);
    return file;
#endif
}

// The size of an open file as the system holds it; false when it can not
// be told.
inline bool file_size(std::FILE* file, std::uint64_t& size) {
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || status.st_size < 0) return false;
#else
    struct stat status;
    if (::fstat(fileno(file), &status) != 0 || status.st_size < 0) return false;
#endif
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// The size of the file a path names, links followed; nothing when it can
// not be told. Only a hint (for a guess made before the file is read): the
// file may change before it is opened.
inline std::optional<std::uint64_t> file_size_hint(const std::string& path) {
#ifdef _WIN32
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) != 0 || status.st_size < 0) return std::nullopt;
#else
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || status.st_size < 0) return std::nullopt;
#endif
    return static_cast<std::uint64_t>(status.st_size);
}

// True when the path can be opened for reading at all (whatever it names),
// found out without waiting: a FIFO without a writer answers at once. Tells
// a file that is there but unusable from one that is missing.
inline bool opens_for_reading(const std::string& path) {
#ifdef _WIN32
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
#else
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#endif
}

// Switches a file opened by open_regular_file to text mode: the Windows C
// runtime then drops the CR of every CR LF. Nothing to do elsewhere.
inline bool text_mode(std::FILE* file) {
#ifdef _WIN32
    return _setmode(_fileno(file), _O_TEXT) != -1;
#else
    (void)file;
    return true;
#endif
}

enum class read_status {
    ok,
    not_regular,  // missing, or not a regular file (see open_regular_file)
    too_large,    // more than the limit
    unreadable,   // opened, but reading failed
};

// Writes text to the standard output at once. On POSIX systems it goes to
// the descriptor directly: a run of a few milliseconds that prints two lines
// would otherwise pay some tens of microseconds for the first use of the C
// library's stream (its buffer, a terminal check, code run once). A program
// that uses it must not leave anything in std::cout's or stdout's buffers.
// Windows keeps stdout, whose text mode turns line feeds into CR LF. A
// failed write is dropped, as a stream's would be.
inline void write_standard_output(std::string_view text) {
#ifdef _WIN32
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
#else
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
#endif
}

// The whole content of a regular file, refused without reading when it holds
// more than max_bytes (and read no further than max_bytes + 1 should it grow
// while it is read).
#ifndef _WIN32
namespace posix_detail {

// A descriptor that is closed with its scope.
struct descriptor {
    int fd = -1;
    ~descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a regular file (the rules of open_regular_file) and gives its size;
// -1 when it is missing or not a regular file. The descriptor reads the
// file directly: a whole-file read needs no buffer in between, and one
// fstat is all it asks of the system before the reads.
inline long long open_regular(const std::string& path, descriptor& d) {
    d.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (d.fd < 0) return -1;
    struct stat status;
    if (::fstat(d.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return -1;
    return static_cast<long long>(status.st_size);
}

// Up to `count` bytes at `into`; fewer only at the end of the file. -1 on a
// read error.
inline long long read_up_to(int fd, char* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, into + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

}  // namespace posix_detail
#endif

// The whole content of a regular file, refused without reading when it holds
// more than max_bytes (and read no further than max_bytes + 1 should it grow
// while it is read).
inline read_status read_regular_file(const std::string& path, std::size_t max_bytes, std::string& bytes) {
    bytes.clear();
#ifndef _WIN32
    posix_detail::descriptor d;
    const long long size = posix_detail::open_regular(path, d);
    if (size < 0) return read_status::not_regular;
    if (static_cast<unsigned long long>(size) > max_bytes) return read_status::too_large;
    // The size as it was, and one byte more to see that the file ends there;
    // a file that grows is read on up to the limit.
    std::size_t held = 0;
    std::size_t room = static_cast<std::size_t>(size) + 1;
    for (;;) {
        bytes.resize(held + room);
        const long long got = posix_detail::read_up_to(d.fd, bytes.data() + held, room);
        if (got < 0) {
            bytes.clear();
            return read_status::unreadable;
        }
        held += static_cast<std::size_t>(got);
        if (held > max_bytes) {
            bytes.clear();
            return read_status::too_large;
        }
        if (static_cast<std::size_t>(got) < room) break;
        room = std::min<std::size_t>(65536, max_bytes + 1 - held);
    }
    bytes.resize(held);
    return read_status::ok;
#else
    std::FILE* file = open_regular_file(path);
    if (file == nullptr) return read_status::not_regular;
    read_status status = read_status::ok;
    // Room for the whole file at once when its size is known and allowed.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        if (size >= 0 && static_cast<unsigned long>(size) <= max_bytes) bytes.reserve(static_cast<std::size_t>(size));
        std::rewind(file);
    }
    char buffer[65536];
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got > max_bytes - bytes.size()) {
            status = read_status::too_large;
            break;
        }
        bytes.append(buffer, got);
        if (got < sizeof buffer) {
            if (std::ferror(file)) status = read_status::unreadable;
            break;
        }
    }
    std::fclose(file);
    if (status != read_status::ok) bytes.clear();
    return status;
#endif
}

enum class copy_result {
    copied,
    source_missing,  // not a regular file, or it cannot be read
    target_failed,   // the target cannot be made or written; `reason` says why
};

// Copies the bytes of a regular file (the rules of open_regular_file) into
// a target that is made or emptied first. A source that does not open
// leaves no target; one that fails while it is read may leave part of it.
inline copy_result copy_regular_file(const std::string& source, const std::string& target,
                                     std::error_code& reason) {
    auto system_reason = [] {
        return errno != 0 ? std::error_code(errno, std::generic_category())
                          : std::make_error_code(std::errc::io_error);
    };
    char buffer[65536];
#ifndef _WIN32
    posix_detail::descriptor in;
    if (posix_detail::open_regular(source, in) < 0) return copy_result::source_missing;
    errno = 0;
    posix_detail::descriptor out;
    out.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out.fd < 0) {
        reason = system_reason();
        return copy_result::target_failed;
    }
    for (;;) {
        const long long got = posix_detail::read_up_to(in.fd, buffer, sizeof buffer);
        if (got < 0) return copy_result::source_missing;
        for (long long done = 0; done < got;) {
            errno = 0;
            const ssize_t wrote = ::write(out.fd, buffer + done, static_cast<std::size_t>(got - done));
            if (wrote > 0) {
                done += wrote;
            } else if (wrote < 0 && errno == EINTR) {
                continue;
            } else {
                reason = system_reason();
                return copy_result::target_failed;
            }
        }
        if (got < static_cast<long long>(sizeof buffer)) break;
    }
    errno = 0;
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0) {
        reason = system_reason();
        return copy_result::target_failed;
    }
    return copy_result::copied;
#else
    std::FILE* in = open_regular_file(source);
    if (in == nullptr) return copy_result::source_missing;
    errno = 0;
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) {
        reason = system_reason();
        std::fclose(in);
        return copy_result::target_failed;
    }
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        errno = 0;
        if (std::fwrite(buffer, 1, got, out) != got) {
            reason = system_reason();
            std::fclose(in);
            std::fclose(out);
            return copy_result::target_failed;
        }
    }
    const bool unreadable = std::ferror(in) != 0;
    std::fclose(in);
    errno = 0;
    const bool unwritten = std::fclose(out) != 0;
    if (unreadable) return copy_result::source_missing;
    if (unwritten) {
        reason = system_reason();
        return copy_result::target_failed;
    }
    return copy_result::copied;
#endif
}

// A regular file of at most max_bytes read whole into `bytes`, exactly as
// many as its size said when it was opened; false (and no bytes) when it is
// missing, not a regular file, larger, shorter than its size or unreadable.
inline bool read_sized_file(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
#ifndef _WIN32
    posix_detail::descriptor d;
    const long long size = posix_detail::open_regular(path, d);
    if (size < 0 || static_cast<unsigned long long>(size) > max_bytes) return false;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (posix_detail::read_up_to(d.fd, reinterpret_cast<char*>(bytes.data()), bytes.size()) ==
        static_cast<long long>(bytes.size()))
        return true;
    bytes.clear();
    return false;
#else
    std::FILE* f = open_regular_file(path);
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size >= 0 && static_cast<std::uint64_t>(size) <= max_bytes && std::fseek(f, 0, SEEK_SET) == 0) {
            try {
                bytes.resize(static_cast<std::size_t>(size));
                ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
    }
    std::fclose(f);
    if (!ok) bytes.clear();
    return ok;
#endif
}

}  // namespace platform
