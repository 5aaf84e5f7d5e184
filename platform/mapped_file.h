// A whole regular file, read-only, in memory: copied or mapped, whichever
// costs the run less.
//
// Only regular files are taken (the rules of open_regular_file). A whole
// file below half a megabyte is read into memory of its own: the heap of the
// programs is brought in at start (in huge pages where the system gives
// them), so the copy costs no page fault, where every 4 KiB page of a
// mapping costs one on a virtual machine whose page tables the host shadows
// (and a removal from the page tables again when it is let go). A whole file
// of half a megabyte or more is mapped when this machine maps pages of a file
// cheaply (found out with the first such file, see large_file_way), else
// copied into huge pages of its own where the kernel gives them; otherwise,
// and for a file of which a run reads a few places, it is mapped. An empty
// file, or one the system refuses to map, is read into memory, so the caller
// sees the same bytes either way.
//
// The mapping is private and read-only: nothing is ever written back. A file
// that is cut shorter by another program while it is mapped is the one case
// reading can not survive (the system ends the process on access to the
// vanished pages), as for any mapped program file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>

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
    // copied into transparent huge pages where the kernel gives them: every
    // 4 KiB page of a mapping costs a trap on first touch and TLB misses
    // after; a huge page costs one fault for 2 MiB (the lexicon and the
    // means of a 350,000-word kit: a compile 3 ms faster).
    enum class access { whole, sparse };

    // Below this a whole file is copied into the heap.
    static constexpr std::size_t huge_copy_bytes = std::size_t{512} << 10;

    // How a whole file of huge_copy_bytes or more comes in. What a page of
    // a file's mapping costs differs by two orders between machines: where
    // the host shadows the guest's page tables every 4 KiB page traps (some
    // microseconds each), and a copy into huge pages is cheaper by
    // milliseconds for the lexicon and the means of a large kit; where it
    // does not, a page is mapped in a fifth of a microsecond, while the copy
    // still zeroes and fills every byte of its huge pages (mapping the two
    // files then saves 0.5-0.7 ms of a compile). So the first such file of
    // a run times the mapping of its first probe_bytes and the run keeps
    // that verdict: `measure` until then, `map` or `copy` after. The bytes
    // are the same either way; tests set the verdict to try both.
    enum class large_file_way { measure, map, copy };
    // Whether this system can tell: elsewhere large files are copied.
#if defined(MADV_POPULATE_READ) && !defined(_WIN32)
    static constexpr bool measures_large_files = true;
#else
    static constexpr bool measures_large_files = false;
#endif
    static void set_large_file_way(large_file_way way) { verdict().store(way, std::memory_order_relaxed); }
    static large_file_way current_large_file_way() { return verdict().load(std::memory_order_relaxed); }

    // The whole file; false (and no bytes) when it is missing, not a regular
    // file, larger than max_bytes or cannot be read.
    bool open(const std::string& path, std::uint64_t max_bytes, access pages = access::whole) {
        close();
        source file;
        std::uint64_t size = 0;
        if (!file.open(path, size) || size > max_bytes || size > SIZE_MAX) return false;
        return take(file, static_cast<std::size_t>(size), pages);
    }

    // The file opened and its size taken, its bytes left unread until
    // bring_in(): a run that ends before it needs them (a grammar past the
    // device's limits) never pays for them. From here on size() is the
    // file's size; data() is null until the bytes are in. False as open().
    bool open_later(const std::string& path, std::uint64_t max_bytes) {
        close();
        auto file = std::make_unique<source>();
        std::uint64_t size = 0;
        if (!file->open(path, size) || size > max_bytes || size > SIZE_MAX) return false;
        pending_ = std::move(file);
        size_ = static_cast<std::size_t>(size);
        return true;
    }

    // The first `count` bytes of a file opened for later; false when it has
    // fewer or they cannot be read.
    bool read_head(std::uint8_t* into, std::size_t count) {
        return pending_ && count <= size_ && pending_->read_head(into, count);
    }

    // The bytes of a file opened for later, read as open() reads a whole
    // file (as many as its size said then); true at once for a file that
    // is in already. False (and the file closed) when the read fails.
    bool bring_in() {
        if (!pending_) return true;
        const std::unique_ptr<source> file = std::move(pending_);
        const std::size_t size = size_;
        size_ = 0;
        return take(*file, size, access::whole);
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
        copy_.reset();
        pending_.reset();
        data_ = nullptr;
        size_ = 0;
        mapped_length_ = 0;
        mapped_ = false;
    }

