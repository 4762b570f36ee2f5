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
#endif

// Orthonormal tangents of a unit normal with one division and no root
// (Duff et al., "Building an Orthonormal Basis, Revisited").
void TangentBasis(glm::vec3 n, glm::vec3& t1, glm::vec3& t2) {
  float sign = std::copysign(1.0f, n.z);
  float a = -1.0f / (sign + n.z);
  float b = n.x * n.y * a;
  t1 = glm::vec3(1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x);
  t2 = glm::vec3(b, sign + n.y * n.y * a, -n.y);
}

float Inv(float k) {
  return k > 0.0f ? 1.0f / k : 0.0f;
}

}  // namespace

bool WideLanesAvailable() {
#if MD_WIDE_LANES
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

ContactSolver::ContactSolver() : wide_(WideLanesAvailable()) {}

void ContactSolver::Reserve(uint32_t bodies) {
  // A packed pile holds about 2.5 sphere pairs and 0.4 surface contacts per
  // ball; 4 per body leaves room for a pile pressed harder or a pour landing.
  const size_t most = size_t(bodies) * 4 + 64;
  contacts.reserve(most);
  colourOf_.reserve(most);
  order_.reserve(most);
  cache_.reserve(most);
  sphereBatches_.reserve(most / kLanes + kColours + 1);
  surfaceBatches_.reserve(most / kLanes + kColours + 1);
  usedColours_.reserve(bodies + 1);
  cacheStart_.reserve(bodies);
  ranges_.reserve(kColours * kMaxParts + 1);
  counts_.reserve(kColours * kMaxParts + 2);
}

void ContactSolver::Prepare(const std::vector<BodyState>& states, uint32_t dummy,
                            float impulseRatio, const uint8_t* owner, uint32_t parts,
                            Workers& workers) {
  const uint32_t n = uint32_t(contacts.size());
  parts_ = std::max(parts, 1u);

  // 1. Colour greedily: the first colour that none of the contact's dynamic
  // bodies has yet. Each body keeps the set of colours it is in.
  usedColours_.assign(dummy + 1, 0);
  colourOf_.resize(n);
  overflow_ = 0;
  colourCount_ = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const Contact& c = contacts[k];
    uint32_t used = usedColours_[c.a] | (c.surface ? 0u : usedColours_[c.b]);
    uint32_t free = ~used & ((1u << kColours) - 1u);
    int colour = free ? __builtin_ctz(free) : kColours;
    colourOf_[k] = uint8_t(colour);
    if (colour == kColours) {
      ++overflow_;
      continue;
    }
    usedColours_[c.a] |= 1u << colour;
    if (!c.surface) usedColours_[c.b] |= 1u << colour;
    colourCount_ = std::max(colourCount_, colour + 1);
  }

  // 2. Order contacts by colour and, within a colour, by the part that owns
  // body a (each part works on its own region, so body states stay in its
  // core's cache), keeping their order otherwise. Within a colour the order
  // changes nothing. The overflow is one bucket, solved in order.
  const uint32_t buckets = kColours * parts_ + 1;
  auto bucket = [&](uint32_t k) {
    const uint32_t colour = colourOf_[k];
    if (colour == kColours) return buckets - 1;
    return colour * parts_ + (parts_ > 1 ? owner[contacts[k].a] : 0u);
  };
  counts_.assign(buckets + 1, 0);
  for (uint32_t k = 0; k < n; ++k) ++counts_[bucket(k) + 1];
  for (uint32_t i = 1; i <= buckets; ++i) counts_[i] += counts_[i - 1];
  order_.resize(n);
  for (uint32_t k = 0; k < n; ++k) order_[counts_[bucket(k)]++] = k;

  // 3. Lay out batches: per colour and part the sphere pairs, then the
  // surfaces; the overflow gets one contact per batch.
  sphereBatches_.clear();
  surfaceBatches_.clear();
  ranges_.clear();
  SphereBatch emptySphere{};
  SurfaceBatch emptySurface{};
  uint32_t begin = 0;
  for (uint32_t b = 0; b < buckets; ++b) {
    uint32_t end = counts_[b];
    // Empty lanes name the zero state of the part that owns the batch.
    const int32_t zero = int32_t(dummy + (b == buckets - 1 ? 0 : b % parts_));
    for (uint32_t i = 0; i < kLanes; ++i) {
      emptySphere.a[i] = emptySphere.b[i] = zero;
      emptySurface.a[i] = zero;
    }
    Range r{uint32_t(sphereBatches_.size()), 0, uint32_t(surfaceBatches_.size()), 0};
    uint32_t sphereLane = kLanes, surfaceLane = kLanes;
    bool overflow = b == buckets - 1;
    for (uint32_t o = begin; o < end; ++o) {
      Contact& c = contacts[order_[o]];
      uint32_t lane;
      if (c.surface) {
        if (surfaceLane == kLanes || overflow)
          surfaceBatches_.push_back(emptySurface), surfaceLane = 0;
        lane = surfaceLane++;
        c.slot = uint32_t(surfaceBatches_.size() - 1) * kLanes + lane;
      } else {
        if (sphereLane == kLanes || overflow) sphereBatches_.push_back(emptySphere), sphereLane = 0;
        lane = sphereLane++;
        c.slot = uint32_t(sphereBatches_.size() - 1) * kLanes + lane;
      }
    }
    r.sphereEnd = uint32_t(sphereBatches_.size());
    r.surfaceEnd = uint32_t(surfaceBatches_.size());
    ranges_.push_back(r);
    begin = end;
  }

  // 4. Fill the lanes: frame, effective masses, warm start. Each contact
  // owns its lane.
  // Only a solver split over the team fills its lanes on the team: lanes
  // filled on another core would have to travel back to the caller's.
  workers.For(n, parts_ > 1 ? 256 : std::max(n, 1u), [&](uint32_t from, uint32_t to) {
    for (uint32_t o = from; o < to; ++o) {
      Contact& c = contacts[order_[o]];
      glm::vec3 t1, t2;
      TangentBasis(c.normal, t1, t2);
      const BodyState& sa = states[c.a];
      glm::vec3 mA(sa.m[0], sa.m[1], sa.m[2]), iA(sa.v[3], sa.w[3], sa.m[3]);
      glm::vec3 mB(0.0f), iB(0.0f);
      if (!c.surface) {
        const BodyState& sb = states[c.b];
        mB = glm::vec3(sb.m[0], sb.m[1], sb.m[2]);
        iB = glm::vec3(sb.v[3], sb.w[3], sb.m[3]);
      }
      glm::vec3 m = mA + mB;
      glm::vec3 n2 = c.normal * c.normal, a2 = t1 * t1, b2 = t2 * t2;
      float kn = glm::dot(n2, m);
      float k1 = glm::dot(a2, m) + c.ra * c.ra * glm::dot(b2, iA) + c.rb * c.rb * glm::dot(b2, iB);
      float k2 = glm::dot(b2, m) + c.ra * c.ra * glm::dot(a2, iA) + c.rb * c.rb * glm::dot(a2, iB);

      // Warm start from the impulses this pair had last step.
      float ln = 0.0f;
      glm::vec3 lt(0.0f);
      if (c.a < cacheStart_.size()) {
        for (uint32_t e = c.a ? cacheStart_[c.a - 1] : 0, end = cacheStart_[c.a]; e < end; ++e)
          if (cache_[e].key == c.key) {
            ln = cache_[e].normal * impulseRatio;
            lt = cache_[e].tangent * impulseRatio;
            break;
          }
      }
      uint32_t lane = c.slot % kLanes, batch = c.slot / kLanes;
      if (c.surface) {
        SurfaceBatch& b = surfaceBatches_[batch];
        b.a[lane] = int32_t(c.a);
        b.nx[lane] = c.normal.x, b.ny[lane] = c.normal.y, b.nz[lane] = c.normal.z;
        b.t1x[lane] = t1.x, b.t1y[lane] = t1.y, b.t1z[lane] = t1.z;
        b.ra[lane] = c.ra, b.s0[lane] = b.s[lane] = c.separation;
        b.vn[lane] = glm::dot(c.surfaceVelocity, c.normal);
        b.vt1[lane] = glm::dot(c.surfaceVelocity, t1);
        b.vt2[lane] = glm::dot(c.surfaceVelocity, t2);
        b.normalMass[lane] = Inv(kn), b.tangentMass1[lane] = Inv(k1),
        b.tangentMass2[lane] = Inv(k2);
        b.friction[lane] = c.friction;
        b.ln[lane] = ln, b.lt1[lane] = glm::dot(lt, t1), b.lt2[lane] = glm::dot(lt, t2);
      } else {
        SphereBatch& b = sphereBatches_[batch];
        b.a[lane] = int32_t(c.a), b.b[lane] = int32_t(c.b);
        b.nx[lane] = c.normal.x, b.ny[lane] = c.normal.y, b.nz[lane] = c.normal.z;
        b.t1x[lane] = t1.x, b.t1y[lane] = t1.y, b.t1z[lane] = t1.z;
        b.ra[lane] = c.ra, b.rb[lane] = c.rb, b.s0[lane] = b.s[lane] = c.separation;
        b.normalMass[lane] = Inv(kn), b.tangentMass1[lane] = Inv(k1),
        b.tangentMass2[lane] = Inv(k2);
        b.friction[lane] = c.friction;
        b.ln[lane] = ln, b.lt1[lane] = glm::dot(lt, t1), b.lt2[lane] = glm::dot(lt, t2);
      }
    }
  });
}

