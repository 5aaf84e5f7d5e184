#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace {

// Where the blocks go before they are freed: without it the compiler may
// drop the allocation, the writes and the free altogether.
void* volatile escaped = nullptr;

#if defined(__linux__)
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
#endif

// What populate_heap brought in must still be there when the run allocates:
// not given back to the kernel when its block is freed, not bypassed by
// allocations that get pages of their own.
TEST(Heap, AllocationsAfterPopulatingTouchNoFreshPages) {
#if defined(__linux__)
    platform::reuse_freed_memory();
    if (!platform::populate_heap(4u << 20)) GTEST_SKIP() << "no bulk population here";
    const long before = minor_faults();
    for (std::size_t size : {std::size_t{512} << 10, std::size_t{64} << 10, std::size_t{1} << 20}) {
        void* block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, size);
        escaped = block;
        std::free(escaped);
    }
    // Page by page the blocks would take some 400 faults.
    EXPECT_LT(minor_faults() - before, 16);
#else
    GTEST_SKIP() << "Linux only";
#endif
}

TEST(Heap, NothingToPopulateIsRefused) {
    EXPECT_FALSE(platform::populate_heap(0));
    EXPECT_FALSE(platform::populate_heap(4096));
}

}  // namespace
