#include "engine/physics/world.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <string_view>

#include "engine/core/portable_math.h"

namespace md::physics {

using namespace simd;

namespace {

constexpr glm::vec3 kUp(0.0f, 1.0f, 0.0f);

// Rotation vector that turns `from` into `to`.
glm::vec3 RotationBetween(glm::quat from, glm::quat to) {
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
glm::quat Turn(glm::quat q, glm::vec3 r) {
  float angle2 = glm::dot(r, r);
  if (angle2 < 1e-24f) return q;
  if (angle2 > 0.01f) {
    float angle = std::sqrt(angle2);
    return glm::normalize(pmath::AngleAxis(angle, r / angle) * q);
  }
  glm::quat dq(0.0f, 0.5f * r.x, 0.5f * r.y, 0.5f * r.z);
  return glm::normalize(q + dq * q);
}

}  // namespace

World::World(const WorldDef& def)
    : def_(def), gravity_(def.gravity), workers_(std::make_unique<Workers>(def.threads)) {
  for (uint32_t& m : layerMask_) m = 0xffffffffu;
  solver_.SetWideLanes(def.wideLanes);
}

void World::SetThreadCount(int threads) {
  assert(!locked_);
  def_.threads = threads;
  workers_->SetCount(threads);
}

const Body World::kNoBody{};
const Collider World::kNoCollider{};

uint32_t World::RefuseId(const char* kind, uint32_t id, size_t slots) const {
  const uint32_t slot = SlotOf(id);
  const bool body = std::string_view(kind) == "body";
  char what[200];
  if (slots >= kMaxSlots) {
    std::snprintf(what, sizeof what, "physics: no %s slot left (%zu in use)", kind, slots);
  } else if (id == kNullId) {
    std::snprintf(what, sizeof what, "physics: no %s id", kind);
  } else if (slot >= slots) {
    std::snprintf(what, sizeof what, "physics: unknown %s id %u (slot %u of %zu)", kind, id, slot,
                  slots);
  } else {
    std::snprintf(what, sizeof what,
                  "physics: stale %s id %u (slot %u, generation %u; the slot is at %u)", kind, id,
                  slot, GenerationOf(id),
                  unsigned(body ? bodies_[slot].generation : colliders_[slot].generation));
  }
#ifndef NDEBUG
  // A stale id is a fault of its keeper: stop where it happens.
  std::fprintf(stderr, "%s\n", what);
  std::abort();
#else
  // Refused: the call does nothing. Said once, so a loop does not flood the log.
  static bool said = false;
  if (!said) spdlog::error("{}; the call is refused (said once)", what);
  said = true;
  return kNullId;
#endif
}

// ---------------------------------------------------------------- bodies

BodyId World::CreateBody(const BodyDef& def) {
  assert(!locked_);
  uint32_t id;
  if (freeBody_ != kNullId) {
    id = freeBody_;
    freeBody_ = bodies_[id].nextFree;
  } else {
    if (bodies_.size() >= kMaxSlots) return RefuseId("body", kNullId, bodies_.size());
    id = uint32_t(bodies_.size());
    bodies_.emplace_back();
  }
  Body& b = bodies_[id];
  const uint16_t generation = b.generation;
  b = Body();
  b.generation = generation;
  b.alive = true;
  b.type = def.type;
  b.enabled = def.enabled;
  b.useGravity = def.useGravity;
  b.constraints = def.constraints;
  b.position = def.position;
  b.rotation = glm::normalize(def.rotation);
  b.mass = def.mass;
  b.linearDamping = def.linearDamping;
  b.angularDamping = def.angularDamping;
  UpdateMassProperties(b, colliders_.data());
  b.linearVelocity = def.linearVelocity * LinearMask(b.constraints);
  b.angularVelocity = def.angularVelocity * AngularMask(b.constraints);
  listDirty_ = gridDirty_ = true;
  return BodyIdOf(id);
}

void World::DestroyBody(BodyId handle) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  assert(!locked_);
  Body& b = bodies_[id];
  Wake(id);
  for (uint32_t c = b.firstCollider; c != kNullId;) {
    uint32_t next = colliders_[c].nextInBody;
    if (b.enabled) WakeAround(colliders_[c]);
    LeaveTriggers(c);
    colliders_[c].alive = false;
    colliders_[c].generation = uint16_t((colliders_[c].generation + 1) & kGenerationMask);
    colliders_[c].nextFree = freeCollider_;
    freeCollider_ = c;
    c = next;
  }
  solver_.Forget(id);
  b.alive = false;
  b.generation = uint16_t((b.generation + 1) & kGenerationMask);
  b.firstCollider = kNullId;
  b.nextFree = freeBody_;
  freeBody_ = id;
  listDirty_ = gridDirty_ = true;
}

void World::SetType(BodyId handle, BodyType type) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  assert(!locked_);
  Body& b = bodies_[id];
  if (b.type == type) return;
  Wake(id);
  for (uint32_t c = b.firstCollider; c != kNullId; c = colliders_[c].nextInBody)
    WakeAround(colliders_[c]);
  // A kinematic body turned dynamic starts at rest, as one moved by its
  // transform would.
  if (b.type == BodyType::Kinematic) {
    b.linearVelocity = glm::vec3(0.0f);
    b.angularVelocity = glm::vec3(0.0f);
  }
  if (b.type == BodyType::Dynamic) solver_.Forget(id);
  b.type = type;
  b.hasTarget = false;
  b.force = b.torque = glm::vec3(0.0f);
  listDirty_ = gridDirty_ = true;
}

void World::SetMass(BodyId handle, float mass) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  if (bodies_[id].mass == mass) return;
  Wake(id);
  bodies_[id].mass = mass;
  UpdateMassProperties(bodies_[id], colliders_.data());
}

void World::SetConstraints(BodyId handle, uint8_t constraints) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  Body& b = bodies_[id];
  if (b.constraints != constraints) Wake(id);
  b.constraints = constraints;
  b.linearVelocity *= LinearMask(constraints);
  b.angularVelocity *= AngularMask(constraints);
}

void World::SetDamping(BodyId handle, float linear, float angular) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  bodies_[id].linearDamping = linear;
  bodies_[id].angularDamping = angular;
}

void World::SetPose(BodyId handle, glm::vec3 position, glm::quat rotation) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  assert(!locked_);
  Body& b = bodies_[id];
  Wake(id);
  // What rests on a static or kinematic body that jumps, or where it lands.
  if (b.type != BodyType::Dynamic && b.enabled)
    for (uint32_t c = b.firstCollider; c != kNullId; c = colliders_[c].nextInBody)
      WakeAround(colliders_[c]);
  b.position = position;
  b.rotation = glm::normalize(rotation);
  b.hasTarget = false;
  if (b.type != BodyType::Dynamic && b.enabled)
    for (uint32_t c = b.firstCollider; c != kNullId; c = colliders_[c].nextInBody)
      WakeAround(colliders_[c]);
  gridDirty_ = true;
}

