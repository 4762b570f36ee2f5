/*
 * Turns local poses into world ones by walking up the parents, and keeps the resulting matrices.
 * Touch gives a changed transform a new number from a counter shared by all transforms; a kept
 * matrix holds as long as no version in its parent chain exceeds its stamp. World setters go the
 * other way, through the parent's inverse.
 */
#include "engine/core/transform.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/object.h"
#include "engine/core/portable_math.h"

namespace md {

glm::quat QuatFromEuler(const glm::vec3& d) {
  const glm::vec3 r = glm::radians(d);
  const glm::quat qx = pmath::AngleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = pmath::AngleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = pmath::AngleAxis(r.z, glm::vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

glm::vec3 EulerFromQuat(const glm::quat& q) {
  // R = Ry * Rx * Rz; m(r, c) below is row r, column c.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // glm indexes by column first.
  auto at = [&](int r, int c) { return m[c][r]; };
  float x, y, z;
  const float sx = -at(1, 2);
  if (std::fabs(sx) < 0.99999f) {
    x = pmath::Asin(sx);
    y = pmath::Atan2(at(0, 2), at(2, 2));
    z = pmath::Atan2(at(1, 0), at(1, 1));
  } else {
    // Near 90 degrees about x (from about 89.74) y and z turn about the same axis, so z is set to
    // 0 and y takes up both: (90, 30, 10) comes back as (90, 20, 0).
    x = sx > 0 ? float(M_PI / 2) : float(-M_PI / 2);
    y = pmath::Atan2(-at(2, 0), at(0, 0));
    z = 0;
  }
  glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
  for (int i = 0; i < 3; ++i) {
    deg[i] = std::fmod(deg[i], 360.f);
    if (deg[i] < 0) deg[i] += 360.f;
  }
  return deg;
}

Transform* Transform::parent() const {
  Object* p = owner_.parent();
  return p ? &p->transform() : nullptr;
}

glm::mat4 Transform::localMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.f), localPosition_);
  m *= glm::mat4_cast(localRotation_);
  return glm::scale(m, localScale_);
}

// A transform last changed at 5 still matches a stamp of 7, though the counter has moved on to 9
// for an unrelated object.
bool Transform::ChainUnchangedSince(uint64_t stamp) const {
  if (stamp == 0) return false;
  for (const Transform* t = this; t; t = t->parent()) {
    if (t->version_ > stamp) return false;
  }
  return true;
}

glm::mat4 Transform::localToWorldMatrix() const {
  if (ChainUnchangedSince(worldStamp_)) return world_;
  glm::mat4 m = localMatrix();
  for (Transform* p = parent(); p; p = p->parent()) m = p->localMatrix() * m;
  world_ = m;
  // Stamp 0 means not made, so before the first change anywhere the counter is raised to 1.
  worldStamp_ = changes_ ? changes_ : (changes_ = 1);
  return m;
}

glm::mat4 Transform::worldToLocalMatrix() const {
  if (ChainUnchangedSince(inverseStamp_)) return inverse_;
  inverse_ = glm::inverse(localToWorldMatrix());
  // Read after localToWorldMatrix, which leaves the counter above 0.
  inverseStamp_ = changes_;
  return inverse_;
}

glm::vec3 Transform::position() const {
  Transform* p = parent();
  if (!p) return localPosition_;
  return glm::vec3(p->localToWorldMatrix() * glm::vec4(localPosition_, 1.f));
}

void Transform::SetPosition(const glm::vec3& world) {
  Transform* p = parent();
  localPosition_ = p ? p->InverseTransformPoint(world) : world;
  Touch();
}

glm::quat Transform::rotation() const {
  glm::quat q = localRotation_;
  for (Transform* p = parent(); p; p = p->parent()) q = p->localRotation_ * q;
  return q;
}

void Transform::SetRotation(const glm::quat& world) {
  Transform* p = parent();
  localRotation_ = glm::normalize(p ? glm::inverse(p->rotation()) * world : world);
  Touch();
}

void Transform::SetPositionAndRotation(const glm::vec3& pos, const glm::quat& q) {
  SetPosition(pos);
  SetRotation(q);
}

// Multiplies axis by axis and leaves out the rotations between levels, so under an unevenly scaled
// parent a rotated child gets only an approximation.
glm::vec3 Transform::lossyScale() const {
  glm::vec3 s = localScale_;
  for (Transform* p = parent(); p; p = p->parent()) s *= p->localScale_;
  return s;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.f));
}

}  // namespace md
