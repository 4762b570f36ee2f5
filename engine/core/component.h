#pragma once
// Components: behaviour attached to a scene object, with the lifecycle
//   Awake (once, first time the object is active in the hierarchy),
//   OnEnable (after Awake and each time active and enabled again),
//   Start (once, before the first Update), Update / FixedUpdate / LateUpdate,
//   OnDisable (leaving the active hierarchy, disabled, before destruction),
//   OnDestroy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace md {

class Collider;  // defined by the physics module
struct ComponentType;

class Component {
 public:
  // Callbacks a type may have its own of (see ComponentType::callbacks).
  static constexpr uint8_t kCallsFixedUpdate = 1, kCallsUpdate = 2, kCallsLateUpdate = 4,
                           kCallsTriggerEnter = 8, kCallsTriggerStay = 16, kCallsTriggerExit = 32,
                           kCallsAll = 63;
  static constexpr uint8_t kCallsEachFrame = kCallsFixedUpdate | kCallsUpdate | kCallsLateUpdate;
  // Whether the component's type has its own of any callback in `bits` (a
  // type the registry does not know may have any).
  bool HasOwn(uint8_t bits) const;

  Component() : life_(std::make_shared<char>(0)) {}
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Object* gameObject() const { return object_; }
  Transform& transform() const { return object_->transform(); }
  const std::string& name() const { return object_->name; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

  // Timed routines owned by this component. A routine runs at once up to its
  // first wait; routines stop when the object leaves the active hierarchy or
  // is destroyed (disabling only the component does not stop them).
  void StartRoutine(std::string_view name, Routine routine);
  void StopRoutine(std::string_view name);
  void StopAllRoutines();
  bool IsRoutineRunning(std::string_view name) const;
  // Calls the registered operation `op` after `delay` seconds of game time.
  void Invoke(const std::string& op, float delay);

  // Weak handle: expires when the component is destroyed.
  std::weak_ptr<void> life() const { return life_; }
  const ComponentType* type() const { return type_; }

  // Lifecycle and per-frame callbacks.
  // Once for every component when its scene has been built or its copy made,
  // whether its object is active or not, before any Awake: where a component
  // sizes its buffers from its fields, so that showing its object in the
  // middle of play (an effect, an end screen) allocates nothing.
  virtual void OnLoaded() {}
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Trigger events, delivered after each physics step to the components of
  // both objects.
  virtual void OnTriggerEnter(Collider*) {}
  virtual void OnTriggerStay(Collider*) {}
  virtual void OnTriggerExit(Collider*) {}
  // The application lost or regained the input focus (another window or the
  // phone's app switcher came in front), and went to the background
  // (minimised) or came back. Delivered to active, enabled components.
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnApplicationPause(bool /*pauseStatus*/) {}

 private:
  friend class Object;
  friend class Engine;
  friend struct ObjectAccess;
  friend class SceneBuilder;
  friend struct ComponentType;

  Object* object_ = nullptr;
  const ComponentType* type_ = nullptr;
  std::shared_ptr<char> life_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;  // between OnEnable and OnDisable
  bool destroyed_ = false;
  int slot_ = -1;      // index in the engine's list of enabled components
  int tickSlot_ = -1;  // index in its per-frame list, for a type with a callback there
};

// Destroys at the end of the frame.
void Destroy(Object* object);
void Destroy(Component* component);
// Copies the subtree of `original` (with every registered component field)
// under `parent`; references inside the subtree point to the copies.
Object* Instantiate(const Object* original, Object* parent = nullptr);

}  // namespace md
