// Contacts between spheres: how far each reaches this step, the pairs the grid
// finds (slow spheres, then fast ones), and a speculative contact for each
// pair whose gap can close within the step.
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/physics/step_math.h"
#include "engine/physics/world.h"

namespace md::physics {

using namespace simd;

void World::FindContacts(float dt) {
  solver_.contacts.clear();
  const float maxReach = MeasureReach(dt);
  FindSlowPairContacts();
  // Fast pairs only where the gap can close: a speculative contact needs it.
  grid_.FindFastPairs(ctx_.reach, ctx_.moves, def_.speculativeDistance, ctx_.fastPairs);
  TestSortedPairs(ctx_.fastPairs);
  FindSurfaceContacts(dt, maxReach);
}

// How far each sphere can reach this step, and which sleep; the furthest reach.
float World::MeasureReach(float dt) {
  const uint32_t n = uint32_t(grid_.Size());
  ctx_.reach.resize(n);
  ctx_.moves.resize(n);
  ctx_.still.resize(n);
  // Room for as many pairs and contacts as a packed pile has, so that a count
  // creeping up in play does not allocate step after step.
  if (ctx_.pairs.capacity() < 8 * size_t(n)) ctx_.pairs.reserve(8 * size_t(n));
  if (ctx_.fastPairs.capacity() < 8 * size_t(n)) ctx_.fastPairs.reserve(8 * size_t(n));
  if (solver_.contacts.capacity() < 4 * size_t(n)) solver_.contacts.reserve(4 * size_t(n));
  ctx_.toWake.clear();
  const float margin = def_.speculativeDistance;
  float maxReach = 0.0f;
  for (uint32_t e = 0; e < n; ++e) {
    ctx_.still[e] = bodies_[grid_.Body(e)].asleep;
    const BodyState& s = ctx_.states[grid_.Body(e)];
    float speed = std::sqrt(s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2]);
    ctx_.reach[e] = grid_.Sphere(e).r + margin + speed * dt;
    ctx_.moves[e] = glm::vec3(s.v[0], s.v[1], s.v[2]) * dt;
    maxReach = std::max(maxReach, ctx_.reach[e]);
  }
  return maxReach;
}

// 2. Sphere pairs: a speculative contact when the gap closes within the
// step. Four pairs at a time: the lanes do the very operations, in the same
// order, of the formulas one pair at a time (glm::length, d / dist, the
// closing speed), so the contacts are the same bit for bit, and the test has
// no branch to guess.
void World::TestPairs(const uint64_t* from, const uint64_t* to, std::vector<Contact>& out,
                      std::vector<uint32_t>& wake) const {
  const float margin = def_.speculativeDistance, dt = ctx_.dt;
  const uint8_t* still = ctx_.still.data();
  const BodyState* states = ctx_.states.data();
  struct Lane {
    uint32_t i, j, a, b;
  };
  Lane lanes[4];
  int count = 0;
  const f4 tiny = Splat(1e-6f), vMargin = Splat(margin), vDt = Splat(dt);
  auto flush = [&] {
    for (int l = count; l < 4; ++l) lanes[l] = lanes[0];
    auto sphere = [&](uint32_t e) { return Load(&grid_.Sphere(e).x); };
    f4 ax = sphere(lanes[0].i), ay = sphere(lanes[1].i), az = sphere(lanes[2].i),
       ar = sphere(lanes[3].i);
    Transpose(ax, ay, az, ar);
    f4 bx = sphere(lanes[0].j), by = sphere(lanes[1].j), bz = sphere(lanes[2].j),
       br = sphere(lanes[3].j);
    Transpose(bx, by, bz, br);
    f4 vax = Load(states[lanes[0].a].v), vay = Load(states[lanes[1].a].v),
       vaz = Load(states[lanes[2].a].v), pa = Load(states[lanes[3].a].v);
    Transpose(vax, vay, vaz, pa);
    f4 vbx = Load(states[lanes[0].b].v), vby = Load(states[lanes[1].b].v),
       vbz = Load(states[lanes[2].b].v), pb = Load(states[lanes[3].b].v);
    Transpose(vbx, vby, vbz, pb);
    const f4 dx = bx - ax, dy = by - ay, dz = bz - az;
    const f4 dist = Sqrt((dx * dx + dy * dy) + dz * dz);
    const i4 apart = dist > tiny;
    const f4 nx = Select(apart, dx / dist, Zero()), ny = Select(apart, dy / dist, Splat(1.0f)),
             nz = Select(apart, dz / dist, Zero());
    const f4 sep = (dist - ar) - br;
    const f4 closing = ((vax - vbx) * nx + (vay - vby) * ny) + (vaz - vbz) * nz;
    const i4 far = sep >= vMargin + Max(Zero(), closing) * vDt;
    for (int l = 0; l < count; ++l) {
      if (far[l]) continue;
      const Lane& p = lanes[l];
      if (still[p.i] != still[p.j]) wake.push_back(still[p.i] ? p.a : p.b);
      Contact& c = out.emplace_back();
      c.a = p.a;
      c.b = p.b;
      c.key = p.b;
      c.surface = false;
      c.normal = glm::vec3(nx[l], ny[l], nz[l]);
      c.separation = sep[l];
      c.ra = ar[l];
      c.rb = br[l];
      // The mean of two equal frictions is that friction, to the bit.
      const float fi = grid_.Friction(p.i), fj = grid_.Friction(p.j);
      c.friction = fi == fj ? fi : std::sqrt(fi * fj);
    }
    count = 0;
  };
  for (const uint64_t* it = from; it != to; ++it) {
    const uint64_t pair = *it;
    uint32_t i = BroadPhase::First(pair), j = BroadPhase::Second(pair);
    // Two sleeping bodies hold each other where they are; a moving one that
    // reaches a sleeping one meets it as a wall this step and wakes it.
    if (still[i] && still[j]) continue;
    uint32_t a = grid_.Body(i), b = grid_.Body(j);
    if (a > b) std::swap(a, b), std::swap(i, j);
    if (!((layerMask_[grid_.Layer(i)] >> grid_.Layer(j)) & 1u)) continue;
    lanes[count++] = {i, j, a, b};
    if (count == 4) flush();
  }
  if (count) flush();
}

// The solver colours contacts in the order it gets them, so that order must
// not depend on how a pair was found: the pairs of slow spheres, then those
// with a fast one, each sorted (BroadPhase::SortPairs).
void World::TestSortedPairs(std::vector<uint64_t>& pairs) {
  grid_.SortPairs(pairs);
  TestPairs(pairs.data(), pairs.data() + pairs.size(), solver_.contacts, ctx_.toWake);
}

// The pairs of slow spheres, from the list kept from step to step while it
// holds (PairCache), else from the grid's search: the same pairs either way,
// sorted.
void World::FindSlowPairContacts() {
  const bool anyStill = std::find(ctx_.still.begin(), ctx_.still.end(), 1) != ctx_.still.end();
  pairCache_.FindSlowPairs(grid_, ctx_.reach, ctx_.still, anyStill, ctx_.pairs);
  TestPairs(ctx_.pairs.data(), ctx_.pairs.data() + ctx_.pairs.size(), solver_.contacts,
            ctx_.toWake);
}

}  // namespace md::physics
