#include "engine/physics/contact_solver.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/physics/simd.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && defined(__GNUC__)
#define MD_WIDE_LANES 1
#include <immintrin.h>
#endif

namespace md::physics {

namespace {

// A body state's rows: velocity, spin, masses, displacement.
constexpr int kVel = 0, kSpin = 1, kMass = 2, kMove = 3;
template <class S>
[[gnu::always_inline]] inline auto* Field(S& s, int field) {
  return field == kVel ? s.v : field == kSpin ? s.w : field == kMass ? s.m : s.dp;
}

// Four lanes: a lane group is half a batch.
namespace narrow {

using V = simd::f4;
using simd::Max;
using simd::Min;
using simd::Transpose;

[[gnu::always_inline]] inline V Row(const BodyState* s, const int32_t* idx, int i, int field) {
  return simd::Load(Field(s[idx[i]], field));
}
[[gnu::always_inline]] inline void PutRow(BodyState* s, const int32_t* idx, int i, int field, V v) {
  simd::Store(Field(s[idx[i]], field), v);
}

#include "engine/physics/contact_kernels.inc"

}  // namespace narrow

#if MD_WIDE_LANES
// Eight lanes in one register, for processors with AVX2 (chosen at run time,
// so the binary still runs on any x86-64). No FMA: the same bits as four.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace wide {

typedef float V __attribute__((vector_size(32), aligned(32)));

[[gnu::always_inline]] inline V Min(V a, V b) {
  return (V)_mm256_min_ps((__m256)a, (__m256)b);
}
[[gnu::always_inline]] inline V Max(V a, V b) {
  return (V)_mm256_max_ps((__m256)a, (__m256)b);
}
// Row i of bodies idx[i] (lower half) and idx[i + 4] (upper half).
[[gnu::always_inline]] inline V Row(const BodyState* s, const int32_t* idx, int i, int field) {
  __m128 lo = _mm_load_ps(Field(s[idx[i]], field));
  __m128 hi = _mm_load_ps(Field(s[idx[i + 4]], field));
  return (V)_mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}
[[gnu::always_inline]] inline void PutRow(BodyState* s, const int32_t* idx, int i, int field, V v) {
  _mm_store_ps(Field(s[idx[i]], field), _mm256_castps256_ps128((__m256)v));
  _mm_store_ps(Field(s[idx[i + 4]], field), _mm256_extractf128_ps((__m256)v, 1));
}
// 4x4 transposes of both halves at once.
[[gnu::always_inline]] inline void Transpose(V& a, V& b, V& c, V& d) {
  __m256 t0 = _mm256_unpacklo_ps((__m256)a, (__m256)b);
  __m256 t1 = _mm256_unpackhi_ps((__m256)a, (__m256)b);
  __m256 t2 = _mm256_unpacklo_ps((__m256)c, (__m256)d);
  __m256 t3 = _mm256_unpackhi_ps((__m256)c, (__m256)d);
  a = (V)_mm256_shuffle_ps(t0, t2, 0x44);
  b = (V)_mm256_shuffle_ps(t0, t2, 0xee);
  c = (V)_mm256_shuffle_ps(t1, t3, 0x44);
  d = (V)_mm256_shuffle_ps(t1, t3, 0xee);
}

#include "engine/physics/contact_kernels.inc"

}  // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Sixteen lanes, for processors with AVX-512 (chosen at run time); its 32
// registers also keep more of a batch out of memory. No FMA either.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12's AVX-512 intrinsics pass an undefined vector through their
// unused mask operand, which -Wmaybe-uninitialized takes for a read of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace widest {

typedef float V __attribute__((vector_size(64), aligned(64)));

[[gnu::always_inline]] inline V Min(V a, V b) {
  return (V)_mm512_min_ps((__m512)a, (__m512)b);
}
[[gnu::always_inline]] inline V Max(V a, V b) {
  return (V)_mm512_max_ps((__m512)a, (__m512)b);
}
// Row i of bodies idx[i], idx[i + 4], idx[i + 8], idx[i + 12], a quarter each.
[[gnu::always_inline]] inline V Row(const BodyState* s, const int32_t* idx, int i, int field) {
  __m512 r = _mm512_castps128_ps512(_mm_load_ps(Field(s[idx[i]], field)));
  r = _mm512_insertf32x4(r, _mm_load_ps(Field(s[idx[i + 4]], field)), 1);
  r = _mm512_insertf32x4(r, _mm_load_ps(Field(s[idx[i + 8]], field)), 2);
  r = _mm512_insertf32x4(r, _mm_load_ps(Field(s[idx[i + 12]], field)), 3);
  return (V)r;
}
[[gnu::always_inline]] inline void PutRow(BodyState* s, const int32_t* idx, int i, int field, V v) {
  _mm_store_ps(Field(s[idx[i]], field), _mm512_castps512_ps128((__m512)v));
  _mm_store_ps(Field(s[idx[i + 4]], field), _mm512_extractf32x4_ps((__m512)v, 1));
  _mm_store_ps(Field(s[idx[i + 8]], field), _mm512_extractf32x4_ps((__m512)v, 2));
  _mm_store_ps(Field(s[idx[i + 12]], field), _mm512_extractf32x4_ps((__m512)v, 3));
}
// 4x4 transposes of the four quarters at once.
[[gnu::always_inline]] inline void Transpose(V& a, V& b, V& c, V& d) {
  __m512 t0 = _mm512_unpacklo_ps((__m512)a, (__m512)b);
  __m512 t1 = _mm512_unpackhi_ps((__m512)a, (__m512)b);
  __m512 t2 = _mm512_unpacklo_ps((__m512)c, (__m512)d);
  __m512 t3 = _mm512_unpackhi_ps((__m512)c, (__m512)d);
  a = (V)_mm512_shuffle_ps(t0, t2, 0x44);
  b = (V)_mm512_shuffle_ps(t0, t2, 0xee);
  c = (V)_mm512_shuffle_ps(t1, t3, 0x44);
  d = (V)_mm512_shuffle_ps(t1, t3, 0xee);
}

#include "engine/physics/contact_kernels.inc"

}  // namespace widest
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
#endif

}  // namespace

