// A rigid body: its pose, motion, mass properties and the colliders attached
// to it. Velocities are those of the centre of mass.
#pragma once

#include <cstdint>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/types.h"

namespace md::physics {

struct Shape;

struct Body {
  BodyType type = BodyType::Dynamic;
  bool alive = false;
  bool enabled = true;
  bool useGravity = true;
  uint8_t constraints = kFreezeNone;
  uint16_t generation = 0;  // of the slot: raised when the body is destroyed

  glm::vec3 position{0.0f};  // origin of the body frame
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localCom{0.0f};

  glm::vec3 linearVelocity{0.0f};
  glm::vec3 angularVelocity{0.0f};
  glm::vec3 force{0.0f};  // applied over the next step, then cleared
  glm::vec3 torque{0.0f};

  float mass = 1.0f;
  float invMass = 1.0f;
  glm::vec3 localInertia{1.0f};  // diagonal, about the centre of mass
  glm::vec3 localInvInertia{1.0f};
  float linearDamping = 0.0f;
  float angularDamping = 0.05f;

  // Kinematic bodies: the pose asked for by MoveKinematic, reached at the end
  // of the next step.
  bool hasTarget = false;
  glm::vec3 targetPosition{0.0f};
  glm::quat targetRotation{1.0f, 0.0f, 0.0f, 0.0f};

  // Slots (not ids) of the first collider and of the sphere a dynamic body
  // collides with, and of the next free body.
  uint32_t firstCollider = kNoSlot;
  uint32_t sphere = kNoSlot;
  uint32_t nextFree = kNoSlot;

  // Sleeping: how long the body has been still, and while it sleeps the next
  // body of the group that fell asleep with it (a ring through the group).
  bool asleep = false;
  float stillTime = 0.0f;
  uint32_t nextAsleep = kNoSlot;
};

inline glm::vec3 LinearMask(uint8_t constraints) {
  return {(constraints & kFreezePositionX) ? 0.0f : 1.0f,
          (constraints & kFreezePositionY) ? 0.0f : 1.0f,
          (constraints & kFreezePositionZ) ? 0.0f : 1.0f};
}

inline glm::vec3 AngularMask(uint8_t constraints) {
  return {(constraints & kFreezeRotationX) ? 0.0f : 1.0f,
          (constraints & kFreezeRotationY) ? 0.0f : 1.0f,
          (constraints & kFreezeRotationZ) ? 0.0f : 1.0f};
}

// Whether v is (+0, +0, +0) to the bit. Turning it gives +0 again (the turn
// adds its terms to v), so an offset that is zero can skip the turn and
// keep every bit.
inline bool IsZeroOffset(glm::vec3 v) {
  uint32_t bits[3];
  std::memcpy(bits, &v, sizeof bits);
  return (bits[0] | bits[1] | bits[2]) == 0;
}

inline glm::vec3 WorldCom(const Body& b) {
  if (IsZeroOffset(b.localCom)) return b.position + glm::vec3(0.0f);
  return b.position + b.rotation * b.localCom;
}

// World inverse inertia with frozen rotation axes removed.
glm::mat3 WorldInvInertia(const Body& b);

// A body with a single sphere at its centre of mass keeps a round inertia, so
// its world inverse inertia is a diagonal: the contact solver relies on this.
glm::vec3 SphereInvInertia(const Body& b);

// Recomputes the centre of mass and inertia from the body's colliders.
void UpdateMassProperties(Body& b, const Shape* colliders);

// The speed change of the body's centre and spin for an impulse at a point.
void ApplyImpulseAt(Body& b, glm::vec3 impulse, glm::vec3 point);

}  // namespace md::physics
