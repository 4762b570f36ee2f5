// The dynamic bodies into the solver's state at the start of a step: their
// velocities, inverse masses and inertias, and the motion (gravity, forces,
// damping) the step gives them.
#include <algorithm>

#include "engine/physics/world.h"

namespace md::physics {

using namespace simd;

void World::ReserveStepLists() {
  // The lists are sized for the body slots there is room for, so that steady
  // play (no new bodies) allocates nothing as contacts or sleepers come and go.
  if (bodies_.capacity() != ctx_.reservedFor) {
    ctx_.reservedFor = uint32_t(bodies_.capacity());
    solver_.Reserve(ctx_.reservedFor);
    ctx_.states.reserve(ctx_.reservedFor + 1);
    ctx_.awake.reserve(ctx_.reservedFor);
    ctx_.motion.reserve(ctx_.reservedFor);
    ctx_.turn.reserve(ctx_.reservedFor);
    ctx_.toWake.reserve(ctx_.reservedFor);
    ctx_.island.reserve(ctx_.reservedFor);
    ctx_.blocked.reserve(ctx_.reservedFor);
    ctx_.last.reserve(ctx_.reservedFor);
  }
  // After the bodies, the zero state the solver's empty lanes name.
  ctx_.states.resize(bodies_.size() + 1);
  ctx_.dummy = uint32_t(bodies_.size());
  std::fill(ctx_.states.begin() + ctx_.dummy, ctx_.states.end(), BodyState{});
  ctx_.motion.resize(dynamic_.size());
  ctx_.turn.assign(dynamic_.size(), StepContext::TurnSum{f4{0.0f, 0.0f, 0.0f, 0.0f}});
}

// The awake bodies' states; sleeping ones are held where they are.
void World::LoadBodyStates() {
  const float h = ctx_.h;
  ctx_.awake.clear();
  for (size_t k = 0; k < dynamic_.size(); ++k) {
    Body& b = bodies_[dynamic_[k]];
    if (b.asleep) {
      // Held where it is: no speed, and nothing can move it this step.
      ctx_.states[dynamic_[k]] = BodyState{};
      continue;
    }
    ctx_.awake.push_back(uint32_t(k));
    glm::vec3 lm = LinearMask(b.constraints), am = AngularMask(b.constraints);
    glm::vec3 m = b.invMass * lm;
    glm::vec3 ii = b.sphere != kNoSlot ? SphereInvInertia(b) : glm::vec3(0.0f);
    glm::vec3 v = b.linearVelocity * lm, w = b.angularVelocity * am;
    BodyState& s = ctx_.states[dynamic_[k]];
    s = {{v.x, v.y, v.z, ii.x}, {w.x, w.y, w.z, ii.y}, {m.x, m.y, m.z, ii.z}, {0, 0, 0, 0}};
    glm::vec3 acc = (b.useGravity ? gravity_ : glm::vec3(0.0f)) * lm + m * b.force;
    glm::vec3 angAcc(0.0f);
    if (b.torque != glm::vec3(0.0f)) angAcc = WorldInvInertia(b) * b.torque;
    float ld = 1.0f / (1.0f + h * b.linearDamping), ad = 1.0f / (1.0f + h * b.angularDamping);
    ctx_.motion[k] = {f4{ld, ld, ld, 1.0f}, f4{ad, ad, ad, 1.0f}, f4{acc.x, acc.y, acc.z, 0.0f},
                      f4{angAcc.x, angAcc.y, angAcc.z, 0.0f}};
  }
}

}  // namespace md::physics
