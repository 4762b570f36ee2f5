/*
 * Holds the bodies and colliders of a physics world behind generation-checked ids, and answers
 * overlap queries on them. A handle is first turned into a slot, and a refused one makes the call
 * return early. Each body heads a linked list of its colliders. Edits wake the sleeping bodies
 * they may affect, then mark the body lists or the grid as dirty, and the rebuild waits until a
 * query or another reader needs them. Where an edit takes a shape away, the waking comes first,
 * because it needs the old bounds.
 */
#include "engine/physics/world.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <string_view>

#include "engine/physics/step_math.h"

namespace md::physics {

using namespace simd;

World::World(const WorldDef& def) : def_(def), gravity_(def.gravity) {
  // All bits set: until SetLayerCollision clears a pair, every layer collides with every other and
  // with itself.
  for (uint32_t& m : layerMask_) m = 0xffffffffu;
  solver_.SetLanes(def.lanes);
}

const Body World::kNoBody{};
const Shape World::kNoShape{};

// Explains why an id was turned down, then aborts in a debug build or returns kNoSlot in a release
// one, so that callers can hand the result on as "no slot".
template <class Kind>
uint32_t World::RefuseId(const char* kind, Id<Kind> id, size_t slots) const {
  const uint32_t slot = id.Slot();
  const bool body = std::string_view(kind) == "body";
  char what[200];
  // The creating calls pass a null id when no slot could be acquired, so a full pool has to be
  // tested before the null id or the message would name the wrong cause.
  if (slots >= kMaxSlots) {
    std::snprintf(what, sizeof what, "physics: no %s slot left (%zu in use)", kind, slots);
  } else if (id.IsNull()) {
    std::snprintf(what, sizeof what, "physics: no %s id", kind);
  } else if (slot >= slots) {
    std::snprintf(what, sizeof what, "physics: unknown %s id %u (slot %u of %zu)", kind, id.bits,
                  slot, slots);
  } else {
    std::snprintf(what, sizeof what,
                  "physics: stale %s id %u (slot %u, generation %u; the slot is at %u)", kind,
                  id.bits, slot, id.Generation(),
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
  return kNoSlot;
#endif
}

// ---------------------------------------------------------------- bodies

BodyId World::CreateBody(const BodyDef& def) {
  // Taking a slot is not allowed while the world is locked. The assert vanishes under NDEBUG, so
  // keeping to this is up to the caller.
  assert(!locked_);
  const uint32_t id = bodies_.Acquire();
  if (id == kNoSlot) {
    RefuseId("body", BodyId{}, bodies_.size());
    return BodyId{};
  }
  Body& b = bodies_[id];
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
  // Starting velocities go through the constraint masks just as later ones do in the setters, so a
  // body cannot begin with motion its constraints rule out.
  b.linearVelocity = def.linearVelocity * LinearMask(b.constraints);
  b.angularVelocity = def.angularVelocity * AngularMask(b.constraints);
  listDirty_ = gridDirty_ = true;
  return BodyIdOf(id);
}

void World::DestroyBody(BodyId handle) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  assert(!locked_);
  Body& b = bodies_[id];
  // Waking first also takes the body out of its ring of sleepers. Released while still linked, it
  // would leave the others' nextAsleep running through a dead slot.
  Wake(id);
  for (uint32_t c = b.firstCollider; c != kNoSlot;) {
    // The link is read before Release, after which the shape's contents can no longer be relied
    // on. WakeAround also has to come before it, since it ignores a shape that is not alive.
    uint32_t next = colliders_[c].nextInBody;
    if (b.enabled) WakeAround(colliders_[c]);
    LeaveTriggers(c);
    colliders_.Release(c);
    c = next;
  }
  // The solver knows the body by its slot number, which a later body may be given, so what it
  // keeps must go before the slot is released.
  solver_.Forget(id);
  b.firstCollider = kNoSlot;
  bodies_.Release(id);
  listDirty_ = gridDirty_ = true;
}

void World::SetType(BodyId handle, BodyType type) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  assert(!locked_);
  Body& b = bodies_[id];
  if (b.type == type) return;
  Wake(id);
  for (uint32_t c = b.firstCollider; c != kNoSlot; c = colliders_[c].nextInBody)
    WakeAround(colliders_[c]);
  // A kinematic body turned dynamic starts at rest, as one moved by its
  // transform would.
  if (b.type == BodyType::Kinematic) {
    b.linearVelocity = glm::vec3(0.0f);
    b.angularVelocity = glm::vec3(0.0f);
  }
  // Tested against the old type, so it has to stand before the assignment below.
  if (b.type == BodyType::Dynamic) solver_.Forget(id);
  b.type = type;
  b.hasTarget = false;
  // Force and torque gathered under the old type are dropped, as is a pending kinematic target, so
  // neither carries over into the new type.
  b.force = b.torque = glm::vec3(0.0f);
  listDirty_ = gridDirty_ = true;
}

void World::SetMass(BodyId handle, float mass) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  // An unchanged mass returns before Wake, so setting the same value over and over does not keep a
  // body from falling asleep.
  if (bodies_[id].mass == mass) return;
  Wake(id);
  bodies_[id].mass = mass;
  UpdateMassProperties(bodies_[id], colliders_.data());
}