int LanesAvailable() {
#if MD_WIDE_LANES
  static const int available = __builtin_cpu_supports("avx512f") ? 16
                               : __builtin_cpu_supports("avx2")  ? 8
                                                                 : 4;
  return available;
#else
  return 4;
#endif
}

ContactSolver::ContactSolver() : lanes_(LanesAvailable()) {}

void ContactSolver::SetLanes(int lanes) {
  lanes_ = std::min(lanes >= 16 ? 16 : lanes >= 8 ? 8 : 4, LanesAvailable());
}

void ContactSolver::Reserve(uint32_t bodies) {
  // A packed pile holds about 2.5 sphere pairs and 0.4 surface contacts per
  // ball; 4 per body leaves room for a pile pressed harder or a pour landing.
  const size_t most = size_t(bodies) * 4 + 64;
  contacts.reserve(most);
  colourOf_.reserve(most);
  order_.reserve(most);
  cache_.reserve(most);
  keys_.reserve(most);
  pairs_.reserve(most);
  lastKeys_.reserve(most);
  lastImpulses_.reserve(most);
  sphereBatches_.reserve(most / kLanes + kColours + 1);
  surfaceBatches_.reserve(most / kLanes + kColours + 1);
  sphereLanes_.reserve((most / kLanes + kColours + 1) * kLanes);
  surfaceLanes_.reserve((most / kLanes + kColours + 1) * kLanes);
  usedColours_.reserve(bodies + 1);
  cacheStart_.reserve(bodies);
  forgotten_.reserve(bodies);
  ranges_.reserve(kColours + 1);
  counts_.reserve(kColours + 2);
}

void ContactSolver::BuildCache() {
  // Grouped by body a; a body has at most one entry per key, so the order
  // within a group does not matter.
  cacheStart_.assign(lastBodyCount_, 0);
  for (uint64_t key : lastKeys_) ++cacheStart_[uint32_t(key >> 32)];
  uint32_t sum = 0;
  for (uint32_t& s : cacheStart_) {
    uint32_t n = s;
    s = sum;
    sum += n;
  }
  cache_.resize(lastKeys_.size());
  for (size_t k = 0; k < lastKeys_.size(); ++k) {
    const uint32_t a = uint32_t(lastKeys_[k] >> 32);
    const uint32_t key = anyForgotten_ && forgotten_[a] ? ~0u : uint32_t(lastKeys_[k]);
    cache_[cacheStart_[a]++] = {key, lastImpulses_[k].normal, lastImpulses_[k].tangent};
  }
}

