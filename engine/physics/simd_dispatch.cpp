/*
 * Names the 4-wide vector path that the compiler's target macros select.
 */
#include "engine/physics/simd_dispatch.h"

namespace md::physics::simd {

const char* WidestPath() {
#if defined(__SSE2__)
  return "sse2 4-wide";
#elif defined(__ARM_NEON)
  return "neon 4-wide";
#else
  return "portable 4-wide";
#endif
}

}  // namespace md::physics::simd