private:
    // The open file: a descriptor read directly (no buffer in between, no
    // calls to the system beyond open, fstat, read and close), or the C
    // library's stream on Windows.
    class source {
    public:
        source() = default;
        source(const source&) = delete;
        source& operator=(const source&) = delete;
#ifdef _WIN32
        ~source() {
            if (file_) std::fclose(file_);
        }
        bool open(const std::string& path, std::uint64_t& size) {
            file_ = open_regular_file(path);
            return file_ != nullptr && file_size(file_, size);
        }
        bool read(std::uint8_t* into, std::size_t count) {
            return count == 0 || std::fread(into, 1, count, file_) == count;
        }
        bool rewind() { return std::fseek(file_, 0, SEEK_SET) == 0; }
        // The first bytes, the file left at its start.
        bool read_head(std::uint8_t* into, std::size_t count) { return read(into, count) && rewind(); }
        void* handle() const { return reinterpret_cast<void*>(_get_osfhandle(_fileno(file_))); }
#else
        bool open(const std::string& path, std::uint64_t& size) {
            const long long bytes = posix_detail::open_regular(path, descriptor_);
            if (bytes < 0) return false;
            size = static_cast<std::uint64_t>(bytes);
            return true;
        }
        bool read(std::uint8_t* into, std::size_t count) {
            return posix_detail::read_up_to(descriptor_.fd, reinterpret_cast<char*>(into), count) ==
                   static_cast<long long>(count);
        }
        bool rewind() { return ::lseek(descriptor_.fd, 0, SEEK_SET) == 0; }
        bool read_head(std::uint8_t* into, std::size_t count) {
            std::size_t got = 0;
            while (got < count) {
                const ssize_t n = ::pread(descriptor_.fd, into + got, count - got, static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                got += static_cast<std::size_t>(n);
            }
            return true;
        }
        int fd() const { return descriptor_.fd; }
#endif

    private:
#ifdef _WIN32
        std::FILE* file_ = nullptr;
#else
        posix_detail::descriptor descriptor_;
#endif
    };

    // The bytes of the open file, `size` of them, the way `pages` asks.
    bool take(source& file, std::size_t size, access pages) {
        bool ok;
        if (pages == access::whole && size < huge_copy_bytes)
            ok = read(file, size);
        else
            ok = (pages == access::whole && map_where_cheap(file, size)) ||
                 (pages == access::whole && read_into_huge_pages(file, size)) || (size > 0 && map(file, size, pages)) ||
                 (file.rewind() && read(file, size));
        if (!ok) close();
        return ok;
    }

    bool map(source& file, std::size_t size, access pages) {
#ifdef _WIN32
        (void)pages;   // Windows brings the pages in as they are touched
        constexpr unsigned long page_readonly = 0x02;   // PAGE_READONLY
        constexpr unsigned long file_map_read = 0x04;   // FILE_MAP_READ
        void* handle = file.handle();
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
        void* view = ::mmap(nullptr, size, PROT_READ, flags, file.fd(), 0);
        if (view == MAP_FAILED) return false;
#endif
        return keep_mapping(static_cast<const std::uint8_t*>(view), size, size);
    }

    // Takes bytes the system gave: `size` of them at `bytes`, in a mapping
    // of `length` bytes that close() gives back.
    bool keep_mapping(const std::uint8_t* bytes, std::size_t size, std::size_t length) {
        data_ = bytes;
        size_ = size;
        mapped_length_ = length;
        mapped_ = true;
        return true;
    }

    static std::atomic<large_file_way>& verdict() {
        static std::atomic<large_file_way> way{large_file_way::measure};
        return way;
    }

    // A large whole file mapped, its pages brought in at once, when this
    // machine maps file pages cheaply; false, with nothing kept, when it
    // does not (or the kernel cannot bring pages in on request, before
    // Linux 5.14): the caller copies instead.
    bool map_where_cheap(source& file, std::size_t size) {
#if defined(MADV_POPULATE_READ) && !defined(_WIN32)
        static_assert(measures_large_files);
        // 16 pages: enough to tell 0.2-0.5 us a page from several, little
        // lost where the answer is to copy. A page more than 2 us is dear:
        // the copy costs about 1 us for each 4 KiB it zeroes and fills.
        constexpr std::size_t probe_bytes = std::size_t{64} << 10;
        constexpr auto dear_probe = std::chrono::microseconds(32);
        large_file_way way = current_large_file_way();
        if (way == large_file_way::copy || size < probe_bytes) return false;
        void* const view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd(), 0);
        if (view == MAP_FAILED) return false;
        auto* const bytes = static_cast<std::uint8_t*>(view);
        std::size_t in = 0;
        if (way == large_file_way::measure) {
            const auto start = std::chrono::steady_clock::now();
            const bool brought = ::madvise(view, probe_bytes, MADV_POPULATE_READ) == 0;
            const auto took = std::chrono::steady_clock::now() - start;
            way = brought && took <= dear_probe ? large_file_way::map : large_file_way::copy;
            verdict().store(way, std::memory_order_relaxed);
            in = probe_bytes;
        }
        if (way != large_file_way::map || ::madvise(bytes + in, size - in, MADV_POPULATE_READ) != 0) {
            ::munmap(view, size);
            return false;
        }
        return keep_mapping(bytes, size, size);
#else
        (void)file;
        (void)size;
        return false;
#endif
    }

    // The file read into memory of its own in huge pages; false, with
    // nothing kept, when the file is smaller than half a megabyte (a huge
    // page would be mostly empty), the kernel gives no huge page or the
    // read fails.
    bool read_into_huge_pages(source& file, std::size_t size) {
#if QV_HUGE_PAGES
        constexpr std::size_t huge = huge_page_bytes;
        if (size < huge_copy_bytes || size > SIZE_MAX - 2 * huge) return false;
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
        if (ok) ok = file.read(bytes, size);
        if (!ok) {
            ::munmap(bytes, length);
            return false;
        }
        return keep_mapping(bytes, size, length);
#else
        (void)file;
        (void)size;
        return false;
#endif
    }

    // The bytes read into memory of their own, exactly as many as the size
    // said when the file was opened (a file that grew since is read no
    // further).
    bool read(source& file, std::size_t size) {
        if (size == 0) return true;
        try {
            copy_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!file.read(copy_.get(), size)) return false;
        data_ = copy_.get();
        size_ = size;
        return true;
    }

    void swap(mapped_file& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(mapped_, other.mapped_);
        std::swap(mapped_length_, other.mapped_length_);
        copy_.swap(other.copy_);
        pending_.swap(other.pending_);
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::size_t mapped_length_ = 0;   // of the mapping, from data_
    std::unique_ptr<std::uint8_t[]> copy_;
    std::unique_ptr<source> pending_;   // a file opened for later
};

}  // namespace platform
