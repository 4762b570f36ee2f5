#pragma once
// Counts every heap allocation of the process: the malloc family is replaced
// (forwarding to glibc's own entry points), and so is every form of operator
// new, plain, array, nothrow and aligned, so nothing reaches the heap uncounted.
// With MD_ALLOC_TRACE set in the environment, each allocation made while
// tracing is on prints a backtrace to stderr: that is how a stray allocation
// in a frame is found.
#include <cstdint>

namespace md::bench {

// Allocations since the program started.
std::int64_t Allocations();
// Turns the backtraces on or off (only when MD_ALLOC_TRACE is set).
void TraceAllocations(bool on);

}  // namespace md::bench