void World::MoveKinematic(BodyId handle, glm::vec3 position, glm::quat rotation) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  Body& b = bodies_[id];
  if (b.type != BodyType::Kinematic) {
    SetPose(handle, position, rotation);
    return;
  }
  b.hasTarget = true;
  b.targetPosition = position;
  b.targetRotation = glm::normalize(rotation);
}

void World::SetLinearVelocity(BodyId handle, glm::vec3 v) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  Body& b = bodies_[id];
  if (v != b.linearVelocity) Wake(id);
  b.linearVelocity = v * LinearMask(b.constraints);
}

void World::SetAngularVelocity(BodyId handle, glm::vec3 w) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  Body& b = bodies_[id];
  if (w != b.angularVelocity) Wake(id);
  b.angularVelocity = w * AngularMask(b.constraints);
}

void World::AddForce(BodyId handle, glm::vec3 f, ForceMode mode) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  Body& b = bodies_[id];
  if (!b.enabled || b.type != BodyType::Dynamic) return;
  if (f != glm::vec3(0.0f)) Wake(id);
  switch (mode) {
    case ForceMode::Force:
      b.force += f;
      break;
    case ForceMode::Acceleration:
      b.force += f * b.mass;
      break;
    case ForceMode::Impulse:
      b.linearVelocity += b.invMass * f * LinearMask(b.constraints);
      break;
    case ForceMode::VelocityChange:
      b.linearVelocity += f * LinearMask(b.constraints);
      break;
  }
}

void World::AddTorque(BodyId handle, glm::vec3 t, ForceMode mode) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  Body& b = bodies_[id];
  if (!b.enabled || b.type != BodyType::Dynamic) return;
  if (t != glm::vec3(0.0f)) Wake(id);
  glm::mat3 invI = WorldInvInertia(b);
  switch (mode) {
    case ForceMode::Force:
      b.torque += t;
      break;
    case ForceMode::Acceleration: {
      glm::mat3 r = glm::mat3_cast(b.rotation);
      glm::mat3 i(0.0f);
      for (int k = 0; k < 3; ++k) i[k][k] = b.localInertia[k];
      b.torque += r * i * glm::transpose(r) * t;
      break;
    }
    case ForceMode::Impulse:
      b.angularVelocity += invI * t;
      break;
    case ForceMode::VelocityChange:
      b.angularVelocity += t * AngularMask(b.constraints);
      break;
  }
}

void World::AddForceAtPosition(BodyId handle, glm::vec3 f, glm::vec3 point, ForceMode mode) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  Body& b = bodies_[id];
  if (!b.enabled || b.type != BodyType::Dynamic) return;
  if (f != glm::vec3(0.0f)) Wake(id);
  glm::vec3 r = point - WorldCom(b);
  switch (mode) {
    case ForceMode::Force:
      b.force += f;
      b.torque += glm::cross(r, f);
      break;
    case ForceMode::Acceleration:
      b.force += f * b.mass;
      b.torque += glm::cross(r, f * b.mass);
      break;
    case ForceMode::Impulse:
      ApplyImpulseAt(b, f, point);
      break;
    case ForceMode::VelocityChange:
      ApplyImpulseAt(b, f * b.mass, point);
      break;
  }
}

void World::AddExplosionForce(BodyId handle, float force, glm::vec3 center, float radius,
                              float upwardsModifier, ForceMode mode) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  Body& b = bodies_[id];
  if (!b.enabled || b.type != BodyType::Dynamic) return;
  // 1. The point of the body's colliders nearest the centre; the centre of
  // mass when the explosion is inside one or there is no collider.
  glm::vec3 point = WorldCom(b);
  float best = INFINITY;
  bool inside = false;
  for (uint32_t cid = b.firstCollider; cid != kNullId; cid = colliders_[cid].nextInBody) {
    const Collider& c = colliders_[cid];
    if (!c.enabled || c.isTrigger) continue;
    bool in = false;
    glm::vec3 p = ClosestPoint(c, b, center, &in);
    if (in) {
      inside = true;
      break;
    }
    float d = glm::length(p - center);
    if (d < best) best = d, point = p;
  }
  if (inside) point = WorldCom(b);
  // 2. Falloff with distance; nothing past the radius.
  float d = glm::length(point - center);
  if (radius > 0.0f && d > radius) return;
  float falloff = radius > 0.0f ? 1.0f - d / radius : 1.0f;
  // 3. Push away from the lowered centre, at the point.
  glm::vec3 dir = point - (center - upwardsModifier * kUp);
  float len = glm::length(dir);
  dir = len > 1e-6f ? dir / len : kUp;
  AddForceAtPosition(handle, dir * (force * falloff), point, mode);
}

void World::SetEnabled(BodyId handle, bool enabled) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId) return;
  assert(!locked_);
  Body& b = bodies_[id];
  if (b.enabled == enabled) return;
  Wake(id);
  if (!enabled) {
    for (uint32_t c = b.firstCollider; c != kNullId; c = colliders_[c].nextInBody) {
      WakeAround(colliders_[c]);
      LeaveTriggers(c);
    }
    solver_.Forget(id);
  }
  b.enabled = enabled;
  b.hasTarget = false;
  listDirty_ = gridDirty_ = true;
}

void World::SetEnabled(BodyId id, bool enabled, glm::vec3 position, glm::quat rotation) {
  SetEnabled(id, enabled);
  SetPose(id, position, rotation);
}

// ---------------------------------------------------------------- colliders

ColliderId World::AddCollider(BodyId handle, const ColliderDef& def) {
  assert(!locked_);
  const uint32_t body = BodySlot(handle);
  if (body == kNullId) return kNullId;
  uint32_t id;
  if (freeCollider_ != kNullId) {
    id = freeCollider_;
    freeCollider_ = colliders_[id].nextFree;
  } else {
    if (colliders_.size() >= kMaxSlots) return RefuseId("collider", kNullId, colliders_.size());
    id = uint32_t(colliders_.size());
    colliders_.emplace_back();
  }
  Collider& c = colliders_[id];
  const uint16_t generation = c.generation;
  c = Collider();
  c.generation = generation;
  c.alive = true;
  c.enabled = def.enabled;
  c.isTrigger = def.isTrigger;
  c.shape = def.shape;
  c.layer = uint8_t(def.layer & 31);
  c.body = body;
  c.center = def.center;
  c.rotation = glm::normalize(def.rotation);
  c.halfExtents = def.halfExtents;
  c.radius = def.radius;
  c.friction = def.friction;
  c.userData = def.userData;
  // Append, keeping the order colliders were added in.
  Body& b = bodies_[body];
  if (b.firstCollider == kNullId) {
    b.firstCollider = id;
  } else {
    uint32_t last = b.firstCollider;
    while (colliders_[last].nextInBody != kNullId) last = colliders_[last].nextInBody;
    colliders_[last].nextInBody = id;
  }
  UpdateMassProperties(b, colliders_.data());
  Wake(body);
  if (b.enabled && c.enabled) WakeAround(c);
  listDirty_ = gridDirty_ = true;
  return ColliderIdOf(id);
}

