// A whole regular file, read-only, mapped into memory instead of copied.
//
// Copying a file of megabytes costs a page fault for every 4 KiB of fresh
// memory; a mapping shares the pages the system already holds for the file.
// Only regular files are taken (the rules of open_regular_file). An empty
// file, or one the system refuses to map, is read into memory instead, so
// the caller sees the same bytes either way.
//
// The mapping is private and read-only: nothing is ever written back. A file
// that is cut shorter by another program while it is mapped is the one case
// reading can not survive (the system ends the process on access to the
// vanished pages), as for any mapped program file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/huge_pages.h"
#include "platform/platform.h"

#ifdef _WIN32
// The calls of the Windows API needed for a mapping, declared as the
// system's headers do, so that <windows.h> and its macros stay out of every
// file that includes this one (the same types, so that a file which does
// include <windows.h> sees the same declarations).
struct _SECURITY_ATTRIBUTES;
extern "C" __declspec(dllimport) void* __stdcall CreateFileMappingA(void* file, _SECURITY_ATTRIBUTES* attributes,
                                                                    unsigned long protect,
                                                                    unsigned long maximum_size_high,
                                                                    unsigned long maximum_size_low,
                                                                    const char* name);
extern "C" __declspec(dllimport) void* __stdcall MapViewOfFile(void* mapping, unsigned long access,
                                                               unsigned long offset_high, unsigned long offset_low,
                                                               std::size_t bytes);
extern "C" __declspec(dllimport) int __stdcall UnmapViewOfFile(const void* address);
extern "C" __declspec(dllimport) int __stdcall CloseHandle(void* object);
#else
#include <sys/mman.h>
#endif

namespace platform {

class mapped_file {
public:
    mapped_file() = default;
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;
    mapped_file(mapped_file&& other) noexcept { swap(other); }
    mapped_file& operator=(mapped_file&& other) noexcept {
        if (this != &other) {
            close();
            swap(other);
        }
        return *this;
    }
    ~mapped_file() { close(); }

    // How the pages come in: all at once (a file read from end to end, or
    // one read in many places), or each when first touched (a file of which
    // a run reads a few places). A whole file of half a megabyte or more is
    // copied into transparent huge pages where the kernel gives them: on a
    // virtual machine whose page tables the host shadows, every 4 KiB page
    // of a mapping costs a trap on first touch and TLB misses after; a huge
    // page costs one fault for 2 MiB (the lexicon and the means of a
    // 350,000-word kit: a compile 3 ms faster).
    enum class access { whole, sparse };

    // The whole file; false (and no bytes) when it is missing, not a regular
    // file, larger than max_bytes or cannot be read.
    bool open(const std::string& path, std::uint64_t max_bytes, access pages = access::whole) {
        close();
        std::FILE* file = open_regular_file(path);
        if (file == nullptr) return false;
        bool ok = false;
        std::uint64_t size = 0;
        if (file_size(file, size) && size <= max_bytes && size <= SIZE_MAX) {
            ok = (pages == access::whole && read_into_huge_pages(file, static_cast<std::size_t>(size))) ||
                 (size > 0 && map(file, static_cast<std::size_t>(size), pages)) ||
                 read(file, static_cast<std::size_t>(size));
        }
        std::fclose(file);
        if (!ok) close();
        return ok;
    }

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

    void close() {
        if (mapped_) {
#ifdef _WIN32
            UnmapViewOfFile(data_);
#else
            ::munmap(const_cast<std::uint8_t*>(data_), mapped_length_);
#endif
        }
        std::vector<std::uint8_t>().swap(copy_);
        data_ = nullptr;
        size_ = 0;
        mapped_length_ = 0;
        mapped_ = false;
    }

private:
    bool map(std::FILE* file, std::size_t size, access pages) {
#ifdef _WIN32
        (void)pages;   // Windows brings the pages in as they are touched
        constexpr unsigned long page_readonly = 0x02;   // PAGE_READONLY
        constexpr unsigned long file_map_read = 0x04;   // FILE_MAP_READ
        void* handle = reinterpret_cast<void*>(_get_osfhandle(_fileno(file)));
        if (handle == nullptr || handle == reinterpret_cast<void*>(-1)) return false;
        void* mapping = CreateFileMappingA(handle, nullptr, page_readonly, 0, 0, nullptr);
        if (mapping == nullptr) return false;
        void* view = MapViewOfFile(mapping, file_map_read, 0, 0, size);
        CloseHandle(mapping);   // the view keeps the mapping alive
        if (view == nullptr) return false;
#else
        int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
        if (pages == access::whole) flags |= MAP_POPULATE;   // the pages at once, not one fault at a time
#endif
        void* view = ::mmap(nullptr, size, PROT_READ, flags, fileno(file), 0);
        if (view == MAP_FAILED) return false;
#endif
        data_ = static_cast<const std::uint8_t*>(view);
        size_ = size;
        mapped_length_ = size;
        mapped_ = true;
        return true;
    }

    // The file read into memory of its own in huge pages; false, with
    // nothing kept, when the file is smaller than half a megabyte (a huge
    // page would be mostly empty), the kernel gives no huge page or the
    // read fails.
    bool read_into_huge_pages(std::FILE* file, std::size_t size) {
#if QV_HUGE_PAGES
        constexpr std::size_t huge = huge_page_bytes;
        if (size < (std::size_t{512} << 10) || size > SIZE_MAX - 2 * huge) return false;
        const std::size_t length = (size + huge - 1) & ~(huge - 1);
        // Room for an aligned stretch: what lies before and after it goes back.
        void* const room = ::mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED) return false;
        const auto first = reinterpret_cast<std::uintptr_t>(room);
        const std::uintptr_t start = (first + huge - 1) & ~std::uintptr_t{huge - 1};
        if (start > first) ::munmap(room, start - first);
        if (first + huge > start) ::munmap(reinterpret_cast<void*>(start + length), first + huge - start);
        auto* const bytes = reinterpret_cast<std::uint8_t*>(start);
        bool ok = bring_in_huge_page(bytes, length);
        if (ok) ok = std::fread(bytes, 1, size, file) == size;
        if (!ok) {
            ::munmap(bytes, length);
            std::rewind(file);
            return false;
        }
        data_ = bytes;
        size_ = size;
        mapped_length_ = length;
        mapped_ = true;
        return true;
#else
        (void)file;
        (void)size;
        return false;
#endif
    }

    // The fallback: the bytes read into memory of their own.
    bool read(std::FILE* file, std::size_t size) {
        try {
            copy_.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (size > 0 && std::fread(copy_.data(), 1, size, file) != size) return false;
        // A file that grew since its size was taken is read no further.
        data_ = copy_.data();
        size_ = size;
        return true;
    }

    void swap(mapped_file& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(mapped_, other.mapped_);
        std::swap(mapped_length_, other.mapped_length_);
        copy_.swap(other.copy_);
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::size_t mapped_length_ = 0;   // of the mapping, from data_
    std::vector<std::uint8_t> copy_;
};

}  // namespace platform
