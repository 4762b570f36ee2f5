#pragma once
// Position, rotation and scale of a scene object relative to its parent.
// Rotations set from Euler degrees apply Z, then X, then Y.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace md {

class Object;

// Euler degrees (x, y, z) applied z, then x, then y, and back.
glm::quat QuatFromEuler(const glm::vec3& degrees);
glm::vec3 EulerFromQuat(const glm::quat& q);

class Transform {
 public:
  explicit Transform(Object& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Object& object() const { return owner_; }
  Transform* parent() const;

  const glm::vec3& localPosition() const { return localPosition_; }
  const glm::quat& localRotation() const { return localRotation_; }
  const glm::vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    Touch();
  }
  void SetLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    Touch();
  }
  void SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    Touch();
  }
  glm::vec3 localEulerAngles() const { return EulerFromQuat(localRotation_); }
  void SetLocalEulerAngles(const glm::vec3& degrees) {
    localRotation_ = QuatFromEuler(degrees);
    Touch();
  }

  // World space values, derived through the parents.
  glm::vec3 position() const;
  void SetPosition(const glm::vec3& world);
  glm::quat rotation() const;
  void SetRotation(const glm::quat& world);
  glm::vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
  void SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);
  glm::vec3 lossyScale() const;

  glm::mat4 localMatrix() const;
  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const { return rotation() * d; }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }

  void Translate(const glm::vec3& worldDelta) { SetPosition(position() + worldDelta); }
  // Rotates by Euler degrees about the object's own axes.
  void Rotate(const glm::vec3& degrees) {
    SetLocalRotation(localRotation_ * QuatFromEuler(degrees));
  }

  void CopyLocalFrom(const Transform& o) {
    localPosition_ = o.localPosition_;
    localRotation_ = o.localRotation_;
    localScale_ = o.localScale_;
    Touch();
  }

  // Marks the local pose as changed (the setters do; the object calls it when
  // it changes parents), so the world matrices kept below are made again.
  void Touch() { version_ = ++changes_; }
  // A stamp of this moment, and whether neither this transform nor any
  // parent has changed since a stamp (never for the stamp 0): what was
  // derived from the transform at the stamp's moment is still what it gives.
  static uint64_t ChangeStamp() { return changes_; }
  bool UnchangedSince(uint64_t stamp) const { return ChainUnchangedSince(stamp); }

 private:
  // The world matrix and its inverse are kept once made, stamped with the
  // change count of that moment, and used again while neither this transform
  // nor any parent has changed since: the physics writes a few thousand
  // balls under one launcher each step, and each write needs the launcher's
  // inverse. The kept matrix is the very one a fresh computation gives.
  bool ChainUnchangedSince(uint64_t stamp) const;
  static inline uint64_t changes_ = 0;
  Object& owner_;
  uint64_t version_ = 0;
  mutable uint64_t worldStamp_ = 0, inverseStamp_ = 0;  // 0: not made
  mutable glm::mat4 world_{1.f}, inverse_{1.f};
  glm::vec3 localPosition_{0.f};
  glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
  glm::vec3 localScale_{1.f};
};

}  // namespace md
