// Sleeping: bodies that stayed still long enough fall asleep in the groups
// their contacts join them into; sleeping ones a moving body touched wake.
#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/physics/world.h"

namespace md::physics {

void World::UpdateSleep(float dt) {
  if (!def_.sleeping) {
    for (uint32_t b : ctx_.toWake) Wake(b);
    return;
  }
  if (MarkStill(dt)) SleepGroups();
  for (uint32_t b : ctx_.toWake) Wake(b);
}

// Stillness of each awake sphere body; bodies without a sphere do not sleep
// (nothing would wake them from a contact). Whether any is ready to sleep.
bool World::MarkStill(float dt) {
  const float speed2 = def_.sleepSpeed * def_.sleepSpeed;
  bool ready = false;
  for (uint32_t k : ctx_.awake) {
    Body& b = bodies_[dynamic_[k]];
    if (b.sphere == kNoSlot) {
      b.stillTime = 0.0f;
      continue;
    }
    // Overlaps are pushed out by moving positions, not by speed: a body
    // being pushed out is not still either.
    const float r = colliders_[b.sphere].radius;
    const BodyState& st = ctx_.states[dynamic_[k]];
    const float moved2 =
        (st.dp[0] * st.dp[0] + st.dp[1] * st.dp[1] + st.dp[2] * st.dp[2]) / (dt * dt);
    const bool still = glm::dot(b.linearVelocity, b.linearVelocity) < speed2 && moved2 < speed2 &&
                       glm::dot(b.angularVelocity, b.angularVelocity) * r * r < speed2;
    b.stillTime = still ? b.stillTime + dt : 0.0f;
    ready |= b.stillTime >= def_.sleepTime;
  }
  return ready;
}

// Groups of awake bodies joined by contacts fall asleep together, once
// every member has been still long enough and none touches a sleeping one
// (that one wakes and joins the group instead).
void World::SleepGroups() {
  ctx_.island.resize(bodies_.size());
  for (uint32_t k : ctx_.awake) ctx_.island[dynamic_[k]] = dynamic_[k];
  auto root = [&](uint32_t x) {
    while (ctx_.island[x] != x) x = ctx_.island[x] = ctx_.island[ctx_.island[x]];
    return x;
  };
  for (const Contact& c : solver_.contacts) {
    if (c.surface) continue;
    const bool sa = bodies_[c.a].asleep, sb = bodies_[c.b].asleep;
    if (sa || sb) {
      // Keep the awake side's group awake this step.
      bodies_[sa ? c.b : c.a].stillTime = 0.0f;
      continue;
    }
    uint32_t ra = root(c.a), rb = root(c.b);
    if (ra != rb) ctx_.island[std::max(ra, rb)] = std::min(ra, rb);
  }
  // A group's root is its lowest slot; a member not yet still keeps it awake.
  ctx_.blocked.assign(bodies_.size(), 0);
  for (uint32_t k : ctx_.awake) {
    const uint32_t id = dynamic_[k];
    if (bodies_[id].stillTime < def_.sleepTime || bodies_[id].sphere == kNoSlot)
      ctx_.blocked[root(id)] = 1;
  }
  // The bodies of each sleeping group in a ring, so that waking one wakes all.
  ctx_.last.assign(bodies_.size(), kNoSlot);
  for (uint32_t k : ctx_.awake) {
    const uint32_t id = dynamic_[k];
    const uint32_t r = root(id);
    if (ctx_.blocked[r]) continue;
    Body& b = bodies_[id];
    b.asleep = true;
    b.linearVelocity = b.angularVelocity = b.force = b.torque = glm::vec3(0.0f);
    if (ctx_.last[r] == kNoSlot) {
      b.nextAsleep = id;
    } else {
      b.nextAsleep = bodies_[ctx_.last[r]].nextAsleep;
      bodies_[ctx_.last[r]].nextAsleep = id;
    }
    ctx_.last[r] = id;
  }
}

}  // namespace md::physics
