// Allocation limit of a test program: the program that links
// allocation_limit.cpp has its global allocation functions replaced, and
// while a limit is set every allocation past it fails with std::bad_alloc,
// as on a host whose memory is exhausted.
#pragma once

namespace allocation_limit {

inline constexpr long none = -1;

// Allows `allocations` more allocations (none: no limit).
void set(long allocations);
// Allocations still allowed (none when there is no limit).
long left();

}  // namespace allocation_limit
