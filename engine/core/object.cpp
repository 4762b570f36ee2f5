/*
 * Maintains a tree of objects and runs component callbacks as parts of it turn active or inactive.
 * Each parent owns its children, and a scene takes and hands over the roots. SetActive and
 * SetParent both end in PropagateActive, which refreshes the cached activeInHierarchy_ flag
 * downwards and stops at an object whose flag stays the same. Callbacks may change the tree while
 * it is being walked, so the flag is read again after they return.
 */
#include "engine/core/object.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace md {

Object::Object(std::string n) : name(std::move(n)), transform_(*this) {}

Object::~Object() {
  // Children first, then our components, so nothing outlives what it points at.
  children_.clear();
  components_.clear();
}

Object* Object::child(int index) const {
  if (index < 0 || index >= int(children_.size())) return nullptr;
  return children_[size_t(index)].get();
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  PropagateActive(parentLive(), true);
}

void Object::PropagateActive(bool parentActive, bool runLifecycle) {
  const bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  // Set before any callback runs, so a nested SetActive or AttachComponent compares against the
  // new state.
  activeInHierarchy_ = now;
  Engine* e = Engine::current();
  if (now) {
    if (runLifecycle && e) {
      // Indexed, with the size read on each pass, because a callback may add components and
      // reallocate the vector.
      for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        if (!c->awoken_) {
          c->awoken_ = true;
          c->Awake();
          if (!activeInHierarchy_) return;  // Awake deactivated us
        }
        if (c->enabled_ && !c->onEnableCalled_) e->ComponentEnabled(c);
        // The nested call that deactivated us has already handled the components, and the children
        // were not activated yet.
        if (!activeInHierarchy_) return;
      }
    }
    for (size_t i = 0; i < children_.size(); ++i) {
      // Passes the current flag rather than `now`: a callback in an earlier child may have
      // deactivated this object.
      children_[i]->PropagateActive(activeInHierarchy_, runLifecycle);
    }
  } else {
    if (runLifecycle && e) {
      for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // Tests onEnableCalled_, not enabled_, so a disable is sent only where an enable went
        // before.
        if (c->onEnableCalled_) e->ComponentDisabled(c);
        e->StopAllRoutines(c);
      }
    }
    for (size_t i = 0; i < children_.size(); ++i)
      children_[i]->PropagateActive(false, runLifecycle);
  }
}

bool Object::parentLive() const {
  // A root is active in the hierarchy when its scene is live; scenes being
  // built are not live until the engine activates them.
  return parent_ ? parent_->activeInHierarchy_ : (scene_ && scene_->live());
}

void Object::SetSceneRecursive(Scene* s) {
  scene_ = s;
  for (auto& c : children_) c->SetSceneRecursive(s);
}

void Object::SetParent(Object* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // The walk starts at newParent itself, so parenting an object to itself is refused too. A cycle
  // would make the ownership circular and the recursive walks endless.
  for (Object* p = newParent; p; p = p->parent_) {
    if (p == this) {
      spdlog::error("SetParent: '{}' cannot become a child of its own descendant", name);
      return;
    }
  }
  // The world pose depends on the current ancestors, so it is read before parent_ changes.
  const glm::vec3 wp = transform_.position();
  const glm::quat wr = transform_.rotation();
  const glm::vec3 ws = transform_.lossyScale();

  std::unique_ptr<Object> self;
  if (parent_) {
    auto& list = parent_->children_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    // Ownership moves out before the erase, which would otherwise delete this object in the middle
    // of its own method.
    self = std::move(*it);
    list.erase(it);
  } else if (scene_) {
    self = scene_->TakeRoot(this);
  }
  Scene* target = newParent ? newParent->scene_ : scene_;
  if (!self) {
    spdlog::error("SetParent: '{}' has no owner", name);
    return;
  }
  parent_ = newParent;
  transform_.Touch();  // its world matrix now comes through other parents
  if (newParent) {
    newParent->children_.push_back(std::move(self));
  } else if (target) {
    target->AddRoot(std::move(self));
  }
  if (scene_ != target) SetSceneRecursive(target);
  if (worldPositionStays) {
    transform_.SetPosition(wp);
    transform_.SetRotation(wr);
    const glm::vec3 ps = newParent ? newParent->transform_.lossyScale() : glm::vec3(1.f);
    // Per axis: world scale 6 under a parent of scale 2 gives local scale 3.
    transform_.SetLocalScale(ws / ps);
  }
  // Comes last so that callbacks see the new parent, scene and pose.
  PropagateActive(parentLive(), true);
}

// Each path segment is matched against direct children. "A/B" looks for "B" inside each child
// named "A" in turn, so a first "A" without a "B" does not end the search.
Object* Object::Find(const std::string& p) const {
  const auto slash = p.find('/');
  const std::string head = p.substr(0, slash);
  for (auto& c : children_) {
    if (c->name == head) {
      if (slash == std::string::npos) return c.get();
      if (Object* r = c->Find(p.substr(slash + 1))) return r;
    }
  }
  return nullptr;
}

std::string Object::path() const {
  return parent_ ? parent_->path() + "/" + name : "/" + name;
}

Component* Object::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  if (!raw->type_) raw->type_ = ComponentRegistry::Get().Find(std::type_index(typeid(*raw)));
  components_.push_back(std::move(c));
  if (activeInHierarchy_) {
    Engine* e = Engine::current();
    // Set before the call, so deactivating and reactivating the object inside Awake cannot run
    // Awake twice.
    raw->awoken_ = true;
    raw->Awake();
    if (e && raw->enabled_ && activeInHierarchy_ && !raw->onEnableCalled_) e->ComponentEnabled(raw);
  }
  return raw;
}

}  // namespace md