void ContactSolver::Layout(uint32_t dummy) {
  const uint32_t n = uint32_t(contacts.size());
  // 1. Colour greedily: the first colour that none of the contact's dynamic
  // bodies has yet. Each body keeps the set of colours it is in.
  usedColours_.assign(dummy + 1, 0);
  colourOf_.resize(n);
  overflow_ = 0;
  colourCount_ = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t a = BodyA(pairs_[k]), b = BodyB(pairs_[k]);
    const bool surface = b == kNoContact;
    uint32_t used = usedColours_[a] | (surface ? 0u : usedColours_[b]);
    uint32_t free = ~used & ((1u << kColours) - 1u);
    int colour = free ? __builtin_ctz(free) : kColours;
    colourOf_[k] = uint8_t(colour);
    if (colour == kColours) {
      ++overflow_;
      continue;
    }
    usedColours_[a] |= 1u << colour;
    if (!surface) usedColours_[b] |= 1u << colour;
    colourCount_ = std::max(colourCount_, colour + 1);
  }

  // 2. Order contacts by colour, keeping their order otherwise. Within a
  // colour the order changes nothing. The overflow is one bucket, solved in
  // order.
  const uint32_t buckets = kColours + 1;
  auto bucket = [&](uint32_t k) { return uint32_t(colourOf_[k]); };
  counts_.assign(buckets + 1, 0);
  for (uint32_t k = 0; k < n; ++k) ++counts_[bucket(k) + 1];
  for (uint32_t i = 1; i <= buckets; ++i) counts_[i] += counts_[i - 1];
  order_.resize(n);
  for (uint32_t k = 0; k < n; ++k) order_[counts_[bucket(k)]++] = k;

  // 3. Lay out batches: per colour the sphere pairs, then the surfaces; the
  // overflow gets one contact per batch. Each lane notes its contact; the
  // lanes are filled after.
  sphereBatches_.clear();
  surfaceBatches_.clear();
  sphereLanes_.clear();
  surfaceLanes_.clear();
  ranges_.clear();
  // Empty lanes name the zero state.
  SphereBatch emptySphere{};
  SurfaceBatch emptySurface{};
  for (uint32_t i = 0; i < kLanes; ++i) {
    emptySphere.a[i] = emptySphere.b[i] = int32_t(dummy);
    emptySurface.a[i] = int32_t(dummy);
  }
  uint32_t begin = 0;
  for (uint32_t b = 0; b < buckets; ++b) {
    uint32_t end = counts_[b];
    Range r{uint32_t(sphereBatches_.size()), 0, uint32_t(surfaceBatches_.size()), 0};
    uint32_t sphereLane = kLanes, surfaceLane = kLanes;
    bool overflow = b == buckets - 1;
    for (uint32_t o = begin; o < end; ++o) {
      const uint32_t k = order_[o];
      const uint32_t a = BodyA(pairs_[k]), b = BodyB(pairs_[k]);
      if (b == kNoContact) {
        if (surfaceLane == kLanes || overflow) {
          surfaceBatches_.push_back(emptySurface), surfaceLane = 0;
          surfaceLanes_.resize(surfaceLanes_.size() + kLanes, kNoContact);
        }
        const uint32_t slot = uint32_t(surfaceBatches_.size() - 1) * kLanes + surfaceLane++;
        surfaceBatches_.back().a[slot % kLanes] = int32_t(a);
        surfaceBatches_.back().count = surfaceLane;
        surfaceLanes_[slot] = k;
      } else {
        if (sphereLane == kLanes || overflow) {
          sphereBatches_.push_back(emptySphere), sphereLane = 0;
          sphereLanes_.resize(sphereLanes_.size() + kLanes, kNoContact);
        }
        const uint32_t slot = uint32_t(sphereBatches_.size() - 1) * kLanes + sphereLane++;
        SphereBatch& batch = sphereBatches_.back();
        batch.a[slot % kLanes] = int32_t(a), batch.b[slot % kLanes] = int32_t(b);
        batch.count = sphereLane;
        sphereLanes_[slot] = k;
      }
    }
    r.sphereEnd = uint32_t(sphereBatches_.size());
    r.surfaceEnd = uint32_t(surfaceBatches_.size());
    ranges_.push_back(r);
    begin = end;
  }
}