void World::SetConstraints(BodyId handle, uint8_t constraints) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  Body& b = bodies_[id];
  if (b.constraints != constraints) Wake(id);
  b.constraints = constraints;
  // The masks are applied to the present velocity as well, so motion along a newly constrained
  // axis ends now and not at the next velocity change.
  b.linearVelocity *= LinearMask(constraints);
  b.angularVelocity *= AngularMask(constraints);
}

void World::SetDamping(BodyId handle, float linear, float angular) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  bodies_[id].linearDamping = linear;
  bodies_[id].angularDamping = angular;
}

void World::SetPose(BodyId handle, glm::vec3 position, glm::quat rotation) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  assert(!locked_);
  Body& b = bodies_[id];
  Wake(id);
  // What rests on a static or kinematic body that jumps, or where it lands.
  if (b.type != BodyType::Dynamic && b.enabled)
    for (uint32_t c = b.firstCollider; c != kNoSlot; c = colliders_[c].nextInBody)
      WakeAround(colliders_[c]);
  // WakeAround takes its bounds from the pose the body has at the time of the call. The loop
  // before this line therefore covers the place being left and the one after it the place being
  // entered; neither can stand for both.
  b.position = position;
  b.rotation = glm::normalize(rotation);
  b.hasTarget = false;
  if (b.type != BodyType::Dynamic && b.enabled)
    for (uint32_t c = b.firstCollider; c != kNoSlot; c = colliders_[c].nextInBody)
      WakeAround(colliders_[c]);
  gridDirty_ = true;
}

void World::MoveKinematic(BodyId handle, glm::vec3 position, glm::quat rotation) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  Body& b = bodies_[id];
  if (b.type != BodyType::Kinematic) {
    SetPose(handle, position, rotation);
    return;
  }
  // Only the target is recorded and the pose stays as it is, so reading the position right after
  // this call still gives the old one. SetPose, SetType and SetEnabled cancel a target that is
  // still pending.
  b.hasTarget = true;
  b.targetPosition = position;
  b.targetRotation = glm::normalize(rotation);
}

void World::SetLinearVelocity(BodyId handle, glm::vec3 v) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  Body& b = bodies_[id];
  // Wake also resets stillTime on a body that is awake, so the test matters for callers that set
  // the same velocity again and again: without it the body could never count as still.
  if (v != b.linearVelocity) Wake(id);
  b.linearVelocity = v * LinearMask(b.constraints);
}

void World::SetAngularVelocity(BodyId handle, glm::vec3 w) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  Body& b = bodies_[id];
  if (w != b.angularVelocity) Wake(id);
  b.angularVelocity = w * AngularMask(b.constraints);
}

void World::AddForce(BodyId handle, glm::vec3 f, ForceMode mode) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  Body& b = bodies_[id];
  if (!b.enabled || b.type != BodyType::Dynamic) return;
  if (f != glm::vec3(0.0f)) Wake(id);
  // The first two modes add to b.force, the last two change the velocity at once. With mass 2 and
  // invMass 0.5, an f of 10 adds 10 as Force and 20 as Acceleration, while it adds 5 to the
  // velocity as Impulse and 10 as VelocityChange.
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

void World::AddForceAtPosition(BodyId handle, glm::vec3 f, glm::vec3 point, ForceMode mode) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  Body& b = bodies_[id];
  if (!b.enabled || b.type != BodyType::Dynamic) return;
  if (f != glm::vec3(0.0f)) Wake(id);
  // The lever arm runs from the centre of mass in world space, so a force through that point gives
  // no torque. For r = (1,0,0) and f = (0,0,2) the torque is (0,-2,0).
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
      // Scaling by the mass turns the wanted velocity change into an impulse, so both immediate
      // modes share one path.
      ApplyImpulseAt(b, f * b.mass, point);
      break;
  }
}