void World::RemoveCollider(ColliderId handle) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNullId) return;
  assert(!locked_);
  Collider& c = colliders_[id];
  Body& b = bodies_[c.body];
  Wake(c.body);
  if (ColliderActive(c)) WakeAround(c);
  LeaveTriggers(id);
  if (b.firstCollider == id) {
    b.firstCollider = c.nextInBody;
  } else {
    uint32_t k = b.firstCollider;
    while (colliders_[k].nextInBody != id) k = colliders_[k].nextInBody;
    colliders_[k].nextInBody = c.nextInBody;
  }
  c.alive = false;
  c.generation = uint16_t((c.generation + 1) & kGenerationMask);
  c.nextInBody = kNullId;
  c.nextFree = freeCollider_;
  freeCollider_ = id;
  UpdateMassProperties(b, colliders_.data());
  listDirty_ = gridDirty_ = true;
}

void World::SetColliderEnabled(ColliderId handle, bool enabled) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNullId) return;
  assert(!locked_);
  Collider& c = colliders_[id];
  if (c.enabled == enabled) return;
  Wake(c.body);
  if (!enabled) LeaveTriggers(id);
  c.enabled = enabled;
  if (ColliderActive(c) || (c.alive && bodies_[c.body].enabled)) WakeAround(c);
  listDirty_ = gridDirty_ = true;
}

void World::SetTrigger(ColliderId handle, bool isTrigger) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNullId) return;
  assert(!locked_);
  Collider& c = colliders_[id];
  if (c.isTrigger == isTrigger) return;
  Wake(c.body);
  if (ColliderActive(c)) WakeAround(c);
  LeaveTriggers(id);
  c.isTrigger = isTrigger;
  UpdateMassProperties(bodies_[c.body], colliders_.data());
  listDirty_ = gridDirty_ = true;
}

void World::SetLayer(ColliderId handle, uint8_t layer) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNullId || colliders_[id].layer == uint8_t(layer & 31)) return;
  Wake(colliders_[id].body);
  if (ColliderActive(colliders_[id])) WakeAround(colliders_[id]);
  colliders_[id].layer = uint8_t(layer & 31);
}

void World::SetUseGravity(BodyId handle, bool on) {
  const uint32_t id = BodySlot(handle);
  if (id == kNullId || bodies_[id].useGravity == on) return;
  Wake(id);
  bodies_[id].useGravity = on;
}

void World::SetFriction(ColliderId handle, float friction) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNullId || colliders_[id].friction == friction) return;
  Wake(colliders_[id].body);
  if (ColliderActive(colliders_[id])) WakeAround(colliders_[id]);
  colliders_[id].friction = friction;
}

void World::SetUserData(ColliderId handle, uint64_t data) {
  const uint32_t id = ColliderSlot(handle);
  if (id != kNullId) colliders_[id].userData = data;
}

BodyId World::GetBody(ColliderId handle) const {
  const uint32_t id = ColliderSlot(handle);
  return id != kNullId ? BodyIdOf(colliders_[id].body) : kNullId;
}

void World::SetRadius(ColliderId handle, float radius) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNullId) return;
  Collider& c = colliders_[id];
  if (c.radius == radius) return;
  Wake(c.body);
  if (ColliderActive(c)) WakeAround(c);  // the old size: what rested on it
  c.radius = radius;
  if (ColliderActive(c)) WakeAround(c);  // the new one: what it now reaches
  UpdateMassProperties(bodies_[c.body], colliders_.data());
  gridDirty_ = true;
}

void World::SetHalfExtents(ColliderId handle, glm::vec3 halfExtents) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNullId) return;
  Collider& c = colliders_[id];
  if (c.halfExtents == halfExtents) return;
  Wake(c.body);
  if (ColliderActive(c)) WakeAround(c);
  c.halfExtents = halfExtents;
  if (ColliderActive(c)) WakeAround(c);
  UpdateMassProperties(bodies_[c.body], colliders_.data());
}

void World::SetLocalPose(ColliderId handle, glm::vec3 center, glm::quat rotation) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNullId) return;
  Collider& c = colliders_[id];
  Wake(c.body);
  if (ColliderActive(c)) WakeAround(c);
  c.center = center;
  c.rotation = glm::normalize(rotation);
  if (ColliderActive(c)) WakeAround(c);
  UpdateMassProperties(bodies_[c.body], colliders_.data());
  gridDirty_ = true;
}

std::vector<ColliderId> World::GetColliders(BodyId handle) const {
  std::vector<ColliderId> out;
  const uint32_t body = BodySlot(handle);
  if (body == kNullId) return out;
  for (uint32_t c = bodies_[body].firstCollider; c != kNullId; c = colliders_[c].nextInBody)
    out.push_back(ColliderIdOf(c));
  return out;
}

void World::SetGravity(glm::vec3 g) {
  if (g == gravity_) return;
  gravity_ = g;
  WakeAll();
}

void World::WakeUp(BodyId handle) {
  const uint32_t id = BodySlot(handle);
  if (id != kNullId) Wake(id);
}

void World::Wake(uint32_t slot) {
  Body& first = bodies_[slot];
  first.stillTime = 0.0f;
  if (!first.asleep) return;
  // The whole group that fell asleep together wakes: its bodies held each
  // other up.
  for (uint32_t k = slot; k != kNullId;) {
    Body& b = bodies_[k];
    uint32_t next = b.nextAsleep;
    b.asleep = false;
    b.stillTime = 0.0f;
    b.nextAsleep = kNullId;
    k = next == slot ? kNullId : next;
  }
}

void World::WakeAll() {
  for (uint32_t id = 0; id < bodies_.size(); ++id) {
    Body& b = bodies_[id];
    b.asleep = false;
    b.stillTime = 0.0f;
    b.nextAsleep = kNullId;
  }
}

void World::WakeIn(const Aabb& bounds) {
  // Sleeping bodies have not moved since the grid was built, so the grid
  // finds them even while it waits for a rebuild; its entries are checked
  // against the bodies as they are now.
  grid_.ForEachInBox(bounds.lo, bounds.hi, [&](uint32_t e) {
    const uint32_t slot = grid_.Body(e);
    if (slot >= bodies_.size() || !bodies_[slot].alive || !bodies_[slot].asleep) return;
    const GridSphere& s = grid_.Sphere(e);
    const glm::vec3 p(s.x, s.y, s.z);
    if (glm::all(glm::greaterThanEqual(p, bounds.lo)) && glm::all(glm::lessThanEqual(p, bounds.hi)))
      Wake(slot);
  });
}

