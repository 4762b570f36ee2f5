// Contacts of the spheres with static and kinematic shapes: walls, gates,
// cups, the launcher box, bars, and the spheres such bodies hold.
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/physics/step_math.h"
#include "engine/physics/world.h"

namespace md::physics {

// Asks the grid for the spheres near each listed shape and appends a contact to the solver for
// those that touch it or could within the step. The step context's body states, reaches and sleep
// flags must be filled first, and so must the kinematic velocities, which widen the search and
// enter the closing speed.
void World::FindSurfaceContacts(float dt, float maxReach) {
  for (uint32_t sid : surfaces_) SurfaceContacts(sid, dt, maxReach);
}

// The grid spheres a shape may touch this step: its bounds grown by the
// furthest reach and by its own motion.
void World::SurfaceContacts(uint32_t sid, float dt, float maxReach) {
  const float margin = def_.speculativeDistance;
  const Shape& shape = colliders_[sid];
  const Body& body = bodies_[shape.body];
  glm::vec3 com = WorldCom(body);
  Aabb bounds = WorldBounds(shape, body);
  glm::vec3 ext = 0.5f * (bounds.hi - bounds.lo);
  // Bounds the travel of any point of the shape: linear speed plus turn rate times the furthest a
  // corner can lie from the centre of mass.
  float motion = (glm::length(body.linearVelocity) +
                  glm::length(body.angularVelocity) *
                      (glm::length(ext) + glm::length(com - 0.5f * (bounds.lo + bounds.hi)))) *
                 dt;
  glm::vec3 grow(maxReach + motion);
  Obb box{};
  if (shape.shape == ShapeType::Box) box = WorldBox(shape, body);
  glm::vec3 sphereCenter = WorldCenter(shape, body);
  uint32_t shapeMask = layerMask_[shape.layer];
  grid_.ForEachInBox(bounds.lo - grow, bounds.hi + grow, [&](uint32_t e) {
    if (ctx_.still[e] || !((shapeMask >> grid_.Layer(e)) & 1u)) return;
    const GridSphere& s = grid_.Sphere(e);
    glm::vec3 p(s.x, s.y, s.z);
    glm::vec3 normal, point;
    float sep;
    if (shape.shape == ShapeType::Box) {
      BoxPointResult r = ClosestOnBox(box, p);
      // Normals run from the sphere towards the shape, so a positive closing speed below means
      // approach.
      normal = -r.normal;
      point = r.point;
      sep = r.distance - s.r;
    } else {
      glm::vec3 d = sphereCenter - p;
      float dist = glm::length(d);
      // Coinciding centres give no direction; the shape then counts as lying straight below.
      normal = dist > 1e-6f ? d / dist : -kUp;
      point = sphereCenter - normal * shape.radius;
      sep = dist - s.r - shape.radius;
    }
    if (sep > ctx_.reach[e] + motion) return;
    uint32_t a = grid_.Body(e);
    glm::vec3 vs = body.linearVelocity + glm::cross(body.angularVelocity, point - com);
    const BodyState& va = ctx_.states[a];
    float closing =
        (va.v[0] - vs.x) * normal.x + (va.v[1] - vs.y) * normal.y + (va.v[2] - vs.z) * normal.z;
    // With margin 0.02, closing speed 3 and dt 0.02, gaps under 0.08 are kept; a separating pair
    // gets the margin alone.
    if (sep >= margin + std::max(closing, 0.0f) * dt) return;
    Contact c;
    c.a = a;
    c.b = shape.body;
    c.key = sid | kSurfaceKeyBit;
    c.surface = true;
    c.normal = normal;
    c.separation = sep;
    c.ra = s.r;
    c.surfaceVelocity = vs;
    // Geometric mean: 0.9 against 0.4 gives 0.6, and zero on either side gives zero.
    c.friction = std::sqrt(grid_.Friction(e) * shape.friction);
    solver_.contacts.push_back(c);
  });
}

}  // namespace md::physics
