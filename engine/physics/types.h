// Public value types of the physics world: ids, enums and the definitions that
// create bodies and colliders.
#pragma once

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <type_traits>

namespace md::physics {

// Handles of bodies and colliders: a slot in the world's arrays and the
// slot's generation. Freed slots are reused, most recently freed first, under
// the next generation, so an id kept past its body's end is stale rather than
// a handle on whatever took its place: the world asserts on it in debug builds
// and refuses it in release builds. The two kinds are distinct types, and a
// default (or zeroed) id is null: it names nothing.
inline constexpr int kSlotBits = 20;
inline constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1u;
inline constexpr uint32_t kGenerationMask = 0xfffu;
// Slot numbers run below this; kNoSlot ends the world's slot lists.
inline constexpr uint32_t kMaxSlots = kSlotMask;
inline constexpr uint32_t kNoSlot = 0xffffffffu;

template <class Kind>
struct Id {
  // Generation in the high 12 bits, slot + 1 in the low 20: zero is null.
  uint32_t bits = 0;

  static constexpr Id Make(uint32_t slot, uint32_t generation) {
    return Id{(generation & kGenerationMask) << kSlotBits | ((slot + 1u) & kSlotMask)};
  }
  constexpr bool IsNull() const { return bits == 0; }
  constexpr explicit operator bool() const { return bits != 0; }
  // The slot: dense, for tables kept beside the world's (kNoSlot for null).
  constexpr uint32_t Slot() const { return (bits & kSlotMask) - 1u; }
  constexpr uint32_t Generation() const { return bits >> kSlotBits; }
  friend constexpr bool operator==(Id, Id) = default;
  friend constexpr bool operator<(Id a, Id b) { return a.bits < b.bits; }
};

using BodyId = Id<struct BodyKind>;
using ColliderId = Id<struct ColliderKind>;
static_assert(!std::is_convertible_v<ColliderId, BodyId> &&
                  !std::is_convertible_v<BodyId, ColliderId>,
              "a collider's id never passes for a body's");
static_assert(BodyId{}.IsNull() && ColliderId{}.IsNull(), "a default id names nothing");

inline constexpr uint32_t SlotOf(BodyId id) {
  return id.Slot();
}
inline constexpr uint32_t SlotOf(ColliderId id) {
  return id.Slot();
}
inline constexpr uint32_t GenerationOf(BodyId id) {
  return id.Generation();
}
inline constexpr uint32_t GenerationOf(ColliderId id) {
  return id.Generation();
}

enum class BodyType : uint8_t { Static, Kinematic, Dynamic };

// How AddForce interprets its vector. Force and Acceleration act over the next
// step; Impulse and VelocityChange change the velocity at once.
enum class ForceMode : uint8_t { Force, Acceleration, Impulse, VelocityChange };

// Per-axis freezes in world axes, combined as a bit mask.
enum Constraint : uint8_t {
  kFreezeNone = 0,
  kFreezePositionX = 1 << 0,
  kFreezePositionY = 1 << 1,
  kFreezePositionZ = 1 << 2,
  kFreezeRotationX = 1 << 3,
  kFreezeRotationY = 1 << 4,
  kFreezeRotationZ = 1 << 5,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

enum class ShapeType : uint8_t { Sphere, Box };

struct BodyDef {
  BodyType type = BodyType::Dynamic;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 linearVelocity{0.0f};
  glm::vec3 angularVelocity{0.0f};
  float mass = 1.0f;
  float linearDamping = 0.0f;
  float angularDamping = 0.05f;
  bool useGravity = true;
  uint8_t constraints = kFreezeNone;
  bool enabled = true;
};

struct ColliderDef {
  ShapeType shape = ShapeType::Sphere;
  glm::vec3 center{0.0f};                      // in the body's frame
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // boxes only, in the body's frame
  glm::vec3 halfExtents{0.5f};                 // boxes
  float radius = 0.5f;                         // spheres
  bool isTrigger = false;
  bool enabled = true;
  uint8_t layer = 0;  // 0..31
  float friction = 0.6f;
  uint64_t userData = 0;

  static ColliderDef Sphere(float radius, glm::vec3 center = glm::vec3(0.0f)) {
    ColliderDef d;
    d.shape = ShapeType::Sphere;
    d.radius = radius;
    d.center = center;
    return d;
  }
  static ColliderDef Box(glm::vec3 halfExtents, glm::vec3 center = glm::vec3(0.0f),
                         glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
    ColliderDef d;
    d.shape = ShapeType::Box;
    d.halfExtents = halfExtents;
    d.center = center;
    d.rotation = rotation;
    return d;
  }
};

struct WorldDef {
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  int substeps = 8;
  float positionCorrection = 0.2f;    // share of an overlap removed per substep
  float maxPushSpeed = 3.0f;          // overlaps move apart at most this fast
  float speculativeDistance = 0.02f;  // contact margin at rest; grows with speed x step
  float cellSize = 1.1f;              // grid cell; spheres up to cellSize/2 take the fast path
  // A kinematic body whose target needs more than this speed (units/s) or
  // turn (radians/s) is put there at once, like a pose change: a jump.
  float maxKinematicSpeed = 200.0f;
  float maxKinematicTurn = 30.0f;
  // The contact solver's widest lane group: 16 (AVX-512), 8 (AVX2) or 4,
  // and no wider than the processor has. The results are the same bit for
  // bit at every width.
  int lanes = 16;
  // Bodies that stay still for `sleepTime` seconds leave the solver until
  // something touches, pushes or changes them.
  bool sleeping = true;
  float sleepSpeed = 0.05f;  // below this (linear, and angular x radius) a body is still
  float sleepTime = 0.5f;
};

enum class TriggerPhase : uint8_t { Enter, Stay, Exit };

struct TriggerEvent {
  ColliderId trigger;
  ColliderId other;
  TriggerPhase phase;
};

}  // namespace md::physics
