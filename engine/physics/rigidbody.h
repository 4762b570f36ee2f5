// The rigid body component: puts its object in the physics world. Dynamic
// bodies write their pose back to the transform after each fixed step;
// kinematic ones follow their transform and push what they touch. The fields
// may be set directly; the next fixed step applies them.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/physics/types.h"

namespace md {

using ForceMode = physics::ForceMode;

// Constraint bits, as in physics::Constraint.
enum RigidbodyConstraints : int {
  kFreezeNone = physics::kFreezeNone,
  kFreezePositionX = physics::kFreezePositionX,
  kFreezePositionY = physics::kFreezePositionY,
  kFreezePositionZ = physics::kFreezePositionZ,
  kFreezeRotationX = physics::kFreezeRotationX,
  kFreezeRotationY = physics::kFreezeRotationY,
  kFreezeRotationZ = physics::kFreezeRotationZ,
  kFreezePosition = physics::kFreezePosition,
  kFreezeRotation = physics::kFreezeRotation,
  kFreezeAll = physics::kFreezeAll,
};

class Rigidbody : public Component {
 public:
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  int constraints = kFreezeNone;

  glm::vec3 velocity() const;
  void SetVelocity(glm::vec3 v);
  glm::vec3 angularVelocity() const;
  void SetAngularVelocity(glm::vec3 w);
  void SetKinematic(bool kinematic);
  void SetConstraints(int c);
  void FreeConstraints() { SetConstraints(kFreezeNone); }
  // The body's pose in the world (the transform's after each fixed step).
  glm::vec3 position() const;
  glm::quat rotation() const;

  void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
  void AddExplosionForce(float force, glm::vec3 center, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // The world body, made on first need.
  physics::BodyId EnsureBody();
  physics::BodyId bodyId() const { return id_; }

 private:
  friend class PhysicsSystem;
  // Pushes changed fields to the world before a step.
  void SyncSettings();

  physics::BodyId id_;
  // What the world last had, to see field changes.
  float appliedMass_ = 1.0f, appliedDrag_ = 0.0f, appliedAngularDrag_ = 0.05f;
  bool appliedGravity_ = true, appliedKinematic_ = false;
  int appliedConstraints_ = kFreezeNone;
  // The pose written to the transform after the last step: a different one
  // before the next step means the game moved the object.
  glm::vec3 writtenPosition_{0.0f};
  glm::quat writtenRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  // The same in the parent's frame, to tell a parent's move from the body's own.
  glm::vec3 writtenLocalPosition_{0.0f};
  glm::quat writtenLocalRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  bool simulated_ = false;  // dynamic in the last step: the world's pose is the body's
  // The change stamp (Transform::ChangeStamp) at which the written pose was
  // read from the transform: while the transform and its parents are
  // unchanged since, it is still what they give, and no one moved the object.
  uint64_t writtenStamp_ = 0;
  // The world's pose that the last write-back set, while the transform holds
  // it (false from an enable until the next write-back): a body the world
  // left where it was (asleep, resting) needs no new write.
  bool fedValid_ = false;
  glm::vec3 fedPosition_{0.0f};
  glm::quat fedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace md