template <class F>
void ContactSolver::EachColour(Workers& workers, F&& pass) const {
  // A colour's batches share no body: each part takes its own, the colours
  // follow each other. A colour too small to be worth a hand-off (a colour of
  // a 2000-ball pile is a few microseconds of work, a hand-off about one, and
  // the body states would have to move between cores) stays on the calling
  // thread. The overflow comes last, in order.
  auto size = [](const Range& r) {
    return (r.sphereEnd - r.sphereBegin) + (r.surfaceEnd - r.surfaceBegin);
  };
  for (int colour = 0; colour < colourCount_; ++colour) {
    const Range* own = &ranges_[size_t(colour) * parts_];
    uint32_t total = 0;
    for (uint32_t p = 0; p < parts_; ++p) total += size(own[p]);
    if (parts_ == 1 || total < kGrain * parts_ || workers.Count() < int(parts_)) {
      for (uint32_t p = 0; p < parts_; ++p)
        if (size(own[p])) pass(own[p], 0u, size(own[p]));
      continue;
    }
    auto job = [&](int part) {
      if (uint32_t(part) < parts_ && size(own[part])) pass(own[part], 0u, size(own[part]));
    };
    workers.Run(job);
  }
  const Range& overflow = ranges_.back();
  if (size(overflow)) pass(overflow, 0u, size(overflow));
}

