// Contacts between spheres: how far each reaches this step, the pairs the grid
// finds (slow spheres, then fast ones), and a speculative contact for each
// pair whose gap can close within the step.
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/physics/step_math.h"
#include "engine/physics/world.h"

namespace md::physics {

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
// step.
void World::TestPairs(const uint64_t* from, const uint64_t* to, std::vector<Contact>& out,
                      std::vector<uint32_t>& wake) const {
  const float margin = def_.speculativeDistance, dt = ctx_.dt;
  for (const uint64_t* it = from; it != to; ++it) {
    const uint64_t pair = *it;
    uint32_t i = BroadPhase::First(pair), j = BroadPhase::Second(pair);
    // Two sleeping bodies hold each other where they are; a moving one that
    // reaches a sleeping one meets it as a wall this step and wakes it.
    if (ctx_.still[i] && ctx_.still[j]) continue;
    uint32_t a = grid_.Body(i), b = grid_.Body(j);
    if (a > b) std::swap(a, b), std::swap(i, j);
    if (!((layerMask_[grid_.Layer(i)] >> grid_.Layer(j)) & 1u)) continue;
    const GridSphere& sa = grid_.Sphere(i);
    const GridSphere& sb = grid_.Sphere(j);
    glm::vec3 d(sb.x - sa.x, sb.y - sa.y, sb.z - sa.z);
    float dist = glm::length(d);
    glm::vec3 normal = dist > 1e-6f ? d / dist : kUp;
    float sep = dist - sa.r - sb.r;
    const BodyState& va = ctx_.states[a];
    const BodyState& vb = ctx_.states[b];
    float closing = (va.v[0] - vb.v[0]) * normal.x + (va.v[1] - vb.v[1]) * normal.y +
                    (va.v[2] - vb.v[2]) * normal.z;
    if (sep >= margin + std::max(closing, 0.0f) * dt) continue;
    if (ctx_.still[i] != ctx_.still[j]) wake.push_back(ctx_.still[i] ? a : b);
    Contact& c = out.emplace_back();
    c.a = a;
    c.b = b;
    c.key = b;
    c.surface = false;
    c.normal = normal;
    c.separation = sep;
    c.ra = sa.r;
    c.rb = sb.r;
    // The mean of two equal frictions is that friction, to the bit.
    const float fi = grid_.Friction(i), fj = grid_.Friction(j);
    c.friction = fi == fj ? fi : std::sqrt(fi * fj);
  }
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
