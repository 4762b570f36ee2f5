/*
 * Mirrors a component's fields and transform into one world body, named by id_. EnsureBody creates
 * that body from the current fields and transform, and the applied and written members record what
 * was handed over. SyncSettings later compares fields with the applied copies and sends just the
 * differences. Disabling keeps the body and its id; destroying unregisters it and clears the id,
 * after which the getters fall back to zero or the transform.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/registry.h"
#include "engine/physics/physics_system.h"

namespace md {

namespace {
// Looked up on each call, because a new engine brings a new world and a kept reference would
// dangle.
physics::World& W() {
  return PhysicsSystem::Get().world();
}
}  // namespace

// Callers may come before OnEnable, so the body starts enabled only if the component is active by
// then.
physics::BodyId Rigidbody::EnsureBody() {
  if (!id_.IsNull()) return id_;
  physics::BodyDef d;
  d.type = isKinematic ? physics::BodyType::Kinematic : physics::BodyType::Dynamic;
  d.position = transform().position();
  d.rotation = transform().rotation();
  d.mass = mass;
  d.linearDamping = drag;
  d.angularDamping = angularDrag;
  d.useGravity = useGravity;
  d.constraints = uint8_t(constraints);
  d.enabled = isActiveAndEnabled();
  id_ = W().CreateBody(d);
  // These copies match the definition just sent, so the next SyncSettings finds nothing to push.
  appliedMass_ = mass, appliedDrag_ = drag, appliedAngularDrag_ = angularDrag;
  appliedGravity_ = useGravity, appliedKinematic_ = isKinematic, appliedConstraints_ = constraints;
  writtenPosition_ = d.position, writtenRotation_ = d.rotation;
  writtenLocalPosition_ = transform().localPosition(),
  writtenLocalRotation_ = transform().localRotation();
  writtenStamp_ = Transform::ChangeStamp();
  fedValid_ = false;
  PhysicsSystem::Get().RegisterBody(this);
  return id_;
}

void Rigidbody::OnEnable() {
  EnsureBody();
  // Back in the world where the transform says.
  writtenPosition_ = transform().position();
  writtenRotation_ = transform().rotation();
  writtenLocalPosition_ = transform().localPosition();
  writtenLocalRotation_ = transform().localRotation();
  writtenStamp_ = Transform::ChangeStamp();
  fedValid_ = false;
  // Until a step simulates it again, the transform's pose counts, not the world's.
  simulated_ = false;
  W().SetEnabled(id_, true, writtenPosition_, writtenRotation_);
}

void Rigidbody::OnDisable() {
  if (!id_.IsNull()) W().SetEnabled(id_, false);
}

void Rigidbody::OnDestroy() {
  // Unregistering comes first, while id_ still names the body.
  if (!id_.IsNull()) PhysicsSystem::Get().UnregisterBody(this);
  id_ = {};
}

void Rigidbody::SyncSettings() {
  physics::World& w = W();
  if (isKinematic != appliedKinematic_) {
    w.SetType(id_, isKinematic ? physics::BodyType::Kinematic : physics::BodyType::Dynamic);
    appliedKinematic_ = isKinematic;
  }
  // The argument also stores the new value: mass going from 1 to 2 sends 2 once, and the next call
  // finds them equal.
  if (mass != appliedMass_) w.SetMass(id_, appliedMass_ = mass);
  if (drag != appliedDrag_ || angularDrag != appliedAngularDrag_) {
    w.SetDamping(id_, appliedDrag_ = drag, appliedAngularDrag_ = angularDrag);
  }
  if (useGravity != appliedGravity_) w.SetUseGravity(id_, appliedGravity_ = useGravity);
  if (constraints != appliedConstraints_) {
    w.SetConstraints(id_, uint8_t(appliedConstraints_ = constraints));
  }
}

glm::vec3 Rigidbody::velocity() const {
  return !id_.IsNull() ? W().GetLinearVelocity(id_) : glm::vec3(0.0f);
}
void Rigidbody::SetVelocity(glm::vec3 v) {
  // Makes the body if needed, so a velocity set early is not lost.
  W().SetLinearVelocity(EnsureBody(), v);
}
glm::vec3 Rigidbody::angularVelocity() const {
  return !id_.IsNull() ? W().GetAngularVelocity(id_) : glm::vec3(0.0f);
}
void Rigidbody::SetAngularVelocity(glm::vec3 w) {
  W().SetAngularVelocity(EnsureBody(), w);
}

void Rigidbody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  // Without a body the field alone is enough, since EnsureBody reads it at creation.
  if (!id_.IsNull()) SyncSettings();
}

void Rigidbody::SetConstraints(int c) {
  constraints = c;
  if (!id_.IsNull()) SyncSettings();
}

glm::vec3 Rigidbody::position() const {
  return !id_.IsNull() ? W().GetPosition(id_) : transform().position();
}
glm::quat Rigidbody::rotation() const {
  return !id_.IsNull() ? W().GetRotation(id_) : transform().rotation();
}

void Rigidbody::AddForce(glm::vec3 force, ForceMode mode) {
  // Unlike SetVelocity, this creates no body: without one the force is dropped.
  if (!id_.IsNull()) W().AddForce(id_, force, mode);
}
void Rigidbody::AddExplosionForce(float force, glm::vec3 center, float radius,
                                  float upwardsModifier, ForceMode mode) {
  if (id_.IsNull()) return;
  // Settings changed this frame (made dynamic just before) count already.
  SyncSettings();
  W().AddExplosionForce(id_, force, center, radius, upwardsModifier, mode);
}

MD_REGISTER(Rigidbody) {
  t.Field("mass", &Rigidbody::mass)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("constraints", &Rigidbody::constraints)
      .Op("FreeConstraints", &Rigidbody::FreeConstraints);
}

}  // namespace md
