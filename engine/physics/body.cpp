/*
 * Derives a body's mass properties from its colliders and uses them to turn impulses into velocity
 * changes. UpdateMassProperties stores the centre of mass and the inverses in the body, so it has
 * to run again after the mass or colliders change, before the other functions read them. Frozen
 * axes are masked at each use, not stored.
 */
#include "engine/physics/body.h"

#include <algorithm>

#include "engine/physics/shape.h"

namespace md::physics {

glm::mat3 WorldInvInertia(const Body& b) {
  glm::mat3 r = glm::mat3_cast(b.rotation);
  glm::mat3 d(0.0f);
  d[0][0] = b.localInvInertia.x;
  d[1][1] = b.localInvInertia.y;
  d[2][2] = b.localInvInertia.z;
  glm::mat3 world = r * d * glm::transpose(r);
  glm::vec3 m = AngularMask(b.constraints);
  // Clearing both the row and the column of a frozen axis keeps the matrix symmetric.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) world[i][j] *= m[i] * m[j];
  return world;
}

glm::vec3 SphereInvInertia(const Body& b) {
  // One component is enough: the sphere case stores three equal values, which rotation leaves
  // unchanged.
  return b.localInvInertia.x * AngularMask(b.constraints);
}

void UpdateMassProperties(Body& b, const Shape* colliders) {
  b.invMass = b.mass > 0.0f ? 1.0f / b.mass : 0.0f;
  b.sphere = kNoSlot;
  // A sphere makes the body round about its centre: the first one decides.
  for (uint32_t id = b.firstCollider; id != kNoSlot; id = colliders[id].nextInBody) {
    const Shape& c = colliders[id];
    if (!c.isTrigger && c.shape == ShapeType::Sphere) {
      b.sphere = id;
      b.localCom = c.center;
      // The floor keeps a tiny radius from giving zero inertia; mass 2 and radius 0.5 give 0.2,
      // inverse 5.
      float r = std::max(c.radius, 1e-3f);
      float i = 0.4f * b.mass * r * r;
      b.localInertia = glm::vec3(i);
      b.localInvInertia = glm::vec3(i > 0.0f ? 1.0f / i : 0.0f);
      return;
    }
  }
  // Boxes: volume-weighted centre and the diagonal of the summed inertia.
  float volume = 0.0f;
  glm::vec3 com(0.0f);
  for (uint32_t id = b.firstCollider; id != kNoSlot; id = colliders[id].nextInBody) {
    const Shape& c = colliders[id];
    if (c.isTrigger) continue;
    float v = 8.0f * c.halfExtents.x * c.halfExtents.y * c.halfExtents.z;
    volume += v;
    com += v * c.center;
  }
  if (volume <= 0.0f) {
    // No collider: a unit cube's inertia.
    b.localCom = glm::vec3(0.0f);
    b.localInertia = glm::vec3(b.mass / 6.0f);
  } else {
    com /= volume;
    glm::vec3 inertia(0.0f);
    for (uint32_t id = b.firstCollider; id != kNoSlot; id = colliders[id].nextInBody) {
      const Shape& c = colliders[id];
      if (c.isTrigger) continue;
      // Mass is shared out by volume, as if the boxes had one density.
      float m = b.mass * 8.0f * c.halfExtents.x * c.halfExtents.y * c.halfExtents.z / volume;
      glm::vec3 s = 2.0f * c.halfExtents;
      glm::mat3 local(0.0f);
      local[0][0] = m * (s.y * s.y + s.z * s.z) / 12.0f;
      local[1][1] = m * (s.x * s.x + s.z * s.z) / 12.0f;
      local[2][2] = m * (s.x * s.x + s.y * s.y) / 12.0f;
      glm::mat3 r = glm::mat3_cast(c.rotation);
      glm::mat3 body = r * local * glm::transpose(r);
      glm::vec3 d = c.center - com;
      float d2 = glm::dot(d, d);
      // Parallel axis shift: m = 3 at d = (2, 0, 0) adds 0 about x and 12 about y and z.
      for (int k = 0; k < 3; ++k) inertia[k] += body[k][k] + m * (d2 - d[k] * d[k]);
    }
    b.localCom = com;
    b.localInertia = inertia;
  }
  // Zero mass leaves zero inertia, and the zero inverse then keeps impulses from spinning the
  // body.
  for (int k = 0; k < 3; ++k)
    b.localInvInertia[k] = b.localInertia[k] > 0.0f ? 1.0f / b.localInertia[k] : 0.0f;
}

void ApplyImpulseAt(Body& b, glm::vec3 impulse, glm::vec3 point) {
  b.linearVelocity += b.invMass * impulse * LinearMask(b.constraints);
  glm::vec3 r = point - WorldCom(b);
  b.angularVelocity += WorldInvInertia(b) * glm::cross(r, impulse);
}

}  // namespace md::physics
