// Small rotation arithmetic the world's step shares between its stages.
#pragma once

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/portable_math.h"

namespace md::physics {

inline constexpr glm::vec3 kUp(0.0f, 1.0f, 0.0f);

// Rotation vector that turns `from` into `to`.
inline glm::vec3 RotationBetween(glm::quat from, glm::quat to) {
  glm::quat d = to * glm::conjugate(from);
  if (d.w < 0.0f) d = -d;
  glm::vec3 axis(d.x, d.y, d.z);
  float s = glm::length(axis);
  if (s < 1e-9f) return glm::vec3(0.0f);
  float angle = 2.0f * pmath::Atan2(s, d.w);
  return axis * (angle / s);
}

// Turns q by a rotation vector: exact for large turns, first order (no
// trigonometry) for the small ones of a ball in one step.
inline glm::quat Turn(glm::quat q, glm::vec3 r) {
  float angle2 = glm::dot(r, r);
  if (angle2 < 1e-24f) return q;
  if (angle2 > 0.01f) {
    float angle = std::sqrt(angle2);
    return glm::normalize(pmath::AngleAxis(angle, r / angle) * q);
  }
  glm::quat dq(0.0f, 0.5f * r.x, 0.5f * r.y, 0.5f * r.z);
  return glm::normalize(q + dq * q);
}

}  // namespace md::physics