ContactSolver::Impulse ContactSolver::WarmImpulse(uint32_t k, const Contact& c) const {
  if (kept_) return lastImpulses_[k];
  if (c.a < cacheStart_.size()) {
    for (uint32_t e = c.a ? cacheStart_[c.a - 1] : 0, end = cacheStart_[c.a]; e < end; ++e)
      if (cache_[e].key == c.key) return {cache_[e].normal, cache_[e].tangent};
  }
  return {0.0f, glm::vec3(0.0f)};
}

namespace {

// A batch's lanes as gathered from its contacts, before the vector work.
constexpr uint32_t kL = ContactSolver::kLanes;
struct LaneInputs {
  alignas(16) float nx[kL], ny[kL], nz[kL], ra[kL], rb[kL], sep[kL], friction[kL];
  alignas(16) float mAx[kL], mAy[kL], mAz[kL], iAx[kL], iAy[kL], iAz[kL];
  alignas(16) float mBx[kL], mBy[kL], mBz[kL], iBx[kL], iBy[kL], iBz[kL];
  alignas(16) float ln[kL], ltx[kL], lty[kL], ltz[kL];
  alignas(16) float svx[kL], svy[kL], svz[kL];
  alignas(16) int32_t used[kL];  // all ones for a lane with a contact
};

using simd::f4;
using simd::i4;
inline f4 L4(const float* p) {
  return simd::Load(p);
}
inline f4 Masked(f4 v, i4 used) {
  return (f4)((i4)v & used);
}
inline f4 Dot(f4 ax, f4 ay, f4 az, f4 bx, f4 by, f4 bz) {
  // As glm::dot: (x + y) + z.
  return (ax * bx + ay * by) + az * bz;
}
// An empty lane: zeros everywhere, marked unused.
inline void ClearLane(LaneInputs& in, uint32_t l) {
  in.nx[l] = in.ny[l] = in.nz[l] = in.ra[l] = in.rb[l] = in.sep[l] = in.friction[l] = 0.0f;
  in.mAx[l] = in.mAy[l] = in.mAz[l] = in.iAx[l] = in.iAy[l] = in.iAz[l] = 0.0f;
  in.mBx[l] = in.mBy[l] = in.mBz[l] = in.iBx[l] = in.iBy[l] = in.iBz[l] = 0.0f;
  in.ln[l] = in.ltx[l] = in.lty[l] = in.ltz[l] = 0.0f;
  in.svx[l] = in.svy[l] = in.svz[l] = 0.0f;
  in.used[l] = 0;
}
// What every contact's lane holds: its frame, its first body's masses and
// the impulse it starts from.
inline void SetLane(LaneInputs& in, uint32_t l, const Contact& c, const BodyState& sa, float ln,
                    const glm::vec3& lt) {
  in.nx[l] = c.normal.x, in.ny[l] = c.normal.y, in.nz[l] = c.normal.z;
  in.ra[l] = c.ra, in.rb[l] = c.rb, in.sep[l] = c.separation, in.friction[l] = c.friction;
  in.mAx[l] = sa.m[0], in.mAy[l] = sa.m[1], in.mAz[l] = sa.m[2];
  in.iAx[l] = sa.v[3], in.iAy[l] = sa.w[3], in.iAz[l] = sa.m[3];
  in.ln[l] = ln, in.ltx[l] = lt.x, in.lty[l] = lt.y, in.ltz[l] = lt.z;
  in.used[l] = -1;
}
inline f4 InvV(f4 k) {
  return simd::Select(k > simd::Zero(), simd::Splat(1.0f) / k, simd::Zero());
}

// The contact frame of four lanes, as TangentBasis computes it lane by lane.
struct Basis4 {
  f4 t1x, t1y, t1z, t2x, t2y, t2z;
};
inline Basis4 TangentBasis4(f4 nx, f4 ny, f4 nz) {
  const i4 signBit = {int32_t(0x80000000u), int32_t(0x80000000u), int32_t(0x80000000u),
                      int32_t(0x80000000u)};
  const f4 sign = (f4)(((i4)nz & signBit) | (i4)simd::Splat(1.0f));
  const f4 a = simd::Splat(-1.0f) / (sign + nz);
  const f4 b = nx * ny * a;
  Basis4 r;
  r.t1x = simd::Splat(1.0f) + sign * nx * nx * a;
  r.t1y = sign * b;
  r.t1z = -sign * nx;
  r.t2x = b;
  r.t2y = sign + ny * ny * a;
  r.t2z = -ny;
  return r;
}

}  // namespace

