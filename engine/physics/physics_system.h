// The bridge between scene objects and the physics world: an engine module
// that, each fixed step, pushes kinematic and moved transforms into the world,
// steps it, writes dynamic poses back and delivers trigger events to the
// components of both objects. `Physics` holds the global settings and the
// overlap queries.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/world.h"

namespace md {

class Collider;
class Rigidbody;

class PhysicsSystem final : public EngineModule {
 public:
  // The system of the running engine; a new engine starts a new world.
  static PhysicsSystem& Get();
  physics::World& world() { return *world_; }

  void FixedStep(float dt) override;
  // Milliseconds the last fixed step took (the "physics_ms" figure).
  double lastStepMs() const { return lastStepMs_; }

  // The component of a collider id; nullptr when it has none (any more).
  Collider* ColliderOf(physics::ColliderId id) const;

 private:
  friend class Rigidbody;
  friend class Collider;
  friend class Physics;

  PhysicsSystem();
  void Reset(Engine* engine);
  void RegisterBody(Rigidbody* rb);
  void UnregisterBody(Rigidbody* rb);
  void RegisterCollider(Collider* c);
  void UnregisterCollider(Collider* c);
  // The fixed body that holds colliders of an object without a Rigidbody.
  physics::BodyId FixedBodyFor(Object* o);
  void ReleaseFixedBody(Object* o);
  void Deliver(Object* o, Collider* other, physics::TriggerPhase phase, Rigidbody* alsoOn);

  Engine* engine_ = nullptr;
  std::unique_ptr<physics::World> world_;
  std::vector<Rigidbody*> bodies_;    // by body id
  std::vector<Collider*> colliders_;  // by collider id
  struct Fixed {
    Object* object;
    physics::BodyId body;
    int users;
    glm::vec3 position;
    glm::quat rotation;
    uint64_t stamp = 0;  // Transform::ChangeStamp when position and rotation were last looked at
  };
  std::vector<Fixed> fixed_;
  std::unordered_map<Object*, size_t> fixedOf_;
  std::vector<Component*> scratch_;
  std::vector<Component*> targets_;
  // The ids of a query that fills a caller's list: room for every collider,
  // taken as they register at load, so that a query in play never allocates.
  std::vector<physics::ColliderId> queryIds_;
  bool delivering_ = false;
  double lastStepMs_ = 0.0;
  uint64_t engineId_ = 0;
};

// Global physics settings and queries, as the game uses them.
class Physics {
 public:
  static glm::vec3 gravity();
  static void SetGravity(glm::vec3 g);
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int a, int b);
  // Colliders (triggers included) overlapping the shape on layers in `mask`.
  static std::vector<Collider*> OverlapBox(glm::vec3 center, glm::vec3 halfExtents,
                                           glm::quat rotation = glm::quat(1, 0, 0, 0),
                                           uint32_t mask = 0xffffffffu);
  static std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius,
                                              uint32_t mask = 0xffffffffu);
  // The same into `results` (cleared first), which keeps its storage between
  // calls: a query that finds no more than last time allocates nothing.
  static int OverlapSphere(glm::vec3 center, float radius, std::vector<Collider*>& results,
                           uint32_t mask = 0xffffffffu);
  static int OverlapBoxCount(glm::vec3 center, glm::vec3 halfExtents,
                             glm::quat rotation = glm::quat(1, 0, 0, 0),
                             uint32_t mask = 0xffffffffu);
};

}  // namespace md