void World::WakeAround(const Collider& c) {
  if (!c.alive) return;
  Aabb bounds = WorldBounds(c, bodies_[c.body]);
  const glm::vec3 grow(maxRadius_ + 2.0f * def_.speculativeDistance + 0.05f);
  WakeIn({bounds.lo - grow, bounds.hi + grow});
}

void World::SetLayerCollision(int a, int b, bool collide) {
  if (GetLayerCollision(a, b) != collide) WakeAll();
  if (collide) {
    layerMask_[a] |= 1u << b;
    layerMask_[b] |= 1u << a;
  } else {
    layerMask_[a] &= ~(1u << b);
    layerMask_[b] &= ~(1u << a);
  }
}

void World::LeaveTriggers(uint32_t id) {
  triggers_.Forget(id);
  triggers_.ForgetTrigger(id);
}

bool World::InGrid(const Collider& c) const {
  const Body& b = bodies_[c.body];
  return b.type == BodyType::Dynamic && b.sphere != kNullId && &colliders_[b.sphere] == &c;
}

// ---------------------------------------------------------------- lists and grid

void World::RefreshBodyList() {
  dynamic_.clear();
  surfaces_.clear();
  others_.clear();
  triggerList_.clear();
  kinematic_.clear();
  dynamicIds_.clear();
  for (uint32_t id = 0; id < bodies_.size(); ++id) {
    const Body& b = bodies_[id];
    if (!b.alive || !b.enabled) continue;
    if (b.type == BodyType::Dynamic) {
      dynamic_.push_back(id);
      dynamicIds_.push_back(BodyIdOf(id));
    }
    if (b.type == BodyType::Kinematic) kinematic_.push_back(id);
  }
  for (uint32_t id = 0; id < colliders_.size(); ++id) {
    const Collider& c = colliders_[id];
    if (!ColliderActive(c)) continue;
    const Body& b = bodies_[c.body];
    if (c.isTrigger) triggerList_.push_back(id);
    if (InGrid(c)) continue;
    others_.push_back(id);
    if (!c.isTrigger && b.type != BodyType::Dynamic) surfaces_.push_back(id);
  }
  listDirty_ = false;
}

void World::RefreshGrid() {
  if (listDirty_) RefreshBodyList();
  grid_.Clear();
  maxRadius_ = 0.0f;
  for (uint32_t id : dynamic_) {
    const Body& b = bodies_[id];
    if (b.sphere == kNullId) continue;
    const Collider& c = colliders_[b.sphere];
    if (!c.enabled) continue;
    grid_.Add(id, b.sphere, WorldCenter(c, b), c.radius, c.layer, c.friction);
    maxRadius_ = std::max(maxRadius_, c.radius);
  }
  grid_.Build(def_.cellSize);
  gridDirty_ = false;
}

const std::vector<BodyId>& World::DynamicBodies() {
  if (listDirty_) RefreshBodyList();
  return dynamicIds_;
}

// ---------------------------------------------------------------- contacts

