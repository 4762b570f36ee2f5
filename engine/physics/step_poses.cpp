// The end of a step's motion: dynamic bodies take their displacement and
// velocities from the solver's state, kinematic ones their targets.
#include "engine/physics/step_math.h"
#include "engine/physics/world.h"

namespace md::physics {

void World::WritePoses() {
  const BodyState* states = ctx_.states.data();
  for (uint32_t k : ctx_.awake) {
    Body& b = bodies_[dynamic_[k]];
    const BodyState& s = states[dynamic_[k]];
    glm::vec3 com = WorldCom(b) + glm::vec3(s.dp[0], s.dp[1], s.dp[2]);
    b.rotation =
        Turn(b.rotation, glm::vec3(ctx_.turn[k].r[0], ctx_.turn[k].r[1], ctx_.turn[k].r[2]));
    b.position = IsZeroOffset(b.localCom) ? com : com - b.rotation * b.localCom;
    b.linearVelocity = glm::vec3(s.v[0], s.v[1], s.v[2]);
    b.angularVelocity = glm::vec3(s.w[0], s.w[1], s.w[2]);
    b.force = b.torque = glm::vec3(0.0f);
  }
  for (uint32_t id : kinematic_) {
    Body& b = bodies_[id];
    if (!b.hasTarget) continue;
    b.position = b.targetPosition;
    b.rotation = b.targetRotation;
    b.hasTarget = false;
  }
}

}  // namespace md::physics