// 4. Fill the lanes: frame, effective masses, warm start, four lanes at a
// time with the very operations (and order) of the scalar formulas.
void ContactSolver::FillSpheres(uint32_t begin, uint32_t end, const std::vector<BodyState>& states,
                                float impulseRatio) {
  const f4 ratio = simd::Splat(impulseRatio);
  for (uint32_t j = begin; j < end; ++j) {
    LaneInputs in;
    for (uint32_t l = 0; l < kLanes; ++l) {
      const uint32_t k = sphereLanes_[j * kLanes + l];
      if (k == kNoContact) {
        ClearLane(in, l);
        continue;
      }
      const Contact& c = contacts[k];
      const Impulse w = WarmImpulse(k, c);
      SetLane(in, l, c, states[c.a], w.normal, w.tangent);
      const BodyState& sb = states[c.b];
      in.mBx[l] = sb.m[0], in.mBy[l] = sb.m[1], in.mBz[l] = sb.m[2];
      in.iBx[l] = sb.v[3], in.iBy[l] = sb.w[3], in.iBz[l] = sb.m[3];
    }
    SphereBatch& b = sphereBatches_[j];
    for (uint32_t h = 0; h < kLanes; h += 4) {
      const i4 used = (i4)L4(reinterpret_cast<const float*>(in.used + h));
      const f4 nx = L4(in.nx + h), ny = L4(in.ny + h), nz = L4(in.nz + h);
      const f4 ra = L4(in.ra + h), rb = L4(in.rb + h);
      const Basis4 t = TangentBasis4(nx, ny, nz);
      const f4 mx = L4(in.mAx + h) + L4(in.mBx + h), my = L4(in.mAy + h) + L4(in.mBy + h),
               mz = L4(in.mAz + h) + L4(in.mBz + h);
      const f4 iAx = L4(in.iAx + h), iAy = L4(in.iAy + h), iAz = L4(in.iAz + h);
      const f4 iBx = L4(in.iBx + h), iBy = L4(in.iBy + h), iBz = L4(in.iBz + h);
      const f4 n2x = nx * nx, n2y = ny * ny, n2z = nz * nz;
      const f4 a2x = t.t1x * t.t1x, a2y = t.t1y * t.t1y, a2z = t.t1z * t.t1z;
      const f4 b2x = t.t2x * t.t2x, b2y = t.t2y * t.t2y, b2z = t.t2z * t.t2z;
      const f4 kn = Dot(n2x, n2y, n2z, mx, my, mz);
      const f4 k1 = Dot(a2x, a2y, a2z, mx, my, mz) + ra * ra * Dot(b2x, b2y, b2z, iAx, iAy, iAz) +
                    rb * rb * Dot(b2x, b2y, b2z, iBx, iBy, iBz);
      const f4 k2 = Dot(b2x, b2y, b2z, mx, my, mz) + ra * ra * Dot(a2x, a2y, a2z, iAx, iAy, iAz) +
                    rb * rb * Dot(a2x, a2y, a2z, iBx, iBy, iBz);
      const f4 ln = L4(in.ln + h) * ratio;
      const f4 ltx = L4(in.ltx + h) * ratio, lty = L4(in.lty + h) * ratio,
               ltz = L4(in.ltz + h) * ratio;
      const f4 sep = L4(in.sep + h);
      simd::Store(b.nx + h, nx), simd::Store(b.ny + h, ny), simd::Store(b.nz + h, nz);
      simd::Store(b.t1x + h, Masked(t.t1x, used)), simd::Store(b.t1y + h, Masked(t.t1y, used));
      simd::Store(b.t1z + h, Masked(t.t1z, used));
      simd::Store(b.ra + h, ra), simd::Store(b.rb + h, rb);
      simd::Store(b.s0 + h, sep), simd::Store(b.s + h, sep);
      simd::Store(b.normalMass + h, Masked(InvV(kn), used));
      simd::Store(b.tangentMass1 + h, Masked(InvV(k1), used));
      simd::Store(b.tangentMass2 + h, Masked(InvV(k2), used));
      simd::Store(b.friction + h, L4(in.friction + h));
      simd::Store(b.ln + h, Masked(ln, used));
      simd::Store(b.lt1 + h, Masked(Dot(ltx, lty, ltz, t.t1x, t.t1y, t.t1z), used));
      simd::Store(b.lt2 + h, Masked(Dot(ltx, lty, ltz, t.t2x, t.t2y, t.t2z), used));
    }
  }
}

