// A regular file's bytes, read-only, without copying them into fresh memory.
//
// Large language files (the model's means and variances, the lexicon) are
// read once and only parts of them are used. Mapping them costs a fraction of
// reading them into a buffer of their size: the pages are the system's file
// cache, and no page of the process has to be made and filled for them. An
// empty file, or a system that refuses the mapping, gets a copy in memory
// instead; callers see the same bytes either way.
//
// A file that another program shortens while it is mapped can end the run
// with a bus error when the lost part is touched; language files are not
// written while a compile reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

#ifdef _WIN32
// The calls of the Windows API needed here, declared as the system's headers
// do (see platform.h).
extern "C" __declspec(dllimport) void* __stdcall CreateFileMappingA(void* file, void* attributes, unsigned long protect,
                                                                    unsigned long size_high, unsigned long size_low,
                                                                    const char* name);
extern "C" __declspec(dllimport) void* __stdcall MapViewOfFile(void* mapping, unsigned long access,
                                                               unsigned long offset_high, unsigned long offset_low,
                                                               std::size_t bytes);
extern "C" __declspec(dllimport) int __stdcall UnmapViewOfFile(const void* address);
extern "C" __declspec(dllimport) int __stdcall CloseHandle(void* handle);
#else
#include <sys/mman.h>
#endif

namespace platform {

class mapped_file {
public:
    mapped_file() = default;
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;
    mapped_file(mapped_file&& other) noexcept { take(other); }
    mapped_file& operator=(mapped_file&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~mapped_file() { release(); }

    // The file at path when it is a regular file (see open_regular_file) of
    // at most max_bytes.
    read_status open(const std::string& path, std::uint64_t max_bytes = UINT64_MAX) {
        release();
        std::FILE* file = open_regular_file(path);
        if (file == nullptr) return read_status::not_regular;
        read_status status = map(file, max_bytes);
        std::fclose(file);  // a mapping outlives its file handle
        return status;
    }

    const std::uint8_t* data() const { return view_ != nullptr ? view_ : copy_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    read_status map(std::FILE* file, std::uint64_t max_bytes) {
        if (std::fseek(file, 0, SEEK_END) != 0) return read_status::unreadable;
        const long end = std::ftell(file);
        if (end < 0) return read_status::unreadable;
        const auto size = static_cast<std::uint64_t>(end);
        if (size > max_bytes) return read_status::too_large;
        if (size > SIZE_MAX) return read_status::too_large;
        size_ = static_cast<std::size_t>(size);
        if (size_ == 0) return read_status::ok;
#ifdef _WIN32
        constexpr unsigned long page_readonly = 0x02, file_map_read = 0x0004;
        void* handle = reinterpret_cast<void*>(_get_osfhandle(_fileno(file)));
        if (void* mapping = CreateFileMappingA(handle, nullptr, page_readonly, 0, 0, nullptr)) {
            view_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping, file_map_read, 0, 0, size_));
            CloseHandle(mapping);  // the view keeps the mapping alive
        }
#else
        int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
        flags |= MAP_POPULATE;  // the whole file is read: map it in one call, not page by page
#endif
        void* address = ::mmap(nullptr, size_, PROT_READ, flags, fileno(file), 0);
        if (address != MAP_FAILED) view_ = static_cast<const std::uint8_t*>(address);
#endif
        if (view_ != nullptr) return read_status::ok;
        // No mapping: read the file instead.
        std::rewind(file);
        try {
            copy_.resize(size_);
        } catch (const std::bad_alloc&) {
            size_ = 0;
            return read_status::unreadable;
        }
        if (std::fread(copy_.data(), 1, size_, file) != size_) {
            copy_.clear();
            size_ = 0;
            return read_status::unreadable;
        }
        return read_status::ok;
    }

    void release() {
        if (view_ != nullptr) {
#ifdef _WIN32
            UnmapViewOfFile(view_);
#else
            ::munmap(const_cast<std::uint8_t*>(view_), size_);
#endif
        }
        view_ = nullptr;
        size_ = 0;
        copy_.clear();
    }

    void take(mapped_file& other) {
        view_ = std::exchange(other.view_, nullptr);
        size_ = std::exchange(other.size_, 0);
        copy_ = std::move(other.copy_);
    }

    const std::uint8_t* view_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> copy_;
};

}  // namespace platform
