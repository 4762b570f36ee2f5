// Small helpers for scripting a physics world step by step.
#pragma once

#include <string>
#include <vector>

#include "engine/physics/world.h"

namespace md::physics::testing {

// Seconds per step: 50 steps make one second.
inline constexpr float kDt = 0.02f;
// The quaternion constructor takes w first, so this is no rotation.
inline const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

inline World MakeWorld(glm::vec3 gravity = {0.0f, -19.62f, 0.0f}) {
  WorldDef def;
  def.gravity = gravity;
  return World(def);
}

// Takes half extents: a centre at y -0.25 with a half height of 0.25 puts the top at 0. Returns
// the collider's id, the one trigger events carry, not the body's.
inline ColliderId AddStaticBox(World& w, glm::vec3 center, glm::vec3 half, bool trigger = false,
                               uint8_t layer = 0) {
  BodyId b = w.CreateBody({.type = BodyType::Static, .position = center});
  ColliderDef d = ColliderDef::Box(half);
  d.isTrigger = trigger;
  d.layer = layer;
  return w.AddCollider(b, d);
}

inline BodyId AddBall(World& w, glm::vec3 at, float radius = 0.5f, uint8_t layer = 13,
                      uint8_t constraints = kFreezeNone) {
  BodyDef d;
  d.position = at;
  d.constraints = constraints;
  BodyId b = w.CreateBody(d);
  ColliderDef c = ColliderDef::Sphere(radius);
  c.layer = layer;
  w.AddCollider(b, c);
  return b;
}

// The body must have at least one collider, as AddBall gives it; the first one is returned.
inline ColliderId SphereOf(const World& w, BodyId b) {
  return w.GetColliders(b).front();
}

// An id as the event texts show it.
inline std::string IdText(ColliderId id) {
  return std::to_string(id.bits);
}

// The events of one step as text, e.g. "enter 3 7, stay 3 8".
inline std::string EventsText(const World& w) {
  // Keeps the world's event order, and stays empty for a step without events.
  std::string out;
  for (const TriggerEvent& e : w.TriggerEvents()) {
    if (!out.empty()) out += ", ";
    out += e.phase == TriggerPhase::Enter  ? "enter "
           : e.phase == TriggerPhase::Stay ? "stay "
                                           : "exit ";
    out += IdText(e.trigger) + " " + IdText(e.other);
  }
  return out;
}

}  // namespace md::physics::testing