void ContactSolver::FillSurfaces(uint32_t begin, uint32_t end, const std::vector<BodyState>& states,
                                 float impulseRatio) {
  const f4 ratio = simd::Splat(impulseRatio);
  for (uint32_t j = begin; j < end; ++j) {
    LaneInputs in;
    for (uint32_t l = 0; l < kLanes; ++l) {
      const uint32_t k = surfaceLanes_[j * kLanes + l];
      if (k == kNoContact) {
        ClearLane(in, l);
        continue;
      }
      const Contact& c = contacts[k];
      const Impulse w = WarmImpulse(k, c);
      SetLane(in, l, c, states[c.a], w.normal, w.tangent);
      in.svx[l] = c.surfaceVelocity.x, in.svy[l] = c.surfaceVelocity.y,
      in.svz[l] = c.surfaceVelocity.z;
    }
    SurfaceBatch& b = surfaceBatches_[j];
    for (uint32_t h = 0; h < kLanes; h += 4) {
      const i4 used = (i4)L4(reinterpret_cast<const float*>(in.used + h));
      const f4 nx = L4(in.nx + h), ny = L4(in.ny + h), nz = L4(in.nz + h);
      const f4 ra = L4(in.ra + h), rb = L4(in.rb + h);
      const Basis4 t = TangentBasis4(nx, ny, nz);
      // The surface adds no mass; its terms are zeros, and x + 0 is x for
      // the non-negative sums here.
      const f4 mx = L4(in.mAx + h), my = L4(in.mAy + h), mz = L4(in.mAz + h);
      const f4 iAx = L4(in.iAx + h), iAy = L4(in.iAy + h), iAz = L4(in.iAz + h);
      const f4 n2x = nx * nx, n2y = ny * ny, n2z = nz * nz;
      const f4 a2x = t.t1x * t.t1x, a2y = t.t1y * t.t1y, a2z = t.t1z * t.t1z;
      const f4 b2x = t.t2x * t.t2x, b2y = t.t2y * t.t2y, b2z = t.t2z * t.t2z;
      const f4 kn = Dot(n2x, n2y, n2z, mx, my, mz);
      const f4 k1 = Dot(a2x, a2y, a2z, mx, my, mz) + ra * ra * Dot(b2x, b2y, b2z, iAx, iAy, iAz) +
                    rb * rb * simd::Zero();
      const f4 k2 = Dot(b2x, b2y, b2z, mx, my, mz) + ra * ra * Dot(a2x, a2y, a2z, iAx, iAy, iAz) +
                    rb * rb * simd::Zero();
      const f4 ln = L4(in.ln + h) * ratio;
      const f4 ltx = L4(in.ltx + h) * ratio, lty = L4(in.lty + h) * ratio,
               ltz = L4(in.ltz + h) * ratio;
      const f4 svx = L4(in.svx + h), svy = L4(in.svy + h), svz = L4(in.svz + h);
      const f4 sep = L4(in.sep + h);
      simd::Store(b.nx + h, nx), simd::Store(b.ny + h, ny), simd::Store(b.nz + h, nz);
      simd::Store(b.t1x + h, Masked(t.t1x, used)), simd::Store(b.t1y + h, Masked(t.t1y, used));
      simd::Store(b.t1z + h, Masked(t.t1z, used));
      simd::Store(b.ra + h, ra);
      simd::Store(b.s0 + h, sep), simd::Store(b.s + h, sep);
      simd::Store(b.vn + h, Masked(Dot(svx, svy, svz, nx, ny, nz), used));
      simd::Store(b.vt1 + h, Masked(Dot(svx, svy, svz, t.t1x, t.t1y, t.t1z), used));
      simd::Store(b.vt2 + h, Masked(Dot(svx, svy, svz, t.t2x, t.t2y, t.t2z), used));
      simd::Store(b.normalMass + h, Masked(InvV(kn), used));
      simd::Store(b.tangentMass1 + h, Masked(InvV(k1), used));
      simd::Store(b.tangentMass2 + h, Masked(InvV(k2), used));
      simd::Store(b.friction + h, L4(in.friction + h));
      simd::Store(b.ln + h, Masked(ln, used));
      simd::Store(b.lt1 + h, Masked(Dot(ltx, lty, ltz, t.t1x, t.t1y, t.t1z), used));
      simd::Store(b.lt2 + h, Masked(Dot(ltx, lty, ltz, t.t2x, t.t2y, t.t2z), used));
    }
  }
}

