// Start-up tuning of the C library's allocator for the short runs of
// quorvelcompiler and slotgen.
//
// Every page of fresh memory costs a fault on first touch (on virtual
// machines several microseconds each, as the host backs the page only then).
// The GNU C library gives each allocation of 128 KiB or more pages of its own
// and returns them when it is freed, so a large table that replaces another
// (the lexicon's, released before the device files are made) always starts
// on fresh pages. With every allocation on the heap, freed space is used
// again. A run's peak memory stays what it was.
//
// Linux with the GNU C library only; elsewhere the call does nothing.
#pragma once

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

inline void reuse_freed_memory() {
#if defined(__linux__) && defined(__GLIBC__)
    // The largest threshold the library takes (32 MiB on 64-bit systems).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace platform