void World::FindContacts(float dt) {
  std::vector<Contact>& contacts = solver_.contacts;
  contacts.clear();
  const float margin = def_.speculativeDistance;
  const uint32_t n = uint32_t(grid_.Size());

  // 1. How far each sphere can reach this step; which sleep.
  reach_.resize(n);
  moves_.resize(n);
  still_.resize(n);
  // Room for as many pairs and contacts as a packed pile has, so that a count
  // creeping up in play does not allocate step after step.
  if (pairs_.capacity() < 8 * size_t(n)) pairs_.reserve(8 * size_t(n));
  if (fastPairs_.capacity() < 8 * size_t(n)) fastPairs_.reserve(8 * size_t(n));
  if (contacts.capacity() < 4 * size_t(n)) contacts.reserve(4 * size_t(n));
  toWake_.clear();
  float maxReach = 0.0f;
  for (uint32_t e = 0; e < n; ++e) {
    still_[e] = bodies_[grid_.Body(e)].asleep;
    const BodyState& s = states_[grid_.Body(e)];
    float speed = std::sqrt(s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2]);
    reach_[e] = grid_.Sphere(e).r + margin + speed * dt;
    moves_[e] = glm::vec3(s.v[0], s.v[1], s.v[2]) * dt;
    maxReach = std::max(maxReach, reach_[e]);
  }

  // 2. Sphere pairs: a speculative contact when the gap closes within the
  // step. Ranges of entries are searched side by side (and the pairs of a
  // hashed grid, once sorted, tested in ranges side by side), each into its
  // own lists, joined in range order: the order of one thread.
  auto pairContacts = [&](const uint64_t* from, const uint64_t* to, std::vector<Contact>& out,
                          std::vector<uint32_t>& wake) {
    for (const uint64_t* it = from; it != to; ++it) {
      const uint64_t pair = *it;
      uint32_t i = BroadPhase::First(pair), j = BroadPhase::Second(pair);
      // Two sleeping bodies hold each other where they are; a moving one that
      // reaches a sleeping one meets it as a wall this step and wakes it.
      if (still_[i] && still_[j]) continue;
      uint32_t a = grid_.Body(i), b = grid_.Body(j);
      if (a > b) std::swap(a, b), std::swap(i, j);
      if (!((layerMask_[grid_.Layer(i)] >> grid_.Layer(j)) & 1u)) continue;
      const GridSphere& sa = grid_.Sphere(i);
      const GridSphere& sb = grid_.Sphere(j);
      glm::vec3 d(sb.x - sa.x, sb.y - sa.y, sb.z - sa.z);
      float dist = glm::length(d);
      glm::vec3 normal = dist > 1e-6f ? d / dist : kUp;
      float sep = dist - sa.r - sb.r;
      const BodyState& va = states_[a];
      const BodyState& vb = states_[b];
      float closing = (va.v[0] - vb.v[0]) * normal.x + (va.v[1] - vb.v[1]) * normal.y +
                      (va.v[2] - vb.v[2]) * normal.z;
      if (sep >= margin + std::max(closing, 0.0f) * dt) continue;
      if (still_[i] != still_[j]) wake.push_back(still_[i] ? a : b);
      Contact& c = out.emplace_back();
      c.a = a;
      c.b = b;
      c.key = b;
      c.surface = false;
      c.normal = normal;
      c.separation = sep;
      c.ra = sa.r;
      c.rb = sb.r;
      // The mean of two equal frictions is that friction, to the bit.
      const float fi = grid_.Friction(i), fj = grid_.Friction(j);
      c.friction = fi == fj ? fi : std::sqrt(fi * fj);
    }
  };
  const bool anyStill = std::find(still_.begin(), still_.end(), 1) != still_.end();
  Workers& workers = *workers_;
  // The solver colours contacts in the order it gets them, so that order must
  // not depend on how a pair was found: the pairs of slow spheres, then those
  // with a fast one, each sorted (BroadPhase::SortPairs).
  auto testSorted = [&](std::vector<uint64_t>& pairs) {
    grid_.SortPairs(pairs);
    const uint32_t count = uint32_t(pairs.size());
    constexpr uint32_t kPairGrain = 1024;
    const uint32_t pairParts = workers.Parts(count, kPairGrain);
    if (pairParts <= 1) {
      pairContacts(pairs.data(), pairs.data() + count, contacts, toWake_);
      return;
    }
    if (pairParts > partContacts_.size()) {
      partContacts_.resize(pairParts);
      partWake_.resize(pairParts);
    }
    workers.ForParts(count, kPairGrain, [&](uint32_t part, uint32_t begin, uint32_t end) {
      partContacts_[part].clear();
      partWake_[part].clear();
      pairContacts(pairs.data() + begin, pairs.data() + end, partContacts_[part], partWake_[part]);
    });
    for (uint32_t part = 0; part < pairParts; ++part) {
      contacts.insert(contacts.end(), partContacts_[part].begin(), partContacts_[part].end());
      toWake_.insert(toWake_.end(), partWake_[part].begin(), partWake_[part].end());
    }
  };
  constexpr uint32_t kEntryGrain = 512;
  const uint32_t parts = workers.Parts(n, kEntryGrain);
  if (parts <= 1) {
    grid_.FindSlowPairs(reach_, still_, anyStill, 0, n, pairs_);
    testSorted(pairs_);
  } else if (grid_.Dense()) {
    // Ranges come sorted and in order: each tests its own pairs.
    if (parts > partPairs_.size()) partPairs_.resize(parts);
    if (parts > partContacts_.size()) {
      partContacts_.resize(parts);
      partWake_.resize(parts);
    }
    workers.ForParts(n, kEntryGrain, [&](uint32_t part, uint32_t begin, uint32_t end) {
      std::vector<uint64_t>& pairs = partPairs_[part];
      grid_.FindSlowPairs(reach_, still_, anyStill, begin, end, pairs);
      // A range's pairs all lead with its own entries: sorting it alone
      // sorts the whole (it never has to).
      if (!std::is_sorted(pairs.begin(), pairs.end())) std::sort(pairs.begin(), pairs.end());
      partContacts_[part].clear();
      partWake_[part].clear();
      pairContacts(pairs.data(), pairs.data() + pairs.size(), partContacts_[part], partWake_[part]);
    });
    for (uint32_t part = 0; part < parts; ++part) {
      contacts.insert(contacts.end(), partContacts_[part].begin(), partContacts_[part].end());
      toWake_.insert(toWake_.end(), partWake_[part].begin(), partWake_[part].end());
    }
  } else {
    if (parts > partPairs_.size()) partPairs_.resize(parts);
    workers.ForParts(n, kEntryGrain, [&](uint32_t part, uint32_t begin, uint32_t end) {
      grid_.FindSlowPairs(reach_, still_, anyStill, begin, end, partPairs_[part]);
    });
    pairs_.clear();
    for (uint32_t part = 0; part < parts; ++part)
      pairs_.insert(pairs_.end(), partPairs_[part].begin(), partPairs_[part].end());
    testSorted(pairs_);
  }
  // Fast pairs only where the gap can close: a speculative contact needs it.
  grid_.FindFastPairs(reach_, moves_, margin, fastPairs_);
  testSorted(fastPairs_);

  // 3. Spheres against static and kinematic shapes.
  for (uint32_t sid : surfaces_) {
    const Collider& shape = colliders_[sid];
    const Body& body = bodies_[shape.body];
    glm::vec3 com = WorldCom(body);
    Aabb bounds = WorldBounds(shape, body);
    glm::vec3 ext = 0.5f * (bounds.hi - bounds.lo);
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
      if (still_[e] || !((shapeMask >> grid_.Layer(e)) & 1u)) return;
      const GridSphere& s = grid_.Sphere(e);
      glm::vec3 p(s.x, s.y, s.z);
      glm::vec3 normal, point;
      float sep;
      if (shape.shape == ShapeType::Box) {
        BoxPointResult r = ClosestOnBox(box, p);
        normal = -r.normal;
        point = r.point;
        sep = r.distance - s.r;
      } else {
        glm::vec3 d = sphereCenter - p;
        float dist = glm::length(d);
        normal = dist > 1e-6f ? d / dist : -kUp;
        point = sphereCenter - normal * shape.radius;
        sep = dist - s.r - shape.radius;
      }
      if (sep > reach_[e] + motion) return;
      uint32_t a = grid_.Body(e);
      glm::vec3 vs = body.linearVelocity + glm::cross(body.angularVelocity, point - com);
      const BodyState& va = states_[a];
      float closing =
          (va.v[0] - vs.x) * normal.x + (va.v[1] - vs.y) * normal.y + (va.v[2] - vs.z) * normal.z;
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
      c.friction = std::sqrt(grid_.Friction(e) * shape.friction);
      contacts.push_back(c);
    });
  }
}

// ---------------------------------------------------------------- step