void ContactSolver::Prepare(const std::vector<BodyState>& states, uint32_t dummy,
                            float impulseRatio) {
  const uint32_t n = uint32_t(contacts.size());

  // The same pairs in the same order as last step colour and lay out the
  // same way: keep the batches.
  // The bodies of each contact are noted in a short list for the colouring
  // and the layout, which would otherwise fetch whole contacts.
  keys_.resize(n);
  pairs_.resize(n);
  uint64_t diff = 0;
  const bool sameCount = n == lastKeys_.size();
  for (uint32_t k = 0; k < n; ++k) {
    const Contact& c = contacts[k];
    const uint64_t key = uint64_t(c.a) << 32 | c.key;
    keys_[k] = key;
    pairs_[k] = uint64_t(c.a) << 32 | (c.surface ? kNoContact : c.b);
    if (sameCount) diff |= key ^ lastKeys_[k];
  }
  kept_ = haveLayout_ && sameCount && diff == 0 && !anyForgotten_ && dummy == lastDummy_;
  if (!kept_) {
    BuildCache();
    Layout(dummy);
  }
  haveLayout_ = true;
  lastDummy_ = dummy;
  anyForgotten_ = false;

  FillSpheres(0, uint32_t(sphereBatches_.size()), states, impulseRatio);
  FillSurfaces(0, uint32_t(surfaceBatches_.size()), states, impulseRatio);
  // This step's pairs are the ones the next step compares with.
  lastKeys_.swap(keys_);
}

template <class F>
void ContactSolver::EachColour(F&& pass) const {
  // A colour's batches share no body; the colours follow each other, the
  // overflow comes last, in order.
  auto size = [](const Range& r) {
    return (r.sphereEnd - r.sphereBegin) + (r.surfaceEnd - r.surfaceBegin);
  };
  for (int colour = 0; colour < colourCount_; ++colour) {
    const Range& r = ranges_[size_t(colour)];
    if (size(r)) pass(r, 0u, size(r));
  }
  const Range& overflow = ranges_.back();
  if (size(overflow)) pass(overflow, 0u, size(overflow));
}

void ContactSolver::WarmStart(BodyState* s) const {
  const SphereBatch* spheres = sphereBatches_.data();
  const SurfaceBatch* surfaces = surfaceBatches_.data();
  EachColour([&](const Range& r, uint32_t begin, uint32_t end) {
#if MD_WIDE_LANES
    if (lanes_ == 16) return widest::WarmStartSlice(spheres, surfaces, r, begin, end, s);
    if (lanes_ == 8) return wide::WarmStartSlice(spheres, surfaces, r, begin, end, s);
#endif
    narrow::WarmStartSlice(spheres, surfaces, r, begin, end, s);
  });
}