// Finds one point on the body to push, scales the force by that point's distance, and leaves
// waking and the meaning of the mode to AddForceAtPosition.
void World::AddExplosionForce(BodyId handle, float force, glm::vec3 center, float radius,
                              float upwardsModifier, ForceMode mode) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  Body& b = bodies_[id];
  if (!b.enabled || b.type != BodyType::Dynamic) return;
  // 1. The point of the body's colliders nearest the centre; the centre of
  // mass when the explosion is inside one or there is no collider.
  glm::vec3 point = WorldCom(b);
  // Starting at infinity lets the first solid collider win whatever its distance. If none is
  // enabled and solid, the point stays at the centre of mass.
  float best = INFINITY;
  bool inside = false;
  for (uint32_t cid = b.firstCollider; cid != kNoSlot; cid = colliders_[cid].nextInBody) {
    const Shape& c = colliders_[cid];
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
  // The falloff is linear: with radius 10 and distance 4 it is 0.6, and at the radius it reaches
  // 0. A radius of zero or less means no limit and full force at any distance.
  float falloff = radius > 0.0f ? 1.0f - d / radius : 1.0f;
  // 3. Push away from the lowered centre, at the point.
  glm::vec3 dir = point - (center - upwardsModifier * kUp);
  // The lowered centre bends only the direction; the falloff above used the real one. A point
  // level with the centre and 3 away, with a modifier of 4, is pushed along 0.6 sideways and 0.8
  // up.
  float len = glm::length(dir);
  // A point that coincides with the lowered centre has no direction of its own, and dividing by
  // its near-zero length would give garbage, so it is pushed straight up.
  dir = len > 1e-6f ? dir / len : kUp;
  AddForceAtPosition(handle, dir * (force * falloff), point, mode);
}

void World::SetEnabled(BodyId handle, bool enabled) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot) return;
  assert(!locked_);
  Body& b = bodies_[id];
  if (b.enabled == enabled) return;
  Wake(id);
  if (!enabled) {
    for (uint32_t c = b.firstCollider; c != kNoSlot; c = colliders_[c].nextInBody) {
      // Done while the body still counts as enabled, so that whatever rests on it wakes and
      // notices that the support is gone.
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
  // The order matters: SetPose wakes the surroundings only for an enabled body, so a static body
  // being switched on has to be enabled before it is placed.
  SetEnabled(id, enabled);
  SetPose(id, position, rotation);
}

// ---------------------------------------------------------------- colliders

ColliderId World::AddCollider(BodyId handle, const ColliderDef& def) {
  assert(!locked_);
  // The body is resolved before a collider slot is acquired, so a refused handle does not leave a
  // slot taken with no owner.
  const uint32_t body = BodySlot(handle);
  if (body == kNoSlot) return ColliderId{};
  const uint32_t id = colliders_.Acquire();
  if (id == kNoSlot) {
    RefuseId("collider", ColliderId{}, colliders_.size());
    return ColliderId{};
  }
  Shape& c = colliders_[id];
  c.enabled = def.enabled;
  c.isTrigger = def.isTrigger;
  c.shape = def.shape;
  // Layers are bit positions in 32-bit masks, so the value is wrapped into 0..31 to keep the
  // shifts valid: layer 35 becomes 3.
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
  if (b.firstCollider == kNoSlot) {
    b.firstCollider = id;
  } else {
    uint32_t last = b.firstCollider;
    while (colliders_[last].nextInBody != kNoSlot) last = colliders_[last].nextInBody;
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
  if (id == kNoSlot) return;
  assert(!locked_);
  Shape& c = colliders_[id];
  Body& b = bodies_[c.body];
  Wake(c.body);
  if (ColliderActive(c)) WakeAround(c);
  LeaveTriggers(id);
  if (b.firstCollider == id) {
    b.firstCollider = c.nextInBody;
  } else {
    // The walk has no test for the end of the list. It relies on every live collider being linked
    // from the body named in c.body.
    uint32_t k = b.firstCollider;
    while (colliders_[k].nextInBody != id) k = colliders_[k].nextInBody;
    colliders_[k].nextInBody = c.nextInBody;
  }
  c.nextInBody = kNoSlot;
  colliders_.Release(id);
  // Mass is worked out again only after the shape is unlinked, because the body's list is the way
  // to its colliders.
  UpdateMassProperties(b, colliders_.data());
  listDirty_ = gridDirty_ = true;
}

void World::SetColliderEnabled(ColliderId handle, bool enabled) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNoSlot) return;
  assert(!locked_);
  Shape& c = colliders_[id];
  if (c.enabled == enabled) return;
  Wake(c.body);
  if (!enabled) LeaveTriggers(id);
  c.enabled = enabled;
  // When switching off, the collider no longer counts as active, so the second condition is what
  // wakes its neighbours, provided that the body itself is enabled.
  if (ColliderActive(c) || (c.alive && bodies_[c.body].enabled)) WakeAround(c);
  listDirty_ = gridDirty_ = true;
}