void World::Step(float dt) {
  assert(!locked_);
  if (dt <= 0.0f) return;
  // 1. Lock the world and clear last step's events.
  locked_ = true;
  triggers_.BeginStep();
  if (listDirty_) RefreshBodyList();
  const int substeps = std::max(def_.substeps, 1);
  const float h = dt / float(substeps);

  // 2. Kinematic bodies move at the velocity that reaches their target.
  for (uint32_t id : kinematic_) {
    Body& b = bodies_[id];
    if (b.hasTarget) {
      glm::vec3 targetCom = b.targetPosition + b.targetRotation * b.localCom;
      b.linearVelocity = (targetCom - WorldCom(b)) / dt;
      b.angularVelocity = RotationBetween(b.rotation, b.targetRotation) / dt;
      // A target further than the body could go in a step is a jump (a tween
      // starting its loop again, a reset), not a motion: the body is put there
      // and pushes nothing on the way; what it lands on is eased out of it.
      if (glm::length(b.linearVelocity) > def_.maxKinematicSpeed ||
          glm::length(b.angularVelocity) > def_.maxKinematicTurn) {
        for (uint32_t cid = b.firstCollider; cid != kNullId; cid = colliders_[cid].nextInBody)
          WakeAround(colliders_[cid]);
        b.position = b.targetPosition;
        b.rotation = b.targetRotation;
        b.hasTarget = false;
        b.linearVelocity = b.angularVelocity = glm::vec3(0.0f);
        for (uint32_t cid = b.firstCollider; cid != kNullId; cid = colliders_[cid].nextInBody)
          WakeAround(colliders_[cid]);
        gridDirty_ = true;
        continue;
      }
    } else {
      b.linearVelocity = b.angularVelocity = glm::vec3(0.0f);
    }
    // A moving kinematic body wakes what it is about to push.
    if (b.linearVelocity == glm::vec3(0.0f) && b.angularVelocity == glm::vec3(0.0f)) continue;
    const glm::vec3 com = WorldCom(b);
    for (uint32_t cid = b.firstCollider; cid != kNullId; cid = colliders_[cid].nextInBody) {
      const Collider& c = colliders_[cid];
      if (!c.enabled || c.isTrigger) continue;
      Aabb bounds = WorldBounds(c, b);
      float extent = 0.5f * glm::length(bounds.hi - bounds.lo) +
                     glm::length(0.5f * (bounds.lo + bounds.hi) - com);
      float motion = (glm::length(b.linearVelocity) + glm::length(b.angularVelocity) * extent) * dt;
      glm::vec3 grow(maxRadius_ + 2.0f * def_.speculativeDistance + motion + 0.05f);
      WakeIn({bounds.lo - grow, bounds.hi + grow});
    }
  }

  // 3. Dynamic bodies into the solver state, with their forces for the step.
  // The lists are sized for the body slots there is room for, so that steady
  // play (no new bodies) allocates nothing as contacts or sleepers come and go.
  if (bodies_.capacity() != reservedFor_) {
    reservedFor_ = uint32_t(bodies_.capacity());
    solver_.Reserve(reservedFor_);
    states_.reserve(reservedFor_ + ContactSolver::kMaxParts);
    awake_.reserve(reservedFor_);
    motion_.reserve(reservedFor_);
    turn_.reserve(reservedFor_);
    toWake_.reserve(reservedFor_);
    island_.reserve(reservedFor_);
    blocked_.reserve(reservedFor_);
    last_.reserve(reservedFor_);
    owner_.reserve(reservedFor_ + 1);
    ownAwake_.reserve(reservedFor_);
  }
  // After the bodies, zero states for the solver's empty lanes, one per
  // team member so that members do not write to one another's cache lines.
  states_.resize(bodies_.size() + ContactSolver::kMaxParts);
  const uint32_t dummy = uint32_t(bodies_.size());
  std::fill(states_.begin() + dummy, states_.end(), BodyState{});
  motion_.resize(dynamic_.size());
  turn_.assign(dynamic_.size(), TurnSum{f4{0.0f, 0.0f, 0.0f, 0.0f}});
  auto buildStates = [&] {
    awake_.clear();
    for (size_t k = 0; k < dynamic_.size(); ++k) {
      Body& b = bodies_[dynamic_[k]];
      if (b.asleep) {
        // Held where it is: no speed, and nothing can move it this step.
        states_[dynamic_[k]] = BodyState{};
        continue;
      }
      awake_.push_back(uint32_t(k));
      glm::vec3 lm = LinearMask(b.constraints), am = AngularMask(b.constraints);
      glm::vec3 m = b.invMass * lm;
      glm::vec3 ii = b.sphere != kNullId ? SphereInvInertia(b) : glm::vec3(0.0f);
      glm::vec3 v = b.linearVelocity * lm, w = b.angularVelocity * am;
      BodyState& s = states_[dynamic_[k]];
      s = {{v.x, v.y, v.z, ii.x}, {w.x, w.y, w.z, ii.y}, {m.x, m.y, m.z, ii.z}, {0, 0, 0, 0}};
      glm::vec3 acc = (b.useGravity ? gravity_ : glm::vec3(0.0f)) * lm + m * b.force;
      glm::vec3 angAcc(0.0f);
      if (b.torque != glm::vec3(0.0f)) angAcc = WorldInvInertia(b) * b.torque;
      float ld = 1.0f / (1.0f + h * b.linearDamping), ad = 1.0f / (1.0f + h * b.angularDamping);
      motion_[k] = {f4{ld, ld, ld, 1.0f}, f4{ad, ad, ad, 1.0f}, f4{acc.x, acc.y, acc.z, 0.0f},
                    f4{angAcc.x, angAcc.y, angAcc.z, 0.0f}};
    }
  };
  buildStates();

  // 4. Find contacts at the poses the step starts from. Sleeping bodies that
  // a moving one reaches wake now, with their groups, and the contacts are
  // found again, so the blow lands on bodies that can give way; a group that
  // woken ones reach in turn wakes too, a few rounds deep, the rest next step.
  if (gridDirty_) RefreshGrid();
  FindContacts(dt);
  for (int round = 0; round < 4 && !toWake_.empty(); ++round) {
    for (uint32_t b : toWake_) Wake(b);
    buildStates();
    FindContacts(dt);
  }

  // 5. With a team, each member owns a region: a slab across the longest
  // side of the awake bodies' bounds, holding as many of them as the others.
  // It integrates its region's bodies and solves the contacts of its bodies,
  // so their states stay in its core's cache; only the bodies at a slab's
  // faces are shared. (Which member solves a contact changes nothing in the
  // results, only where the work is done.)
  Workers& workers = *workers_;
  const uint32_t awake = uint32_t(awake_.size());
  // Bodies per part: below this the team costs more than it saves (an
  // integration pass of 2000 bodies is a few microseconds, and states worked
  // on by another core must travel back).
  constexpr uint32_t kBodyGrain = 4096;
  const uint32_t parts = workers.Parts(awake, kBodyGrain);
  ownAwake_.resize(awake);
  ownStart_.assign(parts + 1, 0);
  if (parts > 1) {
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    for (uint32_t k : awake_) {
      lo = glm::min(lo, bodies_[dynamic_[k]].position);
      hi = glm::max(hi, bodies_[dynamic_[k]].position);
    }
    const glm::vec3 size = hi - lo;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    constexpr uint32_t kBins = 256;
    const float scale = size[axis] > 0.0f ? float(kBins) / size[axis] : 0.0f;
    auto bin = [&](uint32_t k) {
      const float x = (bodies_[dynamic_[k]].position[axis] - lo[axis]) * scale;
      return std::min(uint32_t(std::max(x, 0.0f)), kBins - 1);
    };
    uint32_t histogram[kBins] = {};
    for (uint32_t k : awake_) ++histogram[bin(k)];
    uint8_t binOwner[kBins];
    for (uint32_t b = 0, seen = 0; b < kBins; ++b) {
      // The member whose share the middle of this bin falls in.
      binOwner[b] = uint8_t(
          std::min<uint64_t>((2ull * seen + histogram[b]) * parts / (2ull * awake), parts - 1));
      seen += histogram[b];
    }
    owner_.assign(bodies_.size() + 1, 0);
    for (uint32_t k : awake_) owner_[dynamic_[k]] = binOwner[bin(k)];
    for (uint32_t k : awake_) ++ownStart_[owner_[dynamic_[k]] + 1];
    for (uint32_t p = 1; p <= parts; ++p) ownStart_[p] += ownStart_[p - 1];
    for (uint32_t k : awake_) ownAwake_[ownStart_[owner_[dynamic_[k]]]++] = k;
    for (uint32_t p = parts; p > 0; --p) ownStart_[p] = ownStart_[p - 1];
    ownStart_[0] = 0;
  } else {
    std::copy(awake_.begin(), awake_.end(), ownAwake_.begin());
    ownStart_[1] = awake;
  }
  // 6. Colour and prepare the constraints, warm started from last step.
  float ratio = lastSubstep_ > 0.0f ? h / lastSubstep_ : 1.0f;
  solver_.Prepare(states_, dummy, ratio, owner_.data(), parts, workers);
  lastSubstep_ = h;

  // 7. Substeps: integrate velocities, warm start, solve velocities,
  // integrate positions, project overlaps out.
  // The warm start of one substep rides on the projection pass of the one
  // before, and the velocity step on its position step: neither pair touches
  // the same values.
  BodyState* states = states_.data();
  const f4 hv = Splat(h);
  // The integration passes over each member's bodies. The lists are read
  // through local pointers: the vector stores would otherwise make the
  // compiler fetch them again for every body.
  auto integrate = [&](bool positions, bool velocities) {
    auto job = [&](int part) {
      if (uint32_t(part) >= parts) return;
      const uint32_t* own = ownAwake_.data();
      const uint32_t* dyn = dynamic_.data();
      const Motion* motion = motion_.data();
      TurnSum* turn = turn_.data();
      BodyState* st = states;
      const f4 step = hv;
      for (uint32_t a = ownStart_[part], end = ownStart_[part + 1]; a < end; ++a) {
        const uint32_t k = own[a];
        BodyState& s = st[dyn[k]];
        f4 v = Load(s.v), w = Load(s.w);
        if (positions) {
          f4 move = v;
          move[3] = 0.0f;
          Store(s.dp, Load(s.dp) + step * move);
          // The fourth lane carries an inertia along and is never read.
          turn[k].r += step * w;
        }
        if (velocities) {
          const Motion& mo = motion[k];
          Store(s.v, v * mo.linScale + step * mo.linAcc);
          Store(s.w, w * mo.angScale + step * mo.angAcc);
        }
      }
    };
    if (parts > 1)
      workers.Run(job);
    else
      job(0);
  };
  integrate(false, true);
  solver_.WarmStart(states, workers);
  for (int i = 0; i < substeps; ++i) {
    const bool last = i + 1 == substeps;
    solver_.Solve(states, h, workers);
    integrate(true, !last);
    solver_.Project(states, def_.positionCorrection, def_.maxPushSpeed * h, float(i + 1) * h, !last,
                    workers);
  }

  // 8. Keep the impulses for the next step's warm start.
  solver_.StoreImpulses(uint32_t(bodies_.size()), workers);

  // 9. Final poses: dynamic bodies by their displacement, kinematic ones at
  // their targets.
  for (uint32_t k : awake_) {
    Body& b = bodies_[dynamic_[k]];
    const BodyState& s = states[dynamic_[k]];
    glm::vec3 com = WorldCom(b) + glm::vec3(s.dp[0], s.dp[1], s.dp[2]);
    b.rotation = Turn(b.rotation, glm::vec3(turn_[k].r[0], turn_[k].r[1], turn_[k].r[2]));
    b.position = com - b.rotation * b.localCom;
    b.linearVelocity = glm::vec3(s.v[0], s.v[1], s.v[2]);
    b.angularVelocity = glm::vec3(s.w[0], s.w[1], s.w[2]);
    b.force = b.torque = glm::vec3(0.0f);
  }
  for (uint32_t id : kinematic_) {
    Body& b = bodies_[id];
    if (!b.hasTarget) continue;
    b.position = b.targetPosition;
    b.rotation = b.targetRotation;
    b.hasTarget = false;
  }

  // 10. Bodies that stayed still long enough fall asleep; sleeping ones a
  // moving body touched wake for the next step.
  UpdateSleep(dt);

  // 11. The grid at the final poses serves triggers, queries and the next
  // step. While everything sleeps nothing moved, and the grid stands.
  if (!awake_.empty() || gridDirty_ || listDirty_) RefreshGrid();

  // 12. Triggers: compare what each holds now with what it held.
  UpdateTriggers();

  stats_.dynamicBodies = uint32_t(dynamic_.size());
  stats_.sphereContacts = stats_.surfaceContacts = 0;
  for (const Contact& c : solver_.contacts)
    (c.surface ? stats_.surfaceContacts : stats_.sphereContacts)++;
  stats_.colours = solver_.ColourCount();
  stats_.overflow = uint32_t(solver_.OverflowCount());
  stats_.sleepingBodies = 0;
  for (uint32_t id : dynamic_) stats_.sleepingBodies += bodies_[id].asleep ? 1u : 0u;
  locked_ = false;
}