void ContactSolver::Solve(BodyState* s, float h) {
  const float invH = 1.0f / h;
  SphereBatch* spheres = sphereBatches_.data();
  SurfaceBatch* surfaces = surfaceBatches_.data();
  EachColour([&](const Range& r, uint32_t begin, uint32_t end) {
#if MD_WIDE_LANES
    if (lanes_ == 16) return widest::SolveSlice(spheres, surfaces, r, begin, end, s, invH);
    if (lanes_ == 8) return wide::SolveSlice(spheres, surfaces, r, begin, end, s, invH);
#endif
    narrow::SolveSlice(spheres, surfaces, r, begin, end, s, invH);
  });
}

void ContactSolver::Project(BodyState* s, float fraction, float maxMove, float t, bool warmStart) {
  SphereBatch* spheres = sphereBatches_.data();
  SurfaceBatch* surfaces = surfaceBatches_.data();
  EachColour([&](const Range& r, uint32_t begin, uint32_t end) {
#if MD_WIDE_LANES
    if (lanes_ == 16) {
      if (warmStart)
        widest::ProjectSlice<true>(spheres, surfaces, r, begin, end, s, fraction, maxMove, t);
      else
        widest::ProjectSlice<false>(spheres, surfaces, r, begin, end, s, fraction, maxMove, t);
      return;
    }
    if (lanes_ == 8) {
      if (warmStart)
        wide::ProjectSlice<true>(spheres, surfaces, r, begin, end, s, fraction, maxMove, t);
      else
        wide::ProjectSlice<false>(spheres, surfaces, r, begin, end, s, fraction, maxMove, t);
      return;
    }
#endif
    if (warmStart)
      narrow::ProjectSlice<true>(spheres, surfaces, r, begin, end, s, fraction, maxMove, t);
    else
      narrow::ProjectSlice<false>(spheres, surfaces, r, begin, end, s, fraction, maxMove, t);
  });
}

void ContactSolver::StoreImpulses(uint32_t bodyCount) {
  // Each contact's impulses out of its lane, the tangent one back in world
  // axes (t1 * l1 + (n x t1) * l2, as glm computes it), in contact order.
  lastImpulses_.resize(contacts.size());
  auto readBack = [&](const float* nx, const float* ny, const float* nz, const float* t1x,
                      const float* t1y, const float* t1z, const float* ln, const float* lt1,
                      const float* lt2, const uint32_t* lanes) {
    for (uint32_t h = 0; h < kLanes; h += 4) {
      const f4 x = L4(nx + h), y = L4(ny + h), z = L4(nz + h);
      const f4 ax = L4(t1x + h), ay = L4(t1y + h), az = L4(t1z + h);
      const f4 l1 = L4(lt1 + h), l2 = L4(lt2 + h);
      const f4 tx = ax * l1 + (y * az - ay * z) * l2;
      const f4 ty = ay * l1 + (z * ax - az * x) * l2;
      const f4 tz = az * l1 + (x * ay - ax * y) * l2;
      for (uint32_t l = 0; l < 4; ++l)
        if (lanes[h + l] != kNoContact)
          lastImpulses_[lanes[h + l]] = {ln[h + l], glm::vec3(tx[l], ty[l], tz[l])};
    }
  };
  for (uint32_t j = 0; j < sphereBatches_.size(); ++j) {
    const SphereBatch& b = sphereBatches_[j];
    readBack(b.nx, b.ny, b.nz, b.t1x, b.t1y, b.t1z, b.ln, b.lt1, b.lt2, &sphereLanes_[j * kLanes]);
  }
  for (uint32_t j = 0; j < surfaceBatches_.size(); ++j) {
    const SurfaceBatch& b = surfaceBatches_[j];
    readBack(b.nx, b.ny, b.nz, b.t1x, b.t1y, b.t1z, b.ln, b.lt1, b.lt2, &surfaceLanes_[j * kLanes]);
  }
  // The grouping by body waits for a step whose contacts differ.
  lastBodyCount_ = bodyCount;
  forgotten_.assign(bodyCount, 0);
}

void ContactSolver::Forget(uint32_t body) {
  if (body >= lastBodyCount_) return;
  forgotten_[body] = 1;
  anyForgotten_ = true;
}

}  // namespace md::physics
