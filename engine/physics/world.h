// The physics world: bodies, colliders, the step, trigger events and overlap
// queries. The world is locked while it steps; trigger events are buffered and
// read after the step.
#pragma once

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/contact_solver.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/shape.h"
#include "engine/physics/slot_pool.h"
#include "engine/physics/step_context.h"
#include "engine/physics/trigger.h"
#include "engine/physics/types.h"

namespace md::physics {

// Figures of the last step, for benchmarks and the stats line.
struct StepStats {
  uint32_t dynamicBodies = 0;
  uint32_t sphereContacts = 0;
  uint32_t surfaceContacts = 0;
  int colours = 0;
  uint32_t overflow = 0;
  uint32_t sleepingBodies = 0;
};

class World {
 public:
  explicit World(const WorldDef& def = WorldDef());

  // Bodies.
  BodyId CreateBody(const BodyDef& def);
  void DestroyBody(BodyId id);  // and its colliders
  // True for the id of a live body; false for kNoSlot, an unknown id, or the
  // stale id of a destroyed body (even once its slot holds another body).
  bool IsValid(BodyId id) const { return bodies_.IsLive(id); }

  BodyType GetType(BodyId id) const { return BodyAt(id).type; }
  void SetType(BodyId id, BodyType type);
  float GetMass(BodyId id) const { return BodyAt(id).mass; }
  void SetMass(BodyId id, float mass);
  bool GetUseGravity(BodyId id) const { return BodyAt(id).useGravity; }
  void SetUseGravity(BodyId id, bool on);
  uint8_t GetConstraints(BodyId id) const { return BodyAt(id).constraints; }
  void SetConstraints(BodyId id, uint8_t constraints);
  void FreeConstraints(BodyId id) { SetConstraints(id, kFreezeNone); }
  void SetDamping(BodyId id, float linear, float angular);

  glm::vec3 GetPosition(BodyId id) const { return BodyAt(id).position; }
  glm::quat GetRotation(BodyId id) const { return BodyAt(id).rotation; }
  glm::vec3 GetCenterOfMass(BodyId id) const { return WorldCom(BodyAt(id)); }
  // Moves a body at once (no velocity is derived).
  void SetPose(BodyId id, glm::vec3 position, glm::quat rotation);
  // Kinematic bodies: reach this pose at the end of the next step, moving at
  // the velocity that takes them there, so that what they touch is carried.
  void MoveKinematic(BodyId id, glm::vec3 position, glm::quat rotation);

  glm::vec3 GetLinearVelocity(BodyId id) const { return BodyAt(id).linearVelocity; }
  glm::vec3 GetAngularVelocity(BodyId id) const { return BodyAt(id).angularVelocity; }
  void SetLinearVelocity(BodyId id, glm::vec3 v);
  void SetAngularVelocity(BodyId id, glm::vec3 w);

