/*
 * Links components to the current engine and copies object trees. Enabling, routines, delayed
 * calls and destruction are checked here and then handed to the engine, which keeps the lists and
 * queues; without a current engine those requests change nothing but a component's enabled flag.
 * Copying goes in fixed stages: clone the whole subtree detached, remap its references, call
 * OnLoaded, attach it, then activate it.
 */
#include "engine/core/component.h"

#include <spdlog/spdlog.h>

#include "engine/core/engine.h"
#include "engine/core/registry.h"

namespace md {

Component::~Component() {
  // The engine's lists hold raw pointers, so a component must be taken out of them before its
  // memory goes.
  if (Engine* e = Engine::current()) e->ComponentGone(this);
}

bool Component::HasOwn(uint8_t bits) const {
  return !type_ || (type_->callbacks & bits) != 0;
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Engine* e = Engine::current();
  // On an inactive object only the flag changes; no callback runs from here.
  if (!e || !object_ || !object_->activeInHierarchy()) return;
  if (enabled && !onEnableCalled_) {
    if (!awoken_) {
      // Set before the call, so that an Awake which toggles its own component cannot run Awake a
      // second time.
      awoken_ = true;
      Awake();
    }
    e->ComponentEnabled(this);
  } else if (!enabled && onEnableCalled_) {
    e->ComponentDisabled(this);
  }
}

void Component::StartRoutine(std::string_view name, Routine routine) {
  Engine* e = Engine::current();
  if (!e) return;
  if (!object_ || !object_->activeInHierarchy()) {
    spdlog::warn("routine '{}' not started: object '{}' is inactive", name,
                 object_ ? object_->name : std::string("?"));
    return;
  }
  e->StartRoutine(this, name, std::move(routine));
}

void Component::StopRoutine(std::string_view name) {
  if (Engine* e = Engine::current()) e->StopRoutine(this, name);
}
void Component::StopAllRoutines() {
  if (Engine* e = Engine::current()) e->StopAllRoutines(this);
}
bool Component::IsRoutineRunning(std::string_view name) const {
  Engine* e = Engine::current();
  return e && e->IsRoutineRunning(this, name);
}
void Component::Invoke(const std::string& op, float delay) {
  if (Engine* e = Engine::current()) e->Invoke(this, op, delay);
}

void Destroy(Object* object) {
  if (!object || object->isDestroyed()) return;
  if (Engine* e = Engine::current()) e->ScheduleDestroy(object);
}

void Destroy(Component* component) {
  if (!component) return;
  if (Engine* e = Engine::current()) e->ScheduleDestroy(component);
}

struct ObjectAccess {
  // Copies depth first, each object before its children. `map` collects original-to-copy pairs for
  // objects and components alike, and `made` lists the copied components with their types for the
  // later stages.
  static std::unique_ptr<Object> CloneTree(
      const Object* src, RemapMap& map,
      std::vector<std::pair<Component*, const ComponentType*>>& made) {
    auto dst = std::make_unique<Object>(src->name);
    dst->tag = src->tag;
    dst->layer = src->layer;
    dst->transform().CopyLocalFrom(src->transform());
    if (!src->activeSelf()) dst->SetActive(false);
    map[src] = dst.get();
    for (auto& c : src->components()) {
      const ComponentType* t = c->type();
      if (!t) {
        spdlog::error("Instantiate: component on '{}' is not registered and is not copied",
                      src->name);
        continue;
      }
      auto copy = t->Clone(*c);
      // The copy has no object yet, so SetEnabled stops after storing the flag and runs no Awake
      // or OnEnable.
      copy->SetEnabled(c->enabled());
      map[c.get()] = copy.get();
      made.emplace_back(copy.get(), t);
      // Attach without lifecycle: the copy is not in any hierarchy yet.
      dst->components_.push_back(std::move(copy));
      dst->components_.back()->object_ = dst.get();
      dst->components_.back()->type_ = t;
    }
    for (auto& ch : src->children()) {
      auto cc = CloneTree(ch.get(), map, made);
      cc->parent_ = dst.get();
      dst->children_.push_back(std::move(cc));
    }
    return dst;
  }

  static Object* Instantiate(const Object* original, Object* parent) {
    Engine* e = Engine::current();
    if (!original || !e) return nullptr;
    RemapMap map;
    std::vector<std::pair<Component*, const ComponentType*>> made;
    std::unique_ptr<Object> root = CloneTree(original, map, made);
    // Runs only once the whole tree is cloned, since a field may point to an object or component
    // that was copied after its owner.
    for (auto& [c, t] : made) {
      for (auto& f : t->fields) {
        if (f.remap) f.remap(c, map);
      }
    }
    for (auto& [c, t] : made) c->OnLoaded();
    e->MakeRoomForComponents(made.size());
    Object* raw = root.get();
    Scene* scene = parent ? parent->scene() : e->activeScene();
    if (!scene) scene = &e->persistentScene();
    if (parent) {
      root->parent_ = parent;
      root->scene_ = nullptr;
      parent->children_.push_back(std::move(root));
    } else {
      scene->AddRoot(std::move(root));
    }
    // The scene is set before activation, so lifecycle callbacks started by it already see the
    // right scene.
    raw->SetSceneRecursive(scene);
    raw->PropagateActive(raw->parentLive(), true);
    return raw;
  }
};

Object* Instantiate(const Object* original, Object* parent) {
  return ObjectAccess::Instantiate(original, parent);
}

}  // namespace md
