// A collider: a sphere or an oriented box fixed to a body, with its filter
// (layer, trigger, enabled) and the caller's opaque data.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/body.h"
#include "engine/physics/geometry.h"
#include "engine/physics/types.h"

namespace md::physics {

struct Shape {
  bool alive = false;
  bool enabled = true;
  bool isTrigger = false;
  ShapeType shape = ShapeType::Sphere;
  uint8_t layer = 0;
  uint16_t generation = 0;  // of the slot: raised when the collider is removed
  // Slots (not ids) of the body and of the body's next collider.
  uint32_t body = kNoSlot;
  uint32_t nextInBody = kNoSlot;
  glm::vec3 center{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 halfExtents{0.5f};
  float radius = 0.5f;
  float friction = 0.6f;
  uint64_t userData = 0;
  uint32_t nextFree = kNoSlot;
};

inline glm::vec3 WorldCenter(const Shape& c, const Body& b) {
  if (IsZeroOffset(c.center)) return b.position + glm::vec3(0.0f);
  return b.position + b.rotation * c.center;
}

inline Obb WorldBox(const Shape& c, const Body& b) {
  return {WorldCenter(c, b), glm::mat3_cast(b.rotation * c.rotation), c.halfExtents};
}

inline Aabb WorldBounds(const Shape& c, const Body& b) {
  if (c.shape == ShapeType::Sphere) {
    glm::vec3 p = WorldCenter(c, b);
    return {p - glm::vec3(c.radius), p + glm::vec3(c.radius)};
  }
  return BoundsOf(WorldBox(c, b));
}

// Closest point of the collider to p, and whether p lies inside it.
inline glm::vec3 ClosestPoint(const Shape& c, const Body& b, glm::vec3 p, bool* inside) {
  if (c.shape == ShapeType::Sphere) {
    glm::vec3 center = WorldCenter(c, b);
    glm::vec3 d = p - center;
    float len = glm::length(d);
    *inside = len <= c.radius;
    return *inside ? p : center + d * (c.radius / len);
  }
  BoxPointResult r = ClosestOnBox(WorldBox(c, b), p);
  *inside = r.distance <= 0.0f;
  return *inside ? p : r.point;
}

}  // namespace md::physics
