#include "engine/physics/contact_solver.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace md::physics {

using namespace simd;

namespace {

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

// Columns of four bodies' states.
struct Side {
  f4 vx, vy, vz, ix;
  f4 wx, wy, wz, iy;
  f4 mx, my, mz, iz;
  f4 dx, dy, dz, pad;
};

[[gnu::always_inline]] inline void Gather(const BodyState* s, const int32_t* idx, Side& o, bool dp,
                                          bool velocity = true) {
  const BodyState& s0 = s[idx[0]];
  const BodyState& s1 = s[idx[1]];
  const BodyState& s2 = s[idx[2]];
  const BodyState& s3 = s[idx[3]];
  if (velocity) {
    o.vx = Load(s0.v), o.vy = Load(s1.v), o.vz = Load(s2.v), o.ix = Load(s3.v);
    Transpose(o.vx, o.vy, o.vz, o.ix);
    o.wx = Load(s0.w), o.wy = Load(s1.w), o.wz = Load(s2.w), o.iy = Load(s3.w);
    Transpose(o.wx, o.wy, o.wz, o.iy);
  }
  o.mx = Load(s0.m), o.my = Load(s1.m), o.mz = Load(s2.m), o.iz = Load(s3.m);
  Transpose(o.mx, o.my, o.mz, o.iz);
  if (dp) {
    o.dx = Load(s0.dp), o.dy = Load(s1.dp), o.dz = Load(s2.dp), o.pad = Load(s3.dp);
    Transpose(o.dx, o.dy, o.dz, o.pad);
  }
}

[[gnu::always_inline]] inline void Scatter(BodyState* s, const int32_t* idx, const Side& o) {
  f4 a = o.vx, b = o.vy, c = o.vz, d = o.ix;
  Transpose(a, b, c, d);
  Store(s[idx[0]].v, a), Store(s[idx[1]].v, b), Store(s[idx[2]].v, c), Store(s[idx[3]].v, d);
  a = o.wx, b = o.wy, c = o.wz, d = o.iy;
  Transpose(a, b, c, d);
  Store(s[idx[0]].w, a), Store(s[idx[1]].w, b), Store(s[idx[2]].w, c), Store(s[idx[3]].w, d);
}

// Normal row: no approach beyond a speculative gap, no pull. Returns the
// impulse change and keeps the accumulated impulse.
[[gnu::always_inline]] inline f4 NormalImpulse(f4 vn, f4 s, f4& ln, f4 normalMass, f4 invH) {
  f4 bias = Max(s, Zero()) * invH;
  f4 newL = Max(ln - normalMass * (vn + bias), Zero());
  f4 d = newL - ln;
  ln = newL;
  return d;
}

// Friction rows t1, t2, each held within +-friction * ln. The box is a touch
// wider than the cone, and much cheaper than a square root on every lane.
[[gnu::always_inline]] inline void FrictionImpulse(f4 vt1, f4 vt2, f4& lt1, f4& lt2, f4 m1, f4 m2,
                                                   f4 maxF, f4& d1, f4& d2) {
  f4 l1 = Min(Max(lt1 - m1 * vt1, -maxF), maxF);
  f4 l2 = Min(Max(lt2 - m2 * vt2, -maxF), maxF);
  d1 = l1 - lt1;
  d2 = l2 - lt2;
  lt1 = l1;
  lt2 = l2;
}

// Applies a batch's accumulated impulses to its bodies' velocities.
template <class Batch>
[[gnu::always_inline]] inline void WarmStartImpulses(const Batch& c, f4& px, f4& py, f4& pz, f4& qx,
                                                     f4& qy, f4& qz) {
  f4 t2x = c.ny * c.t1z - c.nz * c.t1y;
  f4 t2y = c.nz * c.t1x - c.nx * c.t1z;
  f4 t2z = c.nx * c.t1y - c.ny * c.t1x;
  px = c.nx * c.ln + c.t1x * c.lt1 + t2x * c.lt2;
  py = c.ny * c.ln + c.t1y * c.lt1 + t2y * c.lt2;
  pz = c.nz * c.ln + c.t1z * c.lt1 + t2z * c.lt2;
  qx = c.t1x * c.lt2 - t2x * c.lt1;
  qy = c.t1y * c.lt2 - t2y * c.lt1;
  qz = c.t1z * c.lt2 - t2z * c.lt1;
}

}  // namespace