void World::SetTrigger(ColliderId handle, bool isTrigger) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNoSlot) return;
  assert(!locked_);
  Shape& c = colliders_[id];
  if (c.isTrigger == isTrigger) return;
  Wake(c.body);
  if (ColliderActive(c)) WakeAround(c);
  // Overlaps recorded under the old role, as a trigger or as a visitor of one, no longer hold once
  // the flag flips.
  LeaveTriggers(id);
  c.isTrigger = isTrigger;
  UpdateMassProperties(bodies_[c.body], colliders_.data());
  listDirty_ = gridDirty_ = true;
}

void World::SetLayer(ColliderId handle, uint8_t layer) {
  const uint32_t id = ColliderSlot(handle);
  // Compared after the same wrapping that is used for storing, so asking for layer 35 on a
  // collider in layer 3 changes nothing and wakes nobody.
  if (id == kNoSlot || colliders_[id].layer == uint8_t(layer & 31)) return;
  Wake(colliders_[id].body);
  if (ColliderActive(colliders_[id])) WakeAround(colliders_[id]);
  colliders_[id].layer = uint8_t(layer & 31);
}

void World::SetUseGravity(BodyId handle, bool on) {
  const uint32_t id = BodySlot(handle);
  if (id == kNoSlot || bodies_[id].useGravity == on) return;
  Wake(id);
  bodies_[id].useGravity = on;
}

BodyId World::GetBody(ColliderId handle) const {
  const uint32_t id = ColliderSlot(handle);
  return id != kNoSlot ? BodyIdOf(colliders_[id].body) : BodyId{};
}

void World::SetRadius(ColliderId handle, float radius) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNoSlot) return;
  Shape& c = colliders_[id];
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
  if (id == kNoSlot) return;
  Shape& c = colliders_[id];
  if (c.halfExtents == halfExtents) return;
  Wake(c.body);
  // Woken with the old size and again with the new: a shrinking box may drop what lay on it, a
  // growing one may reach something new.
  if (ColliderActive(c)) WakeAround(c);
  c.halfExtents = halfExtents;
  if (ColliderActive(c)) WakeAround(c);
  UpdateMassProperties(bodies_[c.body], colliders_.data());
}

void World::SetLocalPose(ColliderId handle, glm::vec3 center, glm::quat rotation) {
  const uint32_t id = ColliderSlot(handle);
  if (id == kNoSlot) return;
  Shape& c = colliders_[id];
  // There is no test for an unchanged pose here, so each call wakes the body, even with the values
  // it already has.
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
  if (body == kNoSlot) return out;
  for (uint32_t c = bodies_[body].firstCollider; c != kNoSlot; c = colliders_[c].nextInBody)
    out.push_back(ColliderIdOf(c));
  return out;
}

void World::SetGravity(glm::vec3 g) {
  if (g == gravity_) return;
  gravity_ = g;
  WakeAll();
}

// Resets the body's rest timer and, if it was asleep, wakes its whole group by following
// nextAsleep, which forms a ring. With 3 to 7 to 9 and back to 3, waking 7 visits 7, 9 and 3, then
// stops because the next one is 7 again.
void World::Wake(uint32_t slot) {
  Body& first = bodies_[slot];
  first.stillTime = 0.0f;
  if (!first.asleep) return;
  // The whole group that fell asleep together wakes: its bodies held each
  // other up.
  for (uint32_t k = slot; k != kNoSlot;) {
    Body& b = bodies_[k];
    // Read before the link is cleared below, or the walk would end after one body.
    uint32_t next = b.nextAsleep;
    b.asleep = false;
    b.stillTime = 0.0f;
    b.nextAsleep = kNoSlot;
    k = next == slot ? kNoSlot : next;
  }
}

