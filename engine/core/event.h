#pragma once
// Broadcast events: an ordered list of (component, method) listeners. Adding
// appends; removing deletes the first matching pair; a raise calls the list as
// it stood when the raise began, so a listener added during a raise first runs
// on the next one. A listener whose component has been destroyed is skipped.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace md {

class Component;

template <class... Args>
class BroadcastEvent {
 public:
  template <class T>
  void AddListener(T* component, void (T::*method)(Args...)) {
    Listener l;
    l.life = LifeOf(component);
    l.tied = std::is_base_of_v<Component, T>;
    l.target = component;
    l.thunk = &Thunk<T>;
    static_assert(sizeof(method) <= sizeof(l.method));
    std::memcpy(l.method, &method, sizeof(method));
    listeners_.push_back(std::move(l));
    MakeRoomForRaise();
  }

  template <class T>
  void RemoveListener(T* component, void (T::*method)(Args...)) {
    unsigned char key[sizeof(Listener::method)] = {};
    std::memcpy(key, &method, sizeof(method));
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->target == component && it->thunk == &Thunk<T> &&
          std::memcmp(it->method, key, sizeof(key)) == 0) {
        listeners_.erase(it);
        return;
      }
    }
  }

  // A free listener, optionally tied to an owner's lifetime; returns its id.
  int AddListener(std::function<void(Args...)> fn, const Component* owner = nullptr) {
    Listener l;
    if (owner) {
      l.life = LifeOf(owner);
      l.tied = true;
    }
    l.fn = std::make_shared<const std::function<void(Args...)>>(std::move(fn));
    l.id = ++nextId_;
    listeners_.push_back(std::move(l));
    MakeRoomForRaise();
    return listeners_.back().id;
  }
  void RemoveListener(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->id == id) {
        listeners_.erase(it);
        return;
      }
    }
  }

  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const { return int(listeners_.size()); }

  // Listeners are added as a scene loads and starts; the first raise (a
  // stage's clear) then finds the snapshot's room made.
  // Not while a raise walks that snapshot: growing it would move the list
  // under the walk.
  void MakeRoomForRaise() {
    if (depth_ > 0) return;
    if (snapshots_.empty()) snapshots_.emplace_back();
    std::vector<Listener>& s = snapshots_.front();
    if (s.capacity() < listeners_.size()) s.reserve(std::max(listeners_.size(), 2 * s.capacity()));
  }

  void Invoke(Args... args) {
    // The snapshot: listeners added or removed by a listener do not change
    // this raise. Its buffer is kept for the next raise at the same depth (a
    // listener may raise the event again), so a raise allocates nothing once
    // the buffer has held the list.
    if (depth_ == snapshots_.size()) snapshots_.emplace_back();
    std::vector<Listener>& snapshot = snapshots_[depth_];
    snapshot.assign(listeners_.begin(), listeners_.end());
    struct Depth {
      std::size_t& d;
      std::vector<Listener>& s;
      ~Depth() {
        s.clear();
        --d;
      }
    } depth{++depth_, snapshot};
    for (auto& l : snapshot) {
      if (l.tied && l.life.expired()) continue;
      if (l.thunk) {
        l.thunk(l.target, l.method, args...);
      } else if (l.fn) {
        (*l.fn)(args...);
      }
    }
  }

 private:
  struct Listener {
    std::weak_ptr<void> life;
    bool tied = false;
    void* target = nullptr;
    void (*thunk)(void*, const unsigned char*, Args...) = nullptr;
    alignas(void*) unsigned char method[2 * sizeof(void*)] = {};
    // Shared, so that taking the snapshot copies no function object.
    std::shared_ptr<const std::function<void(Args...)>> fn;
    int id = 0;
  };

  template <class T>
  static void Thunk(void* target, const unsigned char* buf, Args... args) {
    void (T::*m)(Args...);
    std::memcpy(&m, buf, sizeof(m));
    (static_cast<T*>(target)->*m)(args...);
  }

  template <class T>
  static std::weak_ptr<void> LifeOf(const T* c);

  std::vector<Listener> listeners_;
  std::deque<std::vector<Listener>>
      snapshots_;  // one per nested raise; a deque keeps them in place
  std::size_t depth_ = 0;
  int nextId_ = 0;
};

}  // namespace md

#include "engine/core/component.h"

namespace md {
template <class... Args>
template <class T>
std::weak_ptr<void> BroadcastEvent<Args...>::LifeOf(const T* c) {
  if constexpr (std::is_base_of_v<Component, T>) {
    return static_cast<const Component*>(c)->life();
  } else {
    return {};
  }
}
}  // namespace md