template <class Batch>
[[gnu::always_inline]] inline void WarmStartSpheresImpl(const Batch& c, Side& A, Side& B) {
  f4 px, py, pz, qx, qy, qz;
  WarmStartImpulses(c, px, py, pz, qx, qy, qz);
  A.vx -= A.mx * px, A.vy -= A.my * py, A.vz -= A.mz * pz;
  B.vx += B.mx * px, B.vy += B.my * py, B.vz += B.mz * pz;
  A.wx += c.ra * A.ix * qx, A.wy += c.ra * A.iy * qy, A.wz += c.ra * A.iz * qz;
  B.wx += c.rb * B.ix * qx, B.wy += c.rb * B.iy * qy, B.wz += c.rb * B.iz * qz;
}

template <class Batch>
[[gnu::always_inline]] inline void WarmStartSurfaceImpl(const Batch& c, Side& A) {
  f4 px, py, pz, qx, qy, qz;
  WarmStartImpulses(c, px, py, pz, qx, qy, qz);
  A.vx -= A.mx * px, A.vy -= A.my * py, A.vz -= A.mz * pz;
  A.wx += c.ra * A.ix * qx, A.wy += c.ra * A.iy * qy, A.wz += c.ra * A.iz * qz;
}

void ContactSolver::Prepare(const std::vector<BodyState>& states, uint32_t dummy,
                            float impulseRatio, Workers& workers) {
  const uint32_t n = uint32_t(contacts.size());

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

  // 2. Order contacts by colour, keeping their order within a colour.
  counts_.assign(kColours + 2, 0);
  for (uint32_t k = 0; k < n; ++k) ++counts_[colourOf_[k] + 1];
  for (int i = 1; i <= kColours + 1; ++i) counts_[i] += counts_[i - 1];
  order_.resize(n);
  for (uint32_t k = 0; k < n; ++k) order_[counts_[colourOf_[k]]++] = k;

  // 3. Lay out batches: per colour the sphere pairs, then the surfaces; the
  // overflow gets one contact per batch.
  sphereBatches_.clear();
  surfaceBatches_.clear();
  ranges_.clear();
  SphereBatch emptySphere{};
  SurfaceBatch emptySurface{};
  for (int i = 0; i < 4; ++i) {
    emptySphere.a[i] = emptySphere.b[i] = int32_t(dummy);
    emptySurface.a[i] = emptySurface.pad[i] = int32_t(dummy);
  }
  uint32_t begin = 0;
  for (int colour = 0; colour <= kColours; ++colour) {
    uint32_t end = counts_[colour];
    Range r{uint32_t(sphereBatches_.size()), 0, uint32_t(surfaceBatches_.size()), 0};
    uint32_t sphereLane = 4, surfaceLane = 4;
    bool overflow = colour == kColours;
    for (uint32_t o = begin; o < end; ++o) {
      Contact& c = contacts[order_[o]];
      uint32_t lane;
      if (c.surface) {
        if (surfaceLane == 4 || overflow) surfaceBatches_.push_back(emptySurface), surfaceLane = 0;
        lane = surfaceLane++;
        c.slot = uint32_t(surfaceBatches_.size() - 1) * 4 + lane;
      } else {
        if (sphereLane == 4 || overflow) sphereBatches_.push_back(emptySphere), sphereLane = 0;
        lane = sphereLane++;
        c.slot = uint32_t(sphereBatches_.size() - 1) * 4 + lane;
      }
    }
    r.sphereEnd = uint32_t(sphereBatches_.size());
    r.surfaceEnd = uint32_t(surfaceBatches_.size());
    ranges_.push_back(r);
    begin = end;
  }

  // 4. Fill the lanes: frame, effective masses, warm start. Each contact
  // owns its lane.
  workers.For(n, 256, [&](uint32_t from, uint32_t to) {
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
      uint32_t lane = c.slot & 3, batch = c.slot >> 2;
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
void ContactSolver::EachColour(Workers& workers, F&& batch) const {
  // A colour's batches share no body: its ranges go to the workers, the
  // colours follow each other.
  for (const Range& r : ranges_) {
    const uint32_t spheres = r.sphereEnd - r.sphereBegin;
    const uint32_t total = spheres + (r.surfaceEnd - r.surfaceBegin);
    workers.For(total, kGrain, [&](uint32_t begin, uint32_t end) {
      for (uint32_t k = begin; k < end; ++k) {
        if (k < spheres)
          batch(std::true_type{}, r.sphereBegin + k);
        else
          batch(std::false_type{}, r.surfaceBegin + (k - spheres));
      }
    });
  }
}

void ContactSolver::WarmStart(BodyState* s, Workers& workers) const {
  EachColour(workers, [&](auto sphere, uint32_t i) {
    if constexpr (decltype(sphere)::value) {
      const SphereBatch& c = sphereBatches_[i];
      Side A, B;
      Gather(s, c.a, A, false);
      Gather(s, c.b, B, false);
      WarmStartSpheresImpl(c, A, B);
      Scatter(s, c.a, A);
      Scatter(s, c.b, B);
    } else {
      const SurfaceBatch& c = surfaceBatches_[i];
      Side A;
      Gather(s, c.a, A, false);
      WarmStartSurfaceImpl(c, A);
      Scatter(s, c.a, A);
    }
  });
}

void ContactSolver::Solve(BodyState* s, float h, Workers& workers) {
  const f4 invH = Splat(1.0f / h);
  EachColour(workers, [&](auto sphere, uint32_t i) {
    if constexpr (decltype(sphere)::value) {
      SphereBatch& c = sphereBatches_[i];
      Side A, B;
      Gather(s, c.a, A, false);
      Gather(s, c.b, B, false);
      f4 vn = (B.vx - A.vx) * c.nx + (B.vy - A.vy) * c.ny + (B.vz - A.vz) * c.nz;
      f4 dn = NormalImpulse(vn, c.s, c.ln, c.normalMass, invH);
      f4 px = dn * c.nx, py = dn * c.ny, pz = dn * c.nz;
      A.vx -= A.mx * px, A.vy -= A.my * py, A.vz -= A.mz * pz;
      B.vx += B.mx * px, B.vy += B.my * py, B.vz += B.mz * pz;
      // Friction at the contact point: spin enters through both radii.
      f4 t2x = c.ny * c.t1z - c.nz * c.t1y;
      f4 t2y = c.nz * c.t1x - c.nx * c.t1z;
      f4 t2z = c.nx * c.t1y - c.ny * c.t1x;
      f4 Wx = c.ra * A.wx + c.rb * B.wx;
      f4 Wy = c.ra * A.wy + c.rb * B.wy;
      f4 Wz = c.ra * A.wz + c.rb * B.wz;
      f4 dvx = B.vx - A.vx, dvy = B.vy - A.vy, dvz = B.vz - A.vz;
      f4 vt1 = dvx * c.t1x + dvy * c.t1y + dvz * c.t1z - (Wx * t2x + Wy * t2y + Wz * t2z);
      f4 vt2 = dvx * t2x + dvy * t2y + dvz * t2z + (Wx * c.t1x + Wy * c.t1y + Wz * c.t1z);
      f4 d1, d2;
      FrictionImpulse(vt1, vt2, c.lt1, c.lt2, c.tangentMass1, c.tangentMass2, c.friction * c.ln, d1,
                      d2);
      px = c.t1x * d1 + t2x * d2, py = c.t1y * d1 + t2y * d2, pz = c.t1z * d1 + t2z * d2;
      f4 qx = c.t1x * d2 - t2x * d1, qy = c.t1y * d2 - t2y * d1, qz = c.t1z * d2 - t2z * d1;
      A.vx -= A.mx * px, A.vy -= A.my * py, A.vz -= A.mz * pz;
      B.vx += B.mx * px, B.vy += B.my * py, B.vz += B.mz * pz;
      A.wx += c.ra * A.ix * qx, A.wy += c.ra * A.iy * qy, A.wz += c.ra * A.iz * qz;
      B.wx += c.rb * B.ix * qx, B.wy += c.rb * B.iy * qy, B.wz += c.rb * B.iz * qz;
      Scatter(s, c.a, A);
      Scatter(s, c.b, B);
    } else {
      SurfaceBatch& c = surfaceBatches_[i];
      Side A;
      Gather(s, c.a, A, false);
      f4 vn = c.vn - (A.vx * c.nx + A.vy * c.ny + A.vz * c.nz);
      f4 dn = NormalImpulse(vn, c.s, c.ln, c.normalMass, invH);
      A.vx -= A.mx * dn * c.nx, A.vy -= A.my * dn * c.ny, A.vz -= A.mz * dn * c.nz;
      f4 t2x = c.ny * c.t1z - c.nz * c.t1y;
      f4 t2y = c.nz * c.t1x - c.nx * c.t1z;
      f4 t2z = c.nx * c.t1y - c.ny * c.t1x;
      f4 Wx = c.ra * A.wx, Wy = c.ra * A.wy, Wz = c.ra * A.wz;
      f4 vt1 =
          c.vt1 - (A.vx * c.t1x + A.vy * c.t1y + A.vz * c.t1z) - (Wx * t2x + Wy * t2y + Wz * t2z);
      f4 vt2 =
          c.vt2 - (A.vx * t2x + A.vy * t2y + A.vz * t2z) + (Wx * c.t1x + Wy * c.t1y + Wz * c.t1z);
      f4 d1, d2;
      FrictionImpulse(vt1, vt2, c.lt1, c.lt2, c.tangentMass1, c.tangentMass2, c.friction * c.ln, d1,
                      d2);
      f4 px = c.t1x * d1 + t2x * d2, py = c.t1y * d1 + t2y * d2, pz = c.t1z * d1 + t2z * d2;
      f4 qx = c.t1x * d2 - t2x * d1, qy = c.t1y * d2 - t2y * d1, qz = c.t1z * d2 - t2z * d1;
      A.vx -= A.mx * px, A.vy -= A.my * py, A.vz -= A.mz * pz;
      A.wx += c.ra * A.ix * qx, A.wy += c.ra * A.iy * qy, A.wz += c.ra * A.iz * qz;
      Scatter(s, c.a, A);
    }
  });
}

namespace {

[[gnu::always_inline]] inline void ScatterMoves(BodyState* s, const int32_t* idx, const Side& o) {
  f4 a = o.dx, b = o.dy, c = o.dz, d = o.pad;
  Transpose(a, b, c, d);
  Store(s[idx[0]].dp, a), Store(s[idx[1]].dp, b), Store(s[idx[2]].dp, c), Store(s[idx[3]].dp, d);
}

}  // namespace

template <bool kWarmStart>
void ContactSolver::ProjectImpl(BodyState* s, float fraction, float maxMove, float t,
                                Workers& workers) {
  const f4 frac = Splat(fraction), cap = Splat(maxMove), time = Splat(t);
  EachColour(workers, [&](auto sphere, uint32_t i) {
    if constexpr (decltype(sphere)::value) {
      SphereBatch& c = sphereBatches_[i];
      Side A, B;
      Gather(s, c.a, A, true, kWarmStart);
      Gather(s, c.b, B, true, kWarmStart);
      f4 sep = c.s0 + (B.dx - A.dx) * c.nx + (B.dy - A.dy) * c.ny + (B.dz - A.dz) * c.nz;
      f4 move = Min(Max(-sep * frac, Zero()), cap);
      c.s = sep + move;
      f4 l = move * c.normalMass;
      f4 px = l * c.nx, py = l * c.ny, pz = l * c.nz;
      A.dx -= A.mx * px, A.dy -= A.my * py, A.dz -= A.mz * pz;
      B.dx += B.mx * px, B.dy += B.my * py, B.dz += B.mz * pz;
      if (kWarmStart) {
        WarmStartSpheresImpl(c, A, B);
        Scatter(s, c.a, A);
        Scatter(s, c.b, B);
      }
      ScatterMoves(s, c.a, A);
      ScatterMoves(s, c.b, B);
    } else {
      SurfaceBatch& c = surfaceBatches_[i];
      Side A;
      Gather(s, c.a, A, true, kWarmStart);
      // The surface moves on at its own velocity during the step.
      f4 sep = c.s0 + c.vn * time - (A.dx * c.nx + A.dy * c.ny + A.dz * c.nz);
      f4 move = Min(Max(-sep * frac, Zero()), cap);
      c.s = sep + move;
      f4 l = move * c.normalMass;
      A.dx -= A.mx * l * c.nx, A.dy -= A.my * l * c.ny, A.dz -= A.mz * l * c.nz;
      if (kWarmStart) {
        WarmStartSurfaceImpl(c, A);
        Scatter(s, c.a, A);
      }
      ScatterMoves(s, c.a, A);
    }
  });
}

void ContactSolver::Project(BodyState* s, float fraction, float maxMove, float t, bool warmStart,
                            Workers& workers) {
  if (warmStart)
    ProjectImpl<true>(s, fraction, maxMove, t, workers);
  else
    ProjectImpl<false>(s, fraction, maxMove, t, workers);
}

void ContactSolver::StoreImpulses(uint32_t bodyCount, Workers& workers) {
  // 1. Read each contact's impulses back out of its lane.
  workers.For(uint32_t(contacts.size()), 512, [&](uint32_t from, uint32_t to) {
    for (uint32_t k = from; k < to; ++k) {
      Contact& c = contacts[k];
      uint32_t lane = c.slot & 3, batch = c.slot >> 2;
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
