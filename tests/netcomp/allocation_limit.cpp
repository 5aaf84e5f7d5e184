// The replaced allocation functions; a translation unit of their own, so that
// no caller sees malloc and free through them.
#include "tests/netcomp/allocation_limit.h"

#include <cstdlib>
#include <new>

namespace {
long allocations_left = allocation_limit::none;
}

namespace allocation_limit {

void set(long allocations) { allocations_left = allocations; }
long left() { return allocations_left; }

}  // namespace allocation_limit

void* operator new(std::size_t size) {
    if (allocations_left == 0) throw std::bad_alloc();
    if (allocations_left > 0) --allocations_left;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
