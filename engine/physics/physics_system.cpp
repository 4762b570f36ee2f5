#include "engine/physics/physics_system.h"

#include <chrono>
#include <cstring>

#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/rigidbody.h"

namespace md {

namespace {
// Bit for bit (a zero's sign included), as the write-back would use them.
template <class V>
bool SameBits(const V& a, const V& b) {
  static_assert(sizeof(V) % sizeof(float) == 0);
  return std::memcmp(&a, &b, sizeof(V)) == 0;
}

// The parent's side of a pose write, made once for the bodies that share a
// parent (the balls under the launcher): the very values SetPosition and
// SetRotation derive from it, while it and its own parents are unchanged.
struct ParentFrame {
  const Transform* parent = nullptr;
  uint64_t stamp = 0;
  glm::mat4 toLocal{1.f}, toWorld{1.f};
  glm::quat inverseRotation{1.f, 0.f, 0.f, 0.f};
};

// Transform::SetPositionAndRotation with the read back of the pose the
// transform then gives (position() and rotation()), step for step the same
// arithmetic, the parent's side taken from `f`.
void WritePose(Transform& t, ParentFrame& f, const glm::vec3& position, const glm::quat& rotation,
               glm::vec3& positionNow, glm::quat& rotationNow) {
  const Transform* p = t.parent();
  if (!p) {
    t.SetLocalPosition(position);
    t.SetLocalRotation(rotation);  // normalised there
    positionNow = t.localPosition();
    rotationNow = t.localRotation();
    return;
  }
  if (f.parent != p || !p->UnchangedSince(f.stamp)) {
    f.parent = p;
    f.toLocal = p->worldToLocalMatrix();
    f.toWorld = p->localToWorldMatrix();
    f.inverseRotation = glm::inverse(p->rotation());
    f.stamp = Transform::ChangeStamp();
  }
  t.SetLocalPosition(glm::vec3(f.toLocal * glm::vec4(position, 1.f)));
  t.SetLocalRotation(f.inverseRotation * rotation);  // normalised there
  positionNow = glm::vec3(f.toWorld * glm::vec4(t.localPosition(), 1.f));
  glm::quat r = t.localRotation();
  for (const Transform* a = p; a; a = a->parent()) r = a->localRotation() * r;
  rotationNow = r;
}
}  // namespace

PhysicsSystem::PhysicsSystem() : world_(std::make_unique<physics::World>()) {}

PhysicsSystem& PhysicsSystem::Get() {
  static PhysicsSystem s;
  Engine* e = Engine::current();
  // A new engine may sit where an old one was: its id tells them apart.
  // It joins each engine's frame once, when it first meets it: this is
  // called for every body's sync, so the module list is not searched here.
  const uint64_t id = e ? e->id() : 0;
  if (id != s.engineId_) {
    s.Reset(e);
    if (e) e->AddModule(&s);
  }
  return s;
}

void PhysicsSystem::Reset(Engine* engine) {
  // A new engine (a new run or a test): a fresh world with the usual gravity.
  // The old engine's components left the old world as they were destroyed.
  engine_ = engine;
  engineId_ = engine ? engine->id() : 0;
  world_ = std::make_unique<physics::World>(physics::WorldDef());
  bodies_.clear();
  colliders_.clear();
  fixed_.clear();
  fixedOf_.clear();
}

Collider* PhysicsSystem::ColliderOf(physics::ColliderId id) const {
  const uint32_t s = physics::SlotOf(id);
  Collider* c = s < colliders_.size() ? colliders_[s] : nullptr;
  return c && c->id_ == id ? c : nullptr;
}

// Components by slot of their world ids.
void PhysicsSystem::RegisterBody(Rigidbody* rb) {
  const uint32_t s = physics::SlotOf(rb->id_);
  if (bodies_.size() <= s) bodies_.resize(s + 1, nullptr);
  bodies_[s] = rb;
}

void PhysicsSystem::UnregisterBody(Rigidbody* rb) {
  // Its colliders go with the world body.
  for (physics::ColliderId c : world_->GetColliders(rb->id_)) {
    if (Collider* component = ColliderOf(c)) {
      component->id_ = {};
      colliders_[physics::SlotOf(c)] = nullptr;
    }
  }
  world_->DestroyBody(rb->id_);
  bodies_[physics::SlotOf(rb->id_)] = nullptr;
}

void PhysicsSystem::RegisterCollider(Collider* c) {
  const uint32_t s = physics::SlotOf(c->id_);
  if (colliders_.size() <= s) colliders_.resize(s + 1, nullptr);
  colliders_[s] = c;
  if (queryIds_.capacity() < colliders_.capacity()) queryIds_.reserve(colliders_.capacity());
}

void PhysicsSystem::UnregisterCollider(Collider* c) {
  world_->RemoveCollider(c->id_);
  colliders_[physics::SlotOf(c->id_)] = nullptr;
  if (!c->rigidbody_) ReleaseFixedBody(c->gameObject());
}

physics::BodyId PhysicsSystem::FixedBodyFor(Object* o) {
  auto it = fixedOf_.find(o);
  if (it != fixedOf_.end()) {
    ++fixed_[it->second].users;
    return fixed_[it->second].body;
  }
  glm::vec3 p = o->transform().position();
  glm::quat q = o->transform().rotation();
  // Kinematic, so that moving the object pushes what it touches.
  physics::BodyId b = world_->CreateBody(
      {.type = physics::BodyType::Kinematic, .position = p, .rotation = q, .useGravity = false});
  fixedOf_[o] = fixed_.size();
  fixed_.push_back({o, b, 1, p, q});
  return b;
}

void PhysicsSystem::ReleaseFixedBody(Object* o) {
  auto it = fixedOf_.find(o);
  if (it == fixedOf_.end()) return;
  size_t i = it->second;
  if (--fixed_[i].users > 0) return;
  world_->DestroyBody(fixed_[i].body);
  fixedOf_.erase(it);
  // Keep the list dense and in creation order.
  fixed_.erase(fixed_.begin() + long(i));
  for (size_t k = i; k < fixed_.size(); ++k) fixedOf_[fixed_[k].object] = k;
}

void PhysicsSystem::FixedStep(float dt) {
  auto t0 = std::chrono::steady_clock::now();
  physics::World& w = *world_;

  // 1. Settings and shapes changed on the components since the last step.
  for (Rigidbody* rb : bodies_)
    if (rb) rb->SyncSettings();
  for (Collider* c : colliders_)
    if (c && c->isActiveAndEnabled()) c->SyncFromObject();

  // 2. Transforms into the world: kinematic bodies move to theirs, objects
  // without a body follow theirs, dynamic bodies the game moved jump there.
  for (Rigidbody* rb : bodies_) {
    if (!rb || !rb->isActiveAndEnabled()) continue;
    const Transform& t = rb->transform();
    // Nothing in its chain changed since the written pose was read from it:
    // the transform gives that pose again, so the game did not move it.
    if (!rb->isKinematic && t.UnchangedSince(rb->writtenStamp_)) continue;
    glm::vec3 p = t.position();
    glm::quat q = t.rotation();
    if (rb->isKinematic) {
      w.MoveKinematic(rb->id_, p, q);
      rb->simulated_ = false;
    } else if (p != rb->writtenPosition_ || q != rb->writtenRotation_) {
      // Carried along by a moved parent without being moved itself (a ball
      // caught in a cup that sinks): a body the world has been simulating
      // stays where the world has it, so the parent's colliders sweep
      // against it as they do against any body, instead of the body jumping
      // ahead into them. A body that was kinematic until now starts where
      // its transform is.
      if (rb->simulated_ && t.parent() && t.localPosition() == rb->writtenLocalPosition_ &&
          t.localRotation() == rb->writtenLocalRotation_)
        continue;
      w.SetPose(rb->id_, p, q);
      rb->writtenPosition_ = p, rb->writtenRotation_ = q;
      rb->writtenStamp_ = Transform::ChangeStamp();
      rb->fedValid_ = false;  // the world's pose is the game's now
    }
  }
  for (Fixed& f : fixed_) {
    if (!f.object->activeInHierarchy()) continue;
    const Transform& t = f.object->transform();
    if (t.UnchangedSince(f.stamp)) continue;  // where it was at the last look
    glm::vec3 p = t.position();
    glm::quat q = t.rotation();
    f.stamp = Transform::ChangeStamp();
    if (p == f.position && q == f.rotation) continue;
    w.MoveKinematic(f.body, p, q);
    f.position = p, f.rotation = q;
  }

  // 3. Step.
  w.Step(dt);

  // 4. Dynamic poses back to the transforms.
  ParentFrame parentFrame;
  for (Rigidbody* rb : bodies_) {
    if (!rb || rb->isKinematic || !rb->isActiveAndEnabled()) continue;
    Transform& t = rb->transform();
    const glm::vec3 p = w.GetPosition(rb->id_);
    const glm::quat q = w.GetRotation(rb->id_);
    // A body the world left where the last write put it (asleep, or resting
    // on a surface), under a chain nobody changed since: the write would
    // give the transform the very values it holds.
    if (rb->fedValid_ && rb->simulated_ && SameBits(p, rb->fedPosition_) &&
        SameBits(q, rb->fedRotation_) && t.UnchangedSince(rb->writtenStamp_))
      continue;
    // Read back: what the transform holds after its own arithmetic.
    WritePose(t, parentFrame, p, q, rb->writtenPosition_, rb->writtenRotation_);
    rb->writtenLocalPosition_ = t.localPosition();
    rb->writtenLocalRotation_ = t.localRotation();
    rb->writtenStamp_ = Transform::ChangeStamp();
    rb->fedPosition_ = p, rb->fedRotation_ = q;
    rb->fedValid_ = true;
    rb->simulated_ = true;
  }

  // 5. Trigger events to the components of both objects.
  for (const physics::TriggerEvent& e : w.TriggerEvents()) {
    Collider* trigger = ColliderOf(e.trigger);
    Collider* other = ColliderOf(e.other);
    if (!trigger || !other || !trigger->isActiveAndEnabled() || !other->isActiveAndEnabled())
      continue;
    Deliver(trigger->gameObject(), other, e.phase, trigger->attachedRigidbody());
    if (!trigger->isActiveAndEnabled() || !other->isActiveAndEnabled()) continue;
    Deliver(other->gameObject(), trigger, e.phase, other->attachedRigidbody());
  }
  lastStepMs_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void PhysicsSystem::Deliver(Object* o, Collider* other, physics::TriggerPhase phase,
                            Rigidbody* alsoOn) {
  // Only the components that have a handler of this phase: a ball's
  // renderer, body and collider hear none (stay events come every step for
  // every ball in a trigger).
  const uint8_t hears = phase == physics::TriggerPhase::Enter  ? Component::kCallsTriggerEnter
                        : phase == physics::TriggerPhase::Stay ? Component::kCallsTriggerStay
                                                               : Component::kCallsTriggerExit;
  scratch_.clear();
  for (const auto& c : o->components())
    if (c->HasOwn(hears)) scratch_.push_back(c.get());
  if (alsoOn && alsoOn->gameObject() != o)
    for (const auto& c : alsoOn->gameObject()->components())
      if (c->HasOwn(hears)) scratch_.push_back(c.get());
  if (scratch_.empty()) return;
  // A callback may add components or deliver nothing more: call a snapshot,
  // kept in a reused buffer (stay events come every step for every ball in a
  // trigger, so this runs often).
  std::vector<Component*> nested;
  std::vector<Component*>& targets = delivering_ ? nested : targets_;
  targets.assign(scratch_.begin(), scratch_.end());
  const bool outer = !delivering_;
  delivering_ = true;
  for (Component* c : targets) {
    switch (phase) {
      case physics::TriggerPhase::Enter:
        c->OnTriggerEnter(other);
        break;
      case physics::TriggerPhase::Stay:
        c->OnTriggerStay(other);
        break;
      case physics::TriggerPhase::Exit:
        c->OnTriggerExit(other);
        break;
    }
  }
  if (outer) delivering_ = false;
}

// ---------------------------------------------------------------- Physics

glm::vec3 Physics::gravity() {
  return PhysicsSystem::Get().world().GetGravity();
}
void Physics::SetGravity(glm::vec3 g) {
  PhysicsSystem::Get().world().SetGravity(g);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  PhysicsSystem::Get().world().SetLayerCollision(a & 31, b & 31, !ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
  return !PhysicsSystem::Get().world().GetLayerCollision(a & 31, b & 31);
}

namespace {
std::vector<Collider*> ToColliders(const std::vector<physics::ColliderId>& ids) {
  PhysicsSystem& ps = PhysicsSystem::Get();
  std::vector<Collider*> out;
  out.reserve(ids.size());
  for (physics::ColliderId id : ids)
    if (Collider* c = ps.ColliderOf(id)) out.push_back(c);
  return out;
}
}  // namespace

std::vector<Collider*> Physics::OverlapBox(glm::vec3 center, glm::vec3 halfExtents,
                                           glm::quat rotation, uint32_t mask) {
  std::vector<physics::ColliderId> ids;
  PhysicsSystem::Get().world().OverlapBox(center, halfExtents, rotation, mask, &ids);
  return ToColliders(ids);
}

std::vector<Collider*> Physics::OverlapSphere(glm::vec3 center, float radius, uint32_t mask) {
  std::vector<physics::ColliderId> ids;
  PhysicsSystem::Get().world().OverlapSphere(center, radius, mask, &ids);
  return ToColliders(ids);
}

int Physics::OverlapSphere(glm::vec3 center, float radius, std::vector<Collider*>& results,
                           uint32_t mask) {
  PhysicsSystem& ps = PhysicsSystem::Get();
  ps.world().OverlapSphere(center, radius, mask, &ps.queryIds_);
  results.clear();
  for (physics::ColliderId id : ps.queryIds_)
    if (Collider* c = ps.ColliderOf(id)) results.push_back(c);
  return int(results.size());
}

int Physics::OverlapBoxCount(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
                             uint32_t mask) {
  return PhysicsSystem::Get().world().CountOverlapBox(center, halfExtents, rotation, mask);
}

// ---------------------------------------------------------------- scene section

namespace {

glm::vec3 ReadVec3(const nlohmann::json& j) {
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

}  // namespace

// "physics": {"gravity": [0, -9.81, 0], "fixedDeltaTime": 0.02,
//             "ignoreLayerCollisions": [[10, 13], ...]}
void RegisterPhysicsSection() {
  auto validate = [](const nlohmann::json& j, const std::string& file) {
    auto fail = [&](const std::string& what) { throw SceneError(file + ": physics: " + what); };
    for (auto& [key, value] : j.items()) {
      if (key == "gravity") {
        if (!value.is_array() || value.size() != 3 || !value[0].is_number() ||
            !value[1].is_number() || !value[2].is_number())
          fail("gravity: expected three numbers");
      } else if (key == "fixedDeltaTime") {
        if (!value.is_number() || value.get<double>() <= 0.0)
          fail("fixedDeltaTime: expected a positive number");
      } else if (key == "ignoreLayerCollisions") {
        if (!value.is_array()) fail("ignoreLayerCollisions: expected pairs of layers");
        for (const auto& pair : value)
          if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
              !pair[1].is_number_integer() || pair[0].get<int>() < 0 || pair[0].get<int>() > 31 ||
              pair[1].get<int>() < 0 || pair[1].get<int>() > 31)
            fail("ignoreLayerCollisions: expected pairs of layers 0..31");
      } else {
        fail("unknown field " + key);
      }
    }
  };
  auto apply = [](const nlohmann::json& j) {
    if (j.contains("gravity")) Physics::SetGravity(ReadVec3(j["gravity"]));
    if (j.contains("fixedDeltaTime")) Time::SetFixedDeltaTime(j["fixedDeltaTime"].get<float>());
    if (j.contains("ignoreLayerCollisions"))
      for (const auto& pair : j["ignoreLayerCollisions"])
        Physics::IgnoreLayerCollision(pair[0].get<int>(), pair[1].get<int>(), true);
  };
  DeclareSceneSection("physics", validate, apply);
  SetGauge("physics_ms", [] { return PhysicsSystem::Get().lastStepMs(); });
}

}  // namespace md
