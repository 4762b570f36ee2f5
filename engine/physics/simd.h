// A thin 4-wide float vector over the compiler's vector extensions (GCC and
// Clang). Arithmetic uses the built-in operators; the few operations that need
// an instruction of their own have SSE, NEON and WebAssembly SIMD paths and a
// portable fallback, each giving the same bits as the SSE one.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace md::physics::simd {

// The path this build takes, for benchmark reports.
inline const char* PathName() {
#if defined(__SSE2__)
  return "sse2 4-wide";
#elif defined(__ARM_NEON)
  return "neon 4-wide";
#elif defined(__wasm_simd128__)
  return "wasm simd128 4-wide";
#else
  return "portable 4-wide";
#endif
}

typedef float f4 __attribute__((vector_size(16), aligned(16)));
typedef int32_t i4 __attribute__((vector_size(16), aligned(16)));

inline f4 Splat(float x) {
  return f4{x, x, x, x};
}
inline f4 Zero() {
  return f4{0.0f, 0.0f, 0.0f, 0.0f};
}

inline f4 Load(const float* p) {
  f4 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
inline void Store(float* p, f4 v) {
  std::memcpy(p, &v, sizeof v);
}

// Lane-wise choice: mask lanes that are all ones take a, the others b.
inline f4 Select(i4 mask, f4 a, f4 b) {
  // Casts between vector types of one size keep the bits.
  return (f4)(((i4)a & mask) | ((i4)b & ~mask));
}

inline f4 Min(f4 a, f4 b) {
#if defined(__SSE2__)
  return (f4)_mm_min_ps((__m128)a, (__m128)b);
#elif defined(__ARM_NEON)
  return (f4)vminq_f32((float32x4_t)a, (float32x4_t)b);
#elif defined(__wasm_simd128__)
  // pmin(x, y) is y < x ? y : x: with (b, a), a < b ? a : b, as minps.
  return (f4)wasm_f32x4_pmin((v128_t)b, (v128_t)a);
#else
  return Select(a < b, a, b);
#endif
}

inline f4 Max(f4 a, f4 b) {
#if defined(__SSE2__)
  return (f4)_mm_max_ps((__m128)a, (__m128)b);
#elif defined(__ARM_NEON)
  return (f4)vmaxq_f32((float32x4_t)a, (float32x4_t)b);
#elif defined(__wasm_simd128__)
  // pmax(x, y) is x < y ? y : x: with (b, a), a > b ? a : b, as maxps.
  return (f4)wasm_f32x4_pmax((v128_t)b, (v128_t)a);
#else
  return Select(a > b, a, b);
#endif
}

inline f4 Sqrt(f4 a) {
#if defined(__SSE2__)
  return (f4)_mm_sqrt_ps((__m128)a);
#elif defined(__ARM_NEON) && defined(__aarch64__)
  return (f4)vsqrtq_f32((float32x4_t)a);
#elif defined(__wasm_simd128__)
  return (f4)wasm_f32x4_sqrt((v128_t)a);
#else
  f4 r;
  for (int i = 0; i < 4; ++i) r[i] = __builtin_sqrtf(a[i]);
  return r;
#endif
}

// In place 4x4 transpose: rows become columns.
inline void Transpose(f4& a, f4& b, f4& c, f4& d) {
  f4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  f4 t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  f4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  f4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

}  // namespace md::physics::simd