// ---------------------------------------------------------------- sleeping

void World::UpdateSleep(float dt) {
  if (!def_.sleeping) {
    for (uint32_t b : toWake_) Wake(b);
    return;
  }
  // 1. Stillness of each awake sphere body; bodies without a sphere do not
  // sleep (nothing would wake them from a contact).
  const float speed2 = def_.sleepSpeed * def_.sleepSpeed;
  bool ready = false;
  for (uint32_t k : awake_) {
    Body& b = bodies_[dynamic_[k]];
    if (b.sphere == kNullId) {
      b.stillTime = 0.0f;
      continue;
    }
    // Overlaps are pushed out by moving positions, not by speed: a body
    // being pushed out is not still either.
    const float r = colliders_[b.sphere].radius;
    const BodyState& st = states_[dynamic_[k]];
    const float moved2 =
        (st.dp[0] * st.dp[0] + st.dp[1] * st.dp[1] + st.dp[2] * st.dp[2]) / (dt * dt);
    const bool still = glm::dot(b.linearVelocity, b.linearVelocity) < speed2 && moved2 < speed2 &&
                       glm::dot(b.angularVelocity, b.angularVelocity) * r * r < speed2;
    b.stillTime = still ? b.stillTime + dt : 0.0f;
    ready |= b.stillTime >= def_.sleepTime;
  }
  // 2. Groups of awake bodies joined by contacts fall asleep together, once
  // every member has been still long enough and none touches a sleeping one
  // (that one wakes and joins the group instead).
  if (ready) {
    island_.resize(bodies_.size());
    for (uint32_t k : awake_) island_[dynamic_[k]] = dynamic_[k];
    auto root = [&](uint32_t x) {
      while (island_[x] != x) x = island_[x] = island_[island_[x]];
      return x;
    };
    for (const Contact& c : solver_.contacts) {
      if (c.surface) continue;
      const bool sa = bodies_[c.a].asleep, sb = bodies_[c.b].asleep;
      if (sa || sb) {
        // Keep the awake side's group awake this step.
        bodies_[sa ? c.b : c.a].stillTime = 0.0f;
        continue;
      }
      uint32_t ra = root(c.a), rb = root(c.b);
      if (ra != rb) island_[std::max(ra, rb)] = std::min(ra, rb);
    }
    // A group's root is its lowest slot; a member not yet still keeps it awake.
    blocked_.assign(bodies_.size(), 0);
    for (uint32_t k : awake_) {
      const uint32_t id = dynamic_[k];
      if (bodies_[id].stillTime < def_.sleepTime || bodies_[id].sphere == kNullId)
        blocked_[root(id)] = 1;
    }
    // 3. The bodies of each sleeping group in a ring, so that waking one wakes all.
    last_.assign(bodies_.size(), kNullId);
    for (uint32_t k : awake_) {
      const uint32_t id = dynamic_[k];
      const uint32_t r = root(id);
      if (blocked_[r]) continue;
      Body& b = bodies_[id];
      b.asleep = true;
      b.linearVelocity = b.angularVelocity = b.force = b.torque = glm::vec3(0.0f);
      if (last_[r] == kNullId) {
        b.nextAsleep = id;
      } else {
        b.nextAsleep = bodies_[last_[r]].nextAsleep;
        bodies_[last_[r]].nextAsleep = id;
      }
      last_[r] = id;
    }
  }
  for (uint32_t b : toWake_) Wake(b);
}

