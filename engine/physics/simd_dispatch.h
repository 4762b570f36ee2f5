// Which vector path the contact solver takes on this machine, chosen once at
// run time from what the processor offers.
#pragma once

namespace md::physics::simd {

// "avx2 8-wide", "sse2 4-wide", "neon 4-wide" or "portable 4-wide".
const char* WidestPath();

}  // namespace md::physics::simd