// Covers all slots, in use or not, and clears every link, so no ring has to be followed and none
// is left half undone.
void World::WakeAll() {
  for (uint32_t id = 0; id < bodies_.size(); ++id) {
    Body& b = bodies_[id];
    b.asleep = false;
    b.stillTime = 0.0f;
    b.nextAsleep = kNoSlot;
  }
}

void World::WakeIn(const Aabb& bounds) {
  // Sleeping bodies have not moved since the grid was built, so the grid
  // finds them even while it waits for a rebuild; its entries are checked
  // against the bodies as they are now.
  grid_.ForEachInBox(bounds.lo, bounds.hi, [&](uint32_t e) {
    // The entry may date from before a body was destroyed or its slot reused, hence the checks on
    // range, alive and asleep. Wake touches only bodies and not the grid, so calling it during the
    // walk is fine.
    const uint32_t slot = grid_.Body(e);
    if (slot >= bodies_.size() || !bodies_[slot].alive || !bodies_[slot].asleep) return;
    const GridSphere& s = grid_.Sphere(e);
    const glm::vec3 p(s.x, s.y, s.z);
    if (glm::all(glm::greaterThanEqual(p, bounds.lo)) && glm::all(glm::lessThanEqual(p, bounds.hi)))
      Wake(slot);
  });
}

void World::WakeAround(const Shape& c) {
  if (!c.alive) return;
  Aabb bounds = WorldBounds(c, bodies_[c.body]);
  // WakeIn tests sphere centres, not surfaces, so the box grows by the largest radius and a margin
  // for near contacts. With a largest radius of 0.5 and a speculative distance of 0.02 it grows by
  // 0.59 on each side.
  const glm::vec3 grow(maxRadius_ + 2.0f * def_.speculativeDistance + 0.05f);
  WakeIn({bounds.lo - grow, bounds.hi + grow});
}

void World::SetLayerCollision(int a, int b, bool collide) {
  // Compared before the masks change, so bodies wake only when the pair really switches. Both
  // layers must lie in 0..31, as they are used for shifts unwrapped.
  if (GetLayerCollision(a, b) != collide) WakeAll();
  if (collide) {
    // The relation is kept symmetric: for layers 2 and 5, bit 5 is set in mask 2 and bit 2 in mask
    // 5, so either mask can be asked.
    layerMask_[a] |= 1u << b;
    layerMask_[b] |= 1u << a;
  } else {
    layerMask_[a] &= ~(1u << b);
    layerMask_[b] &= ~(1u << a);
  }
}

// Drops the collider in both roles, as something inside a trigger and as a trigger itself. It is
// called without asking which role the collider has.
void World::LeaveTriggers(uint32_t id) {
  triggers_.Forget(id);
  triggers_.ForgetTrigger(id);
}

bool World::InGrid(const Shape& c) const {
  const Body& b = bodies_[c.body];
  // This compares addresses, so c must be a reference into colliders_; a copy would never match.
  return b.type == BodyType::Dynamic && b.sphere != kNoSlot && &colliders_[b.sphere] == &c;
}

// ---------------------------------------------------------------- lists and grid

void World::RefreshBodyList() {
  dynamic_.clear();
  surfaces_.clear();
  others_.clear();
  triggerList_.clear();
  kinematic_.clear();
  dynamicIds_.clear();
  // Slots are walked in ascending order, so each list comes out sorted by slot, and dynamicIds_
  // matches dynamic_ entry for entry.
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
    const Shape& c = colliders_[id];
    if (!ColliderActive(c)) continue;
    const Body& b = bodies_[c.body];
    if (c.isTrigger) triggerList_.push_back(id);
    // An active collider is either the sphere of a dynamic body, which the grid serves, or it goes
    // into others_. Query relies on this split to see each collider once.
    if (InGrid(c)) continue;
    others_.push_back(id);
    if (!c.isTrigger && b.type != BodyType::Dynamic) surfaces_.push_back(id);
  }
  // The cached pairs were made for the old lists, so they are given up together with them.
  pairCache_.Invalidate();
  listDirty_ = false;
}

