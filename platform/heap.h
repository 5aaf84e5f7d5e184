// Start-up tuning of the C library's allocator for the short runs of
// quorvelcompiler and slotgen.
//
// Every page of fresh memory costs a fault on first touch (on virtual
// machines several microseconds each, as the host has to back or shadow the
// page too). Two things help:
//
// - The GNU C library gives each allocation of 128 KiB or more pages of its
//   own and returns them when it is freed, so a large table that replaces
//   another (the lexicon's, released before the device files are made) always
//   starts on fresh pages. With every allocation on the heap, freed space is
//   used again (reuse_freed_memory).
// - A run's working memory brought in with one call (populate_heap): the
//   kernel maps the pages in one go, which on such machines costs about half
//   of what the same pages cost one fault at a time. The heap then keeps its
//   pages until the run ends. A page brought in but never used is the price
//   of a guess that was too large, so the callers guess low.
//
// Linux with the GNU C library only (and not under the address sanitizer,
// whose allocator is another); elsewhere the calls do nothing. A run's
// results never depend on them.
#pragma once

#include <cstddef>

#if defined(__linux__) && defined(__GLIBC__)
#if defined(__SANITIZE_ADDRESS__)
#define QV_HEAP_TUNING 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_HEAP_TUNING 0
#endif
#endif
#ifndef QV_HEAP_TUNING
#define QV_HEAP_TUNING 1
#endif
#else
#define QV_HEAP_TUNING 0
#endif

#if QV_HEAP_TUNING
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace platform {

inline void reuse_freed_memory() {
#if QV_HEAP_TUNING
    // The largest threshold the library takes (32 MiB on 64-bit systems).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

// Brings `bytes` of heap in at once: allocated, its pages mapped by the
// kernel in one call, freed again so that the run's allocations are carved
// from them. False when nothing was brought in (another system, a kernel
// without MADV_POPULATE_WRITE (Linux 5.14), no memory): the run then pays
// page by page as before. Call once, early, after reuse_freed_memory.
inline bool populate_heap(std::size_t bytes) {
#if QV_HEAP_TUNING && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t page = 4096;
    if (bytes < 2 * page) return false;
    // Freed memory at the top of the heap stays with the process instead of
    // going back to the kernel above 128 KiB: what was brought in is kept.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    void* const block = std::malloc(bytes);
    if (block == nullptr) return false;
    const auto first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    const bool populated = madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
    std::free(block);
    return populated;
#else
    (void)bytes;
    return false;
#endif
}

}  // namespace platform
