/*
 * Keeps sphere and box components in step with their colliders in the physics world. The first
 * enable builds the collider on a body and registers it; later enables and disables only switch it
 * on or off. The applied fields remember what the world was last given, so a sync pushes only
 * differences. Subclasses supply dimensions through Shape, and Reshape sends them again after a
 * change.
 */
#include "engine/physics/collider_components.h"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"

namespace md {

namespace {

physics::World& W() {
  return PhysicsSystem::Get().world();
}

glm::vec3 AbsScale(const Transform& t) {
  return glm::abs(t.lossyScale());
}

// Where a collider's object sits in the frame of the body's object.
void LocalFrame(const Collider& c, glm::vec3 scaledCenter, glm::vec3& center, glm::quat& rotation) {
  const Rigidbody* rb = c.attachedRigidbody();
  const Object* bodyObject = rb ? rb->gameObject() : c.gameObject();
  // Also taken without a Rigidbody, since bodyObject then falls back to the collider's own object.
  if (bodyObject == c.gameObject()) {
    center = scaledCenter;
    rotation = glm::quat(1, 0, 0, 0);
    return;
  }
  const Transform& bt = bodyObject->transform();
  const Transform& t = c.transform();
  // The conjugate inverts a rotation only while the quaternion has unit length.
  glm::quat inv = glm::conjugate(bt.rotation());
  // With an unrotated body at (1,0,0) and an unrotated collider at (3,0,0), a scaled centre of
  // (0,1,0) gives (2,1,0).
  center = inv * (t.position() + t.rotation() * scaledCenter - bt.position());
  rotation = inv * t.rotation();
}

}  // namespace

void Collider::Create() {
  PhysicsSystem& ps = PhysicsSystem::Get();
  rigidbody_ = gameObject()->GetComponentInParent<Rigidbody>();
  body_ = rigidbody_ ? rigidbody_->EnsureBody() : ps.FixedBodyFor(gameObject());
  physics::ColliderDef d = Shape();
  d.isTrigger = isTrigger;
  // Only the low five bits reach the world: layer 33 arrives as 1.
  d.layer = uint8_t(gameObject()->layer & 31);
  d.userData = reinterpret_cast<uintptr_t>(this);
  id_ = W().AddCollider(body_, d);
  appliedLayer_ = gameObject()->layer;
  appliedTrigger_ = isTrigger;
  appliedScale_ = AbsScale(transform());
  scaleStamp_ = Transform::ChangeStamp();
  appliedSize_ = SizeFields();
  appliedCenter_ = center;
  ps.RegisterCollider(this);
}

void Collider::OnEnable() {
  if (id_.IsNull()) {
    Create();
    return;
  }
  W().SetColliderEnabled(id_, true);
  // Catches layer, trigger, size and scale edits made while disabled.
  SyncFromObject();
}

void Collider::OnDisable() {
  if (!id_.IsNull()) W().SetColliderEnabled(id_, false);
}

void Collider::OnDestroy() {
  if (!id_.IsNull()) PhysicsSystem::Get().UnregisterCollider(this);
  // With a null id, later calls to SetTrigger, Reshape or OnDisable leave the world alone.
  id_ = {};
}

void Collider::SetTrigger(bool trigger) {
  isTrigger = trigger;
  if (!id_.IsNull() && trigger != appliedTrigger_) W().SetTrigger(id_, appliedTrigger_ = trigger);
}

void Collider::Reshape() {
  if (id_.IsNull()) return;
  // Recorded before the push, so the next sync does not see the same edit as new.
  appliedSize_ = SizeFields();
  appliedCenter_ = center;
  physics::World& w = W();
  physics::ColliderDef d = Shape();
  if (d.shape == physics::ShapeType::Sphere)
    w.SetRadius(id_, d.radius);
  else
    w.SetHalfExtents(id_, d.halfExtents);
  // The centre is scaled too, so a new scale can move the shape as well as resize it.
  w.SetLocalPose(id_, d.center, d.rotation);
}

void Collider::SyncFromObject() {
  physics::World& w = W();
  if (gameObject()->layer != appliedLayer_) {
    appliedLayer_ = gameObject()->layer;
    w.SetLayer(id_, uint8_t(appliedLayer_ & 31));
  }
  if (isTrigger != appliedTrigger_) w.SetTrigger(id_, appliedTrigger_ = isTrigger);
  if (SizeFields() != appliedSize_ || center != appliedCenter_) Reshape();
  // Scale: pieces that a tween grows or shrinks; balls keep theirs.
  // (The scale comes through the parents: unchanged while none changed.)
  if ((!rigidbody_ || rigidbody_->isKinematic) && !transform().UnchangedSince(scaleStamp_)) {
    glm::vec3 s = AbsScale(transform());
    // Restamped even if the scale proves equal, so the same transform change is not examined
    // again.
    scaleStamp_ = Transform::ChangeStamp();
    if (s != appliedScale_) {
      appliedScale_ = s;
      Reshape();
    }
  }
}

void SphereCollider::SetRadius(float r) {
  radius = r;
  Reshape();
}

physics::ColliderDef SphereCollider::Shape() const {
  glm::vec3 s = AbsScale(transform());
  // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1,2,3) becomes 1.5.
  physics::ColliderDef d = physics::ColliderDef::Sphere(radius * std::max({s.x, s.y, s.z}));
  LocalFrame(*this, center * s, d.center, d.rotation);
  return d;
}

void BoxCollider::SetSize(glm::vec3 sz) {
  size = sz;
  Reshape();
}

physics::ColliderDef BoxCollider::Shape() const {
  glm::vec3 s = AbsScale(transform());
  // Half extents: size (2,2,2) at scale (1,3,1) gives (1,3,1).
  physics::ColliderDef d = physics::ColliderDef::Box(0.5f * size * s);
  LocalFrame(*this, center * s, d.center, d.rotation);
  return d;
}

MD_REGISTER(SphereCollider) {
  // Within the world's range: the broad phase's grid works in 32-bit cells.
  t.Field("isTrigger", &SphereCollider::isTrigger)
      .Field("center", &SphereCollider::center)
      .Range(-kMaxScenePosition, kMaxScenePosition)
      .Field("radius", &SphereCollider::radius)
      .Range(0, kMaxScenePosition);
}

MD_REGISTER(BoxCollider) {
  t.Field("isTrigger", &BoxCollider::isTrigger)
      .Field("center", &BoxCollider::center)
      .Range(-kMaxScenePosition, kMaxScenePosition)
      .Field("size", &BoxCollider::size)
      .Range(0, kMaxScenePosition);
}

}  // namespace md