void ContactSolver::WarmStart(BodyState* s, Workers& workers) const {
  const SphereBatch* spheres = sphereBatches_.data();
  const SurfaceBatch* surfaces = surfaceBatches_.data();
  EachColour(workers, [&](const Range& r, uint32_t begin, uint32_t end) {
#if MD_WIDE_LANES
    if (wide_) return wide::WarmStartSlice(spheres, surfaces, r, begin, end, s);
#endif
    narrow::WarmStartSlice(spheres, surfaces, r, begin, end, s);
  });
}

void ContactSolver::Solve(BodyState* s, float h, Workers& workers) {
  const float invH = 1.0f / h;
  SphereBatch* spheres = sphereBatches_.data();
  SurfaceBatch* surfaces = surfaceBatches_.data();
  EachColour(workers, [&](const Range& r, uint32_t begin, uint32_t end) {
#if MD_WIDE_LANES
    if (wide_) return wide::SolveSlice(spheres, surfaces, r, begin, end, s, invH);
#endif
    narrow::SolveSlice(spheres, surfaces, r, begin, end, s, invH);
  });
}

void ContactSolver::Project(BodyState* s, float fraction, float maxMove, float t, bool warmStart,
                            Workers& workers) {
  SphereBatch* spheres = sphereBatches_.data();
  SurfaceBatch* surfaces = surfaceBatches_.data();
  EachColour(workers, [&](const Range& r, uint32_t begin, uint32_t end) {
#if MD_WIDE_LANES
    if (wide_) {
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

void ContactSolver::StoreImpulses(uint32_t bodyCount, Workers& workers) {
  // 1. Read each contact's impulses back out of its lane.
  const uint32_t n = uint32_t(contacts.size());
  workers.For(n, parts_ > 1 ? 512 : std::max(n, 1u), [&](uint32_t from, uint32_t to) {
    for (uint32_t k = from; k < to; ++k) {
      Contact& c = contacts[k];
      uint32_t lane = c.slot % kLanes, batch = c.slot / kLanes;
      glm::vec3 t1;
      float ln, l1, l2;
      if (c.surface) {
        const SurfaceBatch& b = surfaceBatches_[batch];
        t1 = {b.t1x[lane], b.t1y[lane], b.t1z[lane]};
        ln = b.ln[lane], l1 = b.lt1[lane], l2 = b.lt2[lane];
      } else {
        const SphereBatch& b = sphereBatches_[batch];
        t1 = {b.t1x[lane], b.t1y[lane], b.t1z[lane]};
        ln = b.ln[lane], l1 = b.lt1[lane], l2 = b.lt2[lane];
      }
      c.normalImpulse = ln;
      c.tangentImpulse = t1 * l1 + glm::cross(c.normal, t1) * l2;
    }
  });
  // 2. Group them by body a for next step's look-up.
  cacheStart_.assign(bodyCount, 0);
  for (const Contact& c : contacts) ++cacheStart_[c.a];
  uint32_t sum = 0;
  for (uint32_t& s : cacheStart_) {
    uint32_t n = s;
    s = sum;
    sum += n;
  }
  cache_.resize(contacts.size());
  for (const Contact& c : contacts)
    cache_[cacheStart_[c.a]++] = {c.key, c.normalImpulse, c.tangentImpulse};
}

void ContactSolver::Forget(uint32_t body) {
  if (body >= cacheStart_.size()) return;
  for (uint32_t e = body ? cacheStart_[body - 1] : 0, end = cacheStart_[body]; e < end; ++e)
    cache_[e].key = ~0u;
}

}  // namespace md::physics