  // Forces act on enabled dynamic bodies only.
  void AddForce(BodyId id, glm::vec3 force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(BodyId id, glm::vec3 force, glm::vec3 point,
                          ForceMode mode = ForceMode::Force);
  // Pushes away from `center`, falling off linearly to nothing at `radius`
  // (no falloff when radius is 0), from a point lowered by `upwardsModifier`,
  // applied at the body's collider point nearest the centre.
  void AddExplosionForce(BodyId id, float force, glm::vec3 center, float radius,
                         float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

  // A disabled body leaves the world: no contacts, no trigger events (an
  // overlap it had ends silently). Enabling puts it at the given pose.
  bool IsEnabled(BodyId id) const { return BodyAt(id).enabled; }
  void SetEnabled(BodyId id, bool enabled);
  void SetEnabled(BodyId id, bool enabled, glm::vec3 position, glm::quat rotation);

  // Colliders.
  ColliderId AddCollider(BodyId body, const ColliderDef& def);
  void RemoveCollider(ColliderId id);
  bool IsValidCollider(ColliderId id) const { return colliders_.IsLive(id); }
  BodyId GetBody(ColliderId id) const;
  ShapeType GetShape(ColliderId id) const { return ColliderAt(id).shape; }
  bool IsColliderEnabled(ColliderId id) const { return ColliderAt(id).enabled; }
  void SetColliderEnabled(ColliderId id, bool enabled);
  bool IsTrigger(ColliderId id) const { return ColliderAt(id).isTrigger; }
  void SetTrigger(ColliderId id, bool isTrigger);
  uint8_t GetLayer(ColliderId id) const { return ColliderAt(id).layer; }
  void SetLayer(ColliderId id, uint8_t layer);
  float GetRadius(ColliderId id) const { return ColliderAt(id).radius; }
  void SetRadius(ColliderId id, float radius);
  glm::vec3 GetHalfExtents(ColliderId id) const { return ColliderAt(id).halfExtents; }
  void SetHalfExtents(ColliderId id, glm::vec3 halfExtents);
  glm::vec3 GetLocalCenter(ColliderId id) const { return ColliderAt(id).center; }
  void SetLocalPose(ColliderId id, glm::vec3 center, glm::quat rotation);
  uint64_t GetUserData(ColliderId id) const { return ColliderAt(id).userData; }
  // The colliders of a body, in the order they were added.
  std::vector<ColliderId> GetColliders(BodyId body) const;

  // Layers: which pairs collide (all by default). Triggers obey it too.
  void SetLayerCollision(int a, int b, bool collide);
  bool GetLayerCollision(int a, int b) const { return (layerMask_[a] >> b) & 1u; }
  uint32_t LayerMask(int layer) const { return layerMask_[layer]; }

  // World settings.
  glm::vec3 GetGravity() const { return gravity_; }
  // A change of gravity wakes every sleeping body.
  void SetGravity(glm::vec3 g);
  const WorldDef& Settings() const { return def_; }

  // Sleeping: a dynamic body that stays still (with everything it touches)
  // for the world's sleep time stops moving and costs nothing until it is
  // touched by a moving body, pushed by a kinematic one, given a velocity,
  // force or pose, resized, or loses a support.
  bool IsSleeping(BodyId id) const { return BodyAt(id).asleep; }

  // Advances by dt, then buffers the trigger events of this step.
  void Step(float dt);
  const std::vector<TriggerEvent>& TriggerEvents() const { return events_; }
  const StepStats& Stats() const { return stats_; }
  // The contacts of the last step; their bodies are slots (SlotOf an id).
  const std::vector<Contact>& Contacts() const { return solver_.contacts; }

  // Queries: colliders whose shape overlaps, on layers in `layerMask`, in
  // ascending slot order. The Count versions only count.
  int OverlapSphere(glm::vec3 center, float radius, uint32_t layerMask,
                    std::vector<ColliderId>* out, bool includeTriggers = true);
  int OverlapBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation, uint32_t layerMask,
                 std::vector<ColliderId>* out, bool includeTriggers = true);
  int CountOverlapSphere(glm::vec3 c, float r, uint32_t mask) {
    return OverlapSphere(c, r, mask, nullptr);
  }
  int CountOverlapBox(glm::vec3 c, glm::vec3 e, glm::quat q, uint32_t mask) {
    return OverlapBox(c, e, q, mask, nullptr);
  }

  // Enabled dynamic bodies in slot order, sleeping ones included: whose poses
  // a step can change.
  const std::vector<BodyId>& DynamicBodies();

 private:
  // The slot of a live body's or collider's id. A stale or unknown id is the
  // caller's fault: asserted in debug builds; in release builds the call is
  // refused (kNoSlot: do nothing, read defaults).
  uint32_t BodySlot(BodyId id) const {
    if (IsValid(id)) [[likely]]
      return SlotOf(id);
    return RefuseId("body", id, bodies_.size());
  }
  uint32_t ColliderSlot(ColliderId id) const {
    if (IsValidCollider(id)) [[likely]]
      return SlotOf(id);
    return RefuseId("collider", id, colliders_.size());
  }
  template <class Kind>
  uint32_t RefuseId(const char* kind, Id<Kind> id, size_t slots) const;
  const Body& BodyAt(BodyId id) const {
    const uint32_t s = BodySlot(id);
    return s != kNoSlot ? bodies_[s] : kNoBody;
  }
  const Shape& ColliderAt(ColliderId id) const {
    const uint32_t s = ColliderSlot(id);
    return s != kNoSlot ? colliders_[s] : kNoShape;
  }
  BodyId BodyIdOf(uint32_t slot) const { return bodies_.IdOf<BodyId>(slot); }
  ColliderId ColliderIdOf(uint32_t slot) const { return colliders_.IdOf<ColliderId>(slot); }
  static const Body kNoBody;
  static const Shape kNoShape;

  bool ColliderActive(const Shape& c) const {
    return c.alive && c.enabled && bodies_[c.body].enabled;
  }
  bool InGrid(const Shape& c) const;
  void LeaveTriggers(uint32_t slot);
  // Wakes a body and the group it fell asleep with.
  void Wake(uint32_t slot);
  void WakeAll();
  // Wakes the sleeping spheres whose centres lie within `bounds`.
  void WakeIn(const Aabb& bounds);
  // Wakes what rests on or against a collider that goes away, moves or changes.
  void WakeAround(const Shape& c);
  void RefreshGrid();
  void RefreshBodyList();

  // The stages of a step, in their order (world_step.cpp), each in a file
  // of its own.
  void MoveKinematicBodies();  // step_kinematic.cpp
  void WakeAhead(const Body& b, float dt);
  void ReserveStepLists();  // step_states.cpp
  void LoadBodyStates();
  void FindContacts(float dt);  // step_contacts.cpp
  float MeasureReach(float dt);
  void FindSlowPairContacts();
  void TestSortedPairs(std::vector<uint64_t>& pairs);
  void TestPairs(const uint64_t* from, const uint64_t* to, std::vector<Contact>& out,
                 std::vector<uint32_t>& wake) const;
  void FindSurfaceContacts(float dt, float maxReach);  // step_surfaces.cpp
  void SurfaceContacts(uint32_t shape, float dt, float maxReach);
  void SolveSubsteps();  // step_solve.cpp
  void Integrate(bool positions, bool velocities);
  void WritePoses();           // step_poses.cpp
  void UpdateSleep(float dt);  // step_sleep.cpp
  bool MarkStill(float dt);
  void SleepGroups();
  void UpdateTriggers();  // step_triggers.cpp
  void SortSlots(std::vector<uint32_t>& slots);
  void CountStats();
  bool ShapesOverlap(const Shape& a, const Shape& b) const;
  template <class F>
  void Query(const Aabb& bounds, uint32_t layerMask, bool includeTriggers, F&& test,
             std::vector<ColliderId>* out, int* count);

  WorldDef def_;
  glm::vec3 gravity_;
  bool locked_ = false;
  bool gridDirty_ = true;
  bool listDirty_ = true;
  float lastSubstep_ = 0.0f;

  SlotPool<Body> bodies_;
  SlotPool<Shape> colliders_;
  uint32_t layerMask_[32];

  // Rebuilt when bodies or colliders change.
  std::vector<uint32_t> dynamic_;   // slots
  std::vector<BodyId> dynamicIds_;  // the same bodies' ids
  // Slots, as every list below.
  std::vector<uint32_t> surfaces_;  // static and kinematic shapes that collide
  std::vector<uint32_t> others_;    // active colliders outside the grid
  std::vector<uint32_t> triggerList_;
  std::vector<uint32_t> kinematic_;
  float maxRadius_ = 0.0f;
  std::vector<uint32_t> inside_;
  std::vector<uint32_t> slots_;     // a query's hits
  std::vector<uint64_t> slotBits_;  // SortSlots' bit per collider slot

  BroadPhase grid_;
  PairCache pairCache_;  // the grid's slow pairs, kept from step to step
  StepContext ctx_;
  ContactSolver solver_;
  Triggers triggers_;                 // by slot
  std::vector<TriggerEvent> events_;  // this step's, by id
  StepStats stats_;
};

}  // namespace md::physics
