// Start-up tuning of the C library's allocator for the short runs of
// quorvelcompiler and slotgen.
//
// Every page of fresh memory costs a fault on first touch (on virtual
// machines several microseconds each, as the host has to back or shadow the
// page too). Three things help:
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
// - Better still, where the kernel hands out transparent huge pages on
//   request: the heap's top is moved to a 2 MiB boundary and backed by huge
//   pages, one fault for 2 MiB (measured on a guest with shadowed page
//   tables: 2 MiB in 0.15-0.25 ms, against 3-7 ms in 4 KiB pages). The stretch
//   below the boundary is held by a block that is never freed and never
//   touched, so it costs address space only.
//
// Linux with the GNU C library only (and not under the address sanitizer,
// whose allocator is another); elsewhere the calls do nothing. A run's
// results never depend on them.
#pragma once

#include <cstddef>

#include "platform/huge_pages.h"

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
#include <unistd.h>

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

#if QV_HEAP_TUNING && defined(MADV_POPULATE_WRITE)
namespace heap_detail {

constexpr std::uintptr_t page = 4096;
constexpr std::uintptr_t huge_page = huge_page_bytes;

// The heap's top from the next 2 MiB boundary on, at least `bytes` of it,
// in huge pages; freed again so that the run's allocations are carved from
// it. False when the kernel gave 4 KiB pages: then only one of them was
// touched, and the caller brings the rest in page by page.
inline bool back_with_huge_pages(std::size_t bytes) {
    // Where the top of the heap starts now: the top block reaches up to the
    // program break, and its size is what the allocator could give back.
    void* const brk_now = sbrk(0);
    if (brk_now == reinterpret_cast<void*>(-1)) return false;
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(brk_now) - mallinfo2().keepcost;
    std::uintptr_t boundary = (top + huge_page - 1) & ~(huge_page - 1);
    if (boundary - top < 64) boundary += huge_page;
    const std::size_t length = (bytes + huge_page - 1) & ~(huge_page - 1);
    // A block that ends at the boundary, taken from the top (its size with
    // the 16-byte header is a multiple of 16, as the allocator rounds): the
    // top block's header then lies just below the boundary. The allocator
    // grows the heap for it by the padding asked for here, so that the
    // stretch from the boundary on is there (untouched) before anything is
    // written into it: the huge page is asked for first, and the allocator's
    // own writes land in it afterwards instead of costing 4 KiB faults of
    // their own. The default padding (128 KiB) is back once the stretch is in.
    // The block is never freed; the empty statement with the block as its
    // operand keeps the compiler from dropping an allocation nothing reads.
    constexpr int default_top_pad = 128 << 10;
    mallopt(M_TOP_PAD, static_cast<int>(length + page));
    void* const below_boundary = std::malloc(boundary - top - 32);
    mallopt(M_TOP_PAD, default_top_pad);
    if (below_boundary == nullptr) return false;
    asm volatile("" : : "r"(below_boundary) : "memory");
    // Anything but a heap that now reaches past the stretch (the allocator
    // took the room from elsewhere) is left to the page-by-page way.
    const auto brk_after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (brk_after < boundary + length) return false;
    // The byte written at the boundary lies in the top block's free room.
    bool huge = bring_in_huge_page(reinterpret_cast<void*>(boundary), length);
    // One write for each further huge page.
    for (std::uintptr_t at = huge_page; huge && at < length; at += huge_page)
        reinterpret_cast<volatile char*>(boundary)[at] = 0;
    if (!huge) return false;
    // The stretch as a block of the allocator's (its header lies below the
    // boundary, the top block's after it inside the stretch), freed: the
    // run's allocations are carved from it.
    void* const block = std::malloc(length - 64);
    if (block == nullptr) return false;
    const bool placed = reinterpret_cast<std::uintptr_t>(block) == boundary;
    std::free(block);
    return placed;
}

}  // namespace heap_detail
#endif

// Brings `bytes` of heap in at once: in huge pages where the kernel gives
// them, else allocated, its pages mapped by the kernel in one call, freed
// again so that the run's allocations are carved from them. False when
// nothing was brought in (another system, a kernel without
// MADV_POPULATE_WRITE (Linux 5.14), no memory): the run then pays page by
// page as before. Call once, early, after reuse_freed_memory.
inline bool populate_heap(std::size_t bytes) {
#if QV_HEAP_TUNING && defined(MADV_POPULATE_WRITE)
    using heap_detail::page;
    if (bytes < 2 * page) return false;
    // Freed memory at the top of the heap stays with the process instead of
    // going back to the kernel above 128 KiB: what was brought in is kept.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (heap_detail::back_with_huge_pages(bytes)) return true;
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