void World::RefreshGrid() {
  // The lists come first, since the loop below reads dynamic_ to fill the grid.
  if (listDirty_) RefreshBodyList();
  grid_.Clear();
  maxRadius_ = 0.0f;
  for (uint32_t id : dynamic_) {
    const Body& b = bodies_[id];
    if (b.sphere == kNoSlot) continue;
    const Shape& c = colliders_[b.sphere];
    if (!c.enabled) continue;
    grid_.Add(id, b.sphere, WorldCenter(c, b), c.radius, c.layer, c.friction);
    maxRadius_ = std::max(maxRadius_, c.radius);
  }
  grid_.Build(def_.cellSize);
  gridDirty_ = false;
}

// The reference is to the world's own vector, which the next refresh of the lists rewrites, so
// copy it before creating or destroying bodies in a loop over it.
const std::vector<BodyId>& World::DynamicBodies() {
  if (listDirty_) RefreshBodyList();
  return dynamicIds_;
}

// ---------------------------------------------------------------- triggers

bool World::ShapesOverlap(const Shape& a, const Shape& b) const {
  const Body& ba = bodies_[a.body];
  const Body& bb = bodies_[b.body];
  if (a.shape == ShapeType::Sphere && b.shape == ShapeType::Sphere)
    return SphereOverlapsSphere(WorldCenter(a, ba), a.radius, WorldCenter(b, bb), b.radius);
  if (a.shape == ShapeType::Sphere)
    return SphereOverlapsBox(WorldCenter(a, ba), a.radius, WorldBox(b, bb));
  // With the sphere-first case handled above, this is a box against a sphere, and the arguments
  // are swapped to fit the same test.
  if (b.shape == ShapeType::Sphere)
    return SphereOverlapsBox(WorldCenter(b, bb), b.radius, WorldBox(a, ba));
  return BoxOverlapsBox(WorldBox(a, ba), WorldBox(b, bb));
}

// ---------------------------------------------------------------- queries

template <class F>
void World::Query(const Aabb& bounds, uint32_t layerMask, bool includeTriggers, F&& test,
                  std::vector<ColliderId>* out, int* count) {
  // This has to come before the search, which depends on the grid, others_ and maxRadius_ all
  // being current.
  if (gridDirty_ || listDirty_) RefreshGrid();
  if (out) out->clear();
  // slots_ is a member reused between calls, so queries on one world must not run at the same time
  // or from inside a test.
  slots_.clear();
  *count = 0;
  auto take = [&](uint32_t id) {
    const Shape& c = colliders_[id];
    if (!((layerMask >> c.layer) & 1u)) return;
    if (c.isTrigger && !includeTriggers) return;
    if (!test(c)) return;
    ++*count;
    if (out) slots_.push_back(id);
  };
  // The grid is searched by centre, so the box is widened by the largest radius to catch spheres
  // that reach in from outside. The exact test in take then drops the extra ones.
  grid_.ForEachInBox(bounds.lo - glm::vec3(maxRadius_), bounds.hi + glm::vec3(maxRadius_),
                     [&](uint32_t e) { take(grid_.ColliderOf(e)); });
  for (uint32_t id : others_) {
    const Shape& c = colliders_[id];
    if (!Overlaps(WorldBounds(c, bodies_[c.body]), bounds)) continue;
    take(id);
  }
  if (out) {
    // Sorting makes the result independent of the order in which the grid hands out its entries.
    // Without an output vector only the count is kept, and nothing is sorted.
    SortSlots(slots_);
    for (uint32_t slot : slots_) out->push_back(ColliderIdOf(slot));
  }
}

int World::OverlapSphere(glm::vec3 center, float radius, uint32_t layerMask,
                         std::vector<ColliderId>* out, bool includeTriggers) {
  Aabb bounds{center - glm::vec3(radius), center + glm::vec3(radius)};
  int count;
  Query(
      bounds, layerMask, includeTriggers,
      [&](const Shape& c) {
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
  // The rotation is normalized before it becomes a matrix, so that a quaternion slightly off unit
  // length does not skew the box.
  Obb box{center, glm::mat3_cast(glm::normalize(rotation)), halfExtents};
  int count;
  Query(
      BoundsOf(box), layerMask, includeTriggers,
      [&](const Shape& c) {
        const Body& b = bodies_[c.body];
        if (c.shape == ShapeType::Sphere)
          return SphereOverlapsBox(WorldCenter(c, b), c.radius, box);
        return BoxOverlapsBox(box, WorldBox(c, b));
      },
      out, &count);
  return count;
}

}  // namespace md::physics