// ---------------------------------------------------------------- triggers

bool World::ShapesOverlap(const Collider& a, const Collider& b) const {
  const Body& ba = bodies_[a.body];
  const Body& bb = bodies_[b.body];
  if (a.shape == ShapeType::Sphere && b.shape == ShapeType::Sphere)
    return SphereOverlapsSphere(WorldCenter(a, ba), a.radius, WorldCenter(b, bb), b.radius);
  if (a.shape == ShapeType::Sphere)
    return SphereOverlapsBox(WorldCenter(a, ba), a.radius, WorldBox(b, bb));
  if (b.shape == ShapeType::Sphere)
    return SphereOverlapsBox(WorldCenter(b, bb), b.radius, WorldBox(a, ba));
  return BoxOverlapsBox(WorldBox(a, ba), WorldBox(b, bb));
}

void World::UpdateTriggers() {
  triggers_.SetCapacity(colliders_.size());
  if (events_.capacity() < 4 * colliders_.size()) events_.reserve(4 * colliders_.size());
  if (inside_.capacity() < colliders_.size()) inside_.reserve(colliders_.size());
  for (uint32_t tid : triggerList_) {
    const Collider& t = colliders_[tid];
    const Body& tb = bodies_[t.body];
    Aabb bounds = WorldBounds(t, tb);
    uint32_t mask = layerMask_[t.layer];
    const bool sphere = t.shape == ShapeType::Sphere;
    const glm::vec3 center = WorldCenter(t, tb);
    const Obb box = sphere ? Obb{} : WorldBox(t, tb);
    auto overlaps = [&](const GridSphere& s) {
      glm::vec3 p(s.x, s.y, s.z);
      return sphere ? SphereOverlapsSphere(center, t.radius, p, s.r)
                    : SphereOverlapsBox(p, s.r, box);
    };
    inside_.clear();
    // Dynamic spheres from the grid.
    grid_.ForEachInBox(bounds.lo - glm::vec3(maxRadius_), bounds.hi + glm::vec3(maxRadius_),
                       [&](uint32_t e) {
                         if (!((mask >> grid_.Layer(e)) & 1u) || grid_.Body(e) == t.body) return;
                         if (overlaps(grid_.Sphere(e))) inside_.push_back(grid_.ColliderOf(e));
                       });
    // Static and kinematic spheres (balls held by the launcher).
    for (uint32_t cid : surfaces_) {
      const Collider& c = colliders_[cid];
      if (c.shape != ShapeType::Sphere || c.body == t.body || !((mask >> c.layer) & 1u)) continue;
      if (ShapesOverlap(t, c)) inside_.push_back(cid);
    }
    std::sort(inside_.begin(), inside_.end());
    triggers_.Update(tid, inside_);
  }
  // The events as the callers know the colliders: by id.
  events_.assign(triggers_.Events().begin(), triggers_.Events().end());
  for (TriggerEvent& e : events_) {
    e.trigger = ColliderIdOf(e.trigger);
    e.other = ColliderIdOf(e.other);
  }
}

// ---------------------------------------------------------------- queries

template <class F>
void World::Query(const Aabb& bounds, uint32_t layerMask, bool includeTriggers, F&& test,
                  std::vector<ColliderId>* out, int* count) {
  if (gridDirty_ || listDirty_) RefreshGrid();
  if (out) out->clear();
  *count = 0;
  auto take = [&](uint32_t id) {
    const Collider& c = colliders_[id];
    if (!((layerMask >> c.layer) & 1u)) return;
    if (c.isTrigger && !includeTriggers) return;
    if (!test(c)) return;
    ++*count;
    if (out) out->push_back(id);
  };
  grid_.ForEachInBox(bounds.lo - glm::vec3(maxRadius_), bounds.hi + glm::vec3(maxRadius_),
                     [&](uint32_t e) { take(grid_.ColliderOf(e)); });
  for (uint32_t id : others_) {
    const Collider& c = colliders_[id];
    if (!Overlaps(WorldBounds(c, bodies_[c.body]), bounds)) continue;
    take(id);
  }
  if (out) {
    std::sort(out->begin(), out->end());
    for (ColliderId& id : *out) id = ColliderIdOf(id);
  }
}

int World::OverlapSphere(glm::vec3 center, float radius, uint32_t layerMask,
                         std::vector<ColliderId>* out, bool includeTriggers) {
  Aabb bounds{center - glm::vec3(radius), center + glm::vec3(radius)};
  int count;
  Query(
      bounds, layerMask, includeTriggers,
      [&](const Collider& c) {
        const Body& b = bodies_[c.body];
        if (c.shape == ShapeType::Sphere)
          return SphereOverlapsSphere(center, radius, WorldCenter(c, b), c.radius);
        return SphereOverlapsBox(center, radius, WorldBox(c, b));
      },
      out, &count);
  return count;
}

int World::OverlapBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
                      uint32_t layerMask, std::vector<ColliderId>* out, bool includeTriggers) {
  Obb box{center, glm::mat3_cast(glm::normalize(rotation)), halfExtents};
  int count;
  Query(
      BoundsOf(box), layerMask, includeTriggers,
      [&](const Collider& c) {
        const Body& b = bodies_[c.body];
        if (c.shape == ShapeType::Sphere)
          return SphereOverlapsBox(WorldCenter(c, b), c.radius, box);
        return BoxOverlapsBox(box, WorldBox(c, b));
      },
      out, &count);
  return count;
}

}  // namespace md::physics
