// Kinematic bodies: the velocity that reaches their targets in this step, and
// what they are about to push woken. A target further than a body could go
// in a step is a jump, not a motion.
#include <glm/geometric.hpp>

#include "engine/physics/step_math.h"
#include "engine/physics/world.h"

namespace md::physics {

void World::MoveKinematicBodies() {
  const float dt = ctx_.dt;
  for (uint32_t id : kinematic_) {
    Body& b = bodies_[id];
    if (b.hasTarget) {
      glm::vec3 targetCom = b.targetPosition + b.targetRotation * b.localCom;
      b.linearVelocity = (targetCom - WorldCom(b)) / dt;
      b.angularVelocity = RotationBetween(b.rotation, b.targetRotation) / dt;
      // A target further than the body could go in a step is a jump (a tween
      // starting its loop again, a reset), not a motion: the body is put there
      // and pushes nothing on the way; what it lands on is eased out of it.
      if (glm::length(b.linearVelocity) > def_.maxKinematicSpeed ||
          glm::length(b.angularVelocity) > def_.maxKinematicTurn) {
        for (uint32_t cid = b.firstCollider; cid != kNoSlot; cid = colliders_[cid].nextInBody)
          WakeAround(colliders_[cid]);
        b.position = b.targetPosition;
        b.rotation = b.targetRotation;
        b.hasTarget = false;
        b.linearVelocity = b.angularVelocity = glm::vec3(0.0f);
        for (uint32_t cid = b.firstCollider; cid != kNoSlot; cid = colliders_[cid].nextInBody)
          WakeAround(colliders_[cid]);
        gridDirty_ = true;
        continue;
      }
    } else {
      b.linearVelocity = b.angularVelocity = glm::vec3(0.0f);
    }
    WakeAhead(b, dt);
  }
}

// A moving kinematic body wakes what it is about to push.
void World::WakeAhead(const Body& b, float dt) {
  if (b.linearVelocity == glm::vec3(0.0f) && b.angularVelocity == glm::vec3(0.0f)) return;
  const glm::vec3 com = WorldCom(b);
  for (uint32_t cid = b.firstCollider; cid != kNoSlot; cid = colliders_[cid].nextInBody) {
    const Shape& c = colliders_[cid];
    if (!c.enabled || c.isTrigger) continue;
    Aabb bounds = WorldBounds(c, b);
    float extent = 0.5f * glm::length(bounds.hi - bounds.lo) +
                   glm::length(0.5f * (bounds.lo + bounds.hi) - com);
    float motion = (glm::length(b.linearVelocity) + glm::length(b.angularVelocity) * extent) * dt;
    glm::vec3 grow(maxRadius_ + 2.0f * def_.speculativeDistance + motion + 0.05f);
    WakeIn({bounds.lo - grow, bounds.hi + grow});
  }
}

}  // namespace md::physics
