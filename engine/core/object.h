#pragma once
// A scene object: name, tag, layer, active flag, ordered children and ordered
// components. It is active in the hierarchy when it and all its ancestors are.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"

namespace md {

class Component;
class Scene;

class Object {
 public:
  explicit Object(std::string name = "Object");
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs the lifecycle of every component whose hierarchy state changes.
  void SetActive(bool active);
  bool CompareTag(const std::string& t) const { return tag == t; }

  // Hierarchy.
  Object* parent() const { return parent_; }
  int childCount() const { return int(children_.size()); }
  Object* child(int index) const;
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
  // Room for `n` children, for an object that takes others as its children
  // during play (a cup holding balls).
  void ReserveChildren(size_t n) { children_.reserve(n); }
  // Moves under `parent` (nullptr: a root of this object's scene), keeping the
  // world pose when `worldPositionStays`.
  void SetParent(Object* parent, bool worldPositionStays = true);
  // First descendant (depth-first) with the name, or a slash path "A/B".
  Object* Find(const std::string& path) const;
  // "/Root/Child" from the scene root.
  std::string path() const;
  Scene* scene() const { return scene_; }

  // Components.
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_) {
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents<T>(out);
    for (auto& ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Object* o = this; o; o = o->parent_) {
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  // Adds a component; when the object is active its Awake and OnEnable run now.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  Component* AttachComponent(std::unique_ptr<Component> c);

  // Marked for destruction at the end of the frame.
  bool isDestroyed() const { return destroyed_; }
  // Weak handle: expires when the object is destroyed.
  std::weak_ptr<void> life() const { return life_; }

 private:
  friend class Engine;
  friend class SceneLoader;
  friend struct ObjectAccess;
  friend class Scene;
  friend class SceneBuilder;

  void PropagateActive(bool parentActive, bool runLifecycle);
  void SetSceneRecursive(Scene* s);
  bool parentLive() const;

  Transform transform_;
  std::shared_ptr<char> life_ = std::make_shared<char>(0);
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  Object* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace md
