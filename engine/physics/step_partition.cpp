// The team's share of a step: which member owns which awake body.
#include <algorithm>
#include <cmath>
#include <glm/common.hpp>

#include "engine/physics/world.h"

namespace md::physics {

// With a team, each member owns a region: a slab across the longest
// side of the awake bodies' bounds, holding as many of them as the others.
// It integrates its region's bodies and solves the contacts of its bodies,
// so their states stay in its core's cache; only the bodies at a slab's
// faces are shared. (Which member solves a contact changes nothing in the
// results, only where the work is done.)
void World::PartitionBodies() {
  Workers& workers = *workers_;
  const uint32_t awake = uint32_t(ctx_.awake.size());
  // Bodies per part: below this the team costs more than it saves (an
  // integration pass of 2000 bodies is a few microseconds, and states worked
  // on by another core must travel back).
  constexpr uint32_t kBodyGrain = 4096;
  const uint32_t parts = ctx_.parts = workers.Parts(awake, kBodyGrain);
  ctx_.ownAwake.resize(awake);
  ctx_.ownStart.assign(parts + 1, 0);
  if (parts > 1) {
    AssignSlabs(parts);
  } else {
    std::copy(ctx_.awake.begin(), ctx_.awake.end(), ctx_.ownAwake.begin());
    ctx_.ownStart[1] = awake;
  }
}

// Each member's slab: the awake bodies binned along the longest side of
// their bounds, the bins shared out so that members hold alike.
void World::AssignSlabs(uint32_t parts) {
  const uint32_t awake = uint32_t(ctx_.awake.size());
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  for (uint32_t k : ctx_.awake) {
    lo = glm::min(lo, bodies_[dynamic_[k]].position);
    hi = glm::max(hi, bodies_[dynamic_[k]].position);
  }
  const glm::vec3 size = hi - lo;
  const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
  constexpr uint32_t kBins = 256;
  const float scale = size[axis] > 0.0f ? float(kBins) / size[axis] : 0.0f;
  auto bin = [&](uint32_t k) {
    const float x = (bodies_[dynamic_[k]].position[axis] - lo[axis]) * scale;
    return std::min(uint32_t(std::max(x, 0.0f)), kBins - 1);
  };
  uint32_t histogram[kBins] = {};
  for (uint32_t k : ctx_.awake) ++histogram[bin(k)];
  uint8_t binOwner[kBins];
  for (uint32_t b = 0, seen = 0; b < kBins; ++b) {
    // The member whose share the middle of this bin falls in.
    binOwner[b] = uint8_t(
        std::min<uint64_t>((2ull * seen + histogram[b]) * parts / (2ull * awake), parts - 1));
    seen += histogram[b];
  }
  ctx_.owner.assign(bodies_.size() + 1, 0);
  for (uint32_t k : ctx_.awake) ctx_.owner[dynamic_[k]] = binOwner[bin(k)];
  for (uint32_t k : ctx_.awake) ++ctx_.ownStart[ctx_.owner[dynamic_[k]] + 1];
  for (uint32_t p = 1; p <= parts; ++p) ctx_.ownStart[p] += ctx_.ownStart[p - 1];
  for (uint32_t k : ctx_.awake) ctx_.ownAwake[ctx_.ownStart[ctx_.owner[dynamic_[k]]]++] = k;
  for (uint32_t p = parts; p > 0; --p) ctx_.ownStart[p] = ctx_.ownStart[p - 1];
  ctx_.ownStart[0] = 0;
}

}  // namespace md::physics
