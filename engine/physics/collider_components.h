// Collider components: a sphere or a box on an object, attached to the
// nearest Rigidbody up the hierarchy, or fixed to the object itself when there
// is none (moving such an object still pushes what it touches). The layer is
// the object's.
#pragma once

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/physics/types.h"

namespace md {

class Rigidbody;

class Collider : public Component {
 public:
  bool isTrigger = false;
  glm::vec3 center{0.0f};

  void SetTrigger(bool trigger);
  Rigidbody* attachedRigidbody() const { return rigidbody_; }
  physics::ColliderId colliderId() const { return id_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // The shape in the body's frame, scaled by the object's scale.
  virtual physics::ColliderDef Shape() const = 0;
  // The size fields as set, to see direct changes.
  virtual glm::vec3 SizeFields() const = 0;
  // Pushes a changed size to the world.
  void Reshape();

 private:
  friend class PhysicsSystem;
  void Create();
  void SyncFromObject();  // layer, scale and trigger flag, before a step

  physics::ColliderId id_;
  physics::BodyId body_;
  Rigidbody* rigidbody_ = nullptr;
  int appliedLayer_ = -1;
  bool appliedTrigger_ = false;
  glm::vec3 appliedScale_{1.0f};
  uint64_t scaleStamp_ = 0;  // Transform::ChangeStamp when the scale was last looked at
  glm::vec3 appliedSize_{0.0f};
  glm::vec3 appliedCenter_{0.0f};
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  void SetRadius(float r);

 protected:
  physics::ColliderDef Shape() const override;
  glm::vec3 SizeFields() const override { return glm::vec3(radius, 0.0f, 0.0f); }
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};
  void SetSize(glm::vec3 s);

 protected:
  physics::ColliderDef Shape() const override;
  glm::vec3 SizeFields() const override { return size; }
};

}  // namespace md
