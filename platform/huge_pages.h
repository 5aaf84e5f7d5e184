// Transparent huge pages on request (Linux): one fault brings in 2 MiB. On a
// virtual machine whose page tables the host shadows, a 4 KiB page costs a
// trap on first touch, so memory a run fills quickly is cheaper in huge
// pages. Used by the heap's start-up tuning and by mapped_file's copies.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define QV_HUGE_PAGES 1

// Asks for huge pages in [start, start + length) (start aligned to 2 MiB,
// length a multiple of it) and writes one byte at start; true when the
// kernel then backs the whole first 2 MiB, false when it gave a 4 KiB page
// (or none was asked for): the caller goes its page-by-page way.
inline bool bring_in_huge_page(void* start, std::size_t length) {
    constexpr std::size_t page = 4096;
    if (::madvise(start, length, MADV_HUGEPAGE) != 0) return false;
    static_cast<volatile unsigned char*>(start)[0] = 0;
    unsigned char resident[huge_page_bytes / page];
    if (::mincore(start, huge_page_bytes, resident) != 0) return false;
    for (unsigned char r : resident)
        if ((r & 1) == 0) return false;
    return true;
}
#else
#define QV_HUGE_PAGES 0
#endif

}  // namespace platform
