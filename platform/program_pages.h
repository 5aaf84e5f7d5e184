// The program's code and read-only data mapped at start, in one call per
// segment (Linux).
//
// quorvelcompiler is linked statically: the system maps its code from the
// file and brings it in as it is first run, a fault for every 64 KiB not run
// before. On a virtual machine whose page tables the host shadows every
// fault is a trap to the host; asking for all of the read-only pages at once
// (MADV_POPULATE_READ) costs one call a segment and saved a compile on the
// German kit 0.3-0.6 ms of 11-14 (slotgen, whose runs touch less of their
// code, gained nothing and does not ask). The writable data is left to its
// faults: bringing it in for writing copies pages a run never writes, and
// measured no better. The pages are the program file's, in the page cache
// after a first run; nothing here changes what a run does, and a kernel
// without the request (before Linux 5.14) refuses it and the pages come in
// one fault at a time as before.
#pragma once

#if defined(__linux__)
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace platform {

#if defined(__linux__) && defined(MADV_POPULATE_READ)
namespace program_pages_detail {

inline void bring_in(std::uintptr_t first, std::uintptr_t last) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    first &= ~(page - 1);
    last = (last + page - 1) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_READ);
}

inline int each_object(dl_phdr_info* info, std::size_t, void*) {
    // The program itself comes first (its name is empty); shared objects,
    // the system's page of its own among them, are left alone.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') return 1;
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[k];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
        bring_in(first, first + segment.p_memsz);
    }
    return 1;
}

}  // namespace program_pages_detail
#endif

// Call once, first thing in main.
inline void bring_in_program_pages() {
#if defined(__linux__) && defined(MADV_POPULATE_READ)
    dl_iterate_phdr(program_pages_detail::each_object, nullptr);
#endif
}

}  // namespace platform
