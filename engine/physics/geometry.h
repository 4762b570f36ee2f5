// Shape tests shared by the narrow phase, triggers and queries: spheres and
// oriented boxes in world space.
#pragma once

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace md::physics {

struct Aabb {
  glm::vec3 lo;
  glm::vec3 hi;
};

// An oriented box in world space: centre, axes as the columns of `axes`.
struct Obb {
  glm::vec3 center;
  glm::mat3 axes;
  glm::vec3 halfExtents;
};

inline Aabb BoundsOf(const Obb& b) {
  glm::vec3 e;
  for (int i = 0; i < 3; ++i) {
    e[i] = std::fabs(b.axes[0][i]) * b.halfExtents.x + std::fabs(b.axes[1][i]) * b.halfExtents.y +
           std::fabs(b.axes[2][i]) * b.halfExtents.z;
  }
  return {b.center - e, b.center + e};
}

inline bool Overlaps(const Aabb& a, const Aabb& b) {
  return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y &&
         a.lo.z <= b.hi.z && b.lo.z <= a.hi.z;
}

// Closest feature of a box to a sphere centre. `normal` points from the box
// towards the centre, `point` is on the box surface, `distance` is signed
// (negative when the centre is inside the box).
struct BoxPointResult {
  glm::vec3 point;
  glm::vec3 normal;
  float distance;
};

inline BoxPointResult ClosestOnBox(const Obb& box, glm::vec3 p) {
  glm::vec3 d = p - box.center;
  glm::vec3 local{glm::dot(d, box.axes[0]), glm::dot(d, box.axes[1]), glm::dot(d, box.axes[2])};
  glm::vec3 q = glm::clamp(local, -box.halfExtents, box.halfExtents);
  glm::vec3 diff = local - q;
  float dist2 = glm::dot(diff, diff);
  BoxPointResult r;
  if (dist2 > 1e-12f) {
    float dist = std::sqrt(dist2);
    glm::vec3 nl = diff / dist;
    r.normal = box.axes * nl;
    r.point = box.center + box.axes * q;
    r.distance = dist;
    return r;
  }
  // Inside: leave through the nearest face.
  int axis = 0;
  float best = box.halfExtents.x - std::fabs(local.x);
  for (int i = 1; i < 3; ++i) {
    float f = box.halfExtents[i] - std::fabs(local[i]);
    if (f < best) {
      best = f;
      axis = i;
    }
  }
  float sign = local[axis] >= 0.0f ? 1.0f : -1.0f;
  glm::vec3 face = local;
  face[axis] = sign * box.halfExtents[axis];
  r.normal = box.axes[axis] * sign;
  r.point = box.center + box.axes * face;
  r.distance = -best;
  return r;
}

inline bool SphereOverlapsBox(glm::vec3 c, float r, const Obb& box) {
  glm::vec3 d = c - box.center;
  float dist2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float x = glm::dot(d, box.axes[i]);
    float e = box.halfExtents[i];
    float over = std::fabs(x) - e;
    if (over > 0.0f) dist2 += over * over;
  }
  return dist2 < r * r;
}

inline bool SphereOverlapsSphere(glm::vec3 a, float ra, glm::vec3 b, float rb) {
  glm::vec3 d = b - a;
  float r = ra + rb;
  return glm::dot(d, d) < r * r;
}

// Separating axis test of two oriented boxes.
inline bool BoxOverlapsBox(const Obb& a, const Obb& b) {
  glm::mat3 R, AbsR;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = glm::dot(a.axes[i], b.axes[j]);
      AbsR[i][j] = std::fabs(R[i][j]) + 1e-6f;
    }
  glm::vec3 dw = b.center - a.center;
  glm::vec3 t{glm::dot(dw, a.axes[0]), glm::dot(dw, a.axes[1]), glm::dot(dw, a.axes[2])};
  const glm::vec3& ea = a.halfExtents;
  const glm::vec3& eb = b.halfExtents;
  for (int i = 0; i < 3; ++i) {
    float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    if (std::fabs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
    float tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
    if (std::fabs(tj) > ra + eb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      float d = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
      if (d > ra + rb) return false;
    }
  }
  return true;
}

}  // namespace md::physics
