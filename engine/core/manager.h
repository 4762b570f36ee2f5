#pragma once
// How one component reaches a scene's manager: a component class with a
// static `instance` that it publishes when it wakes. There is one rule:
//
// - A manager that the component's type declares with Needs() in its
//   registration is reached as a reference, Need<T>(): the scene loader has
//   refused any scene without one, so no caller checks it. Finding it
//   absent all the same (its object inactive, or woken after the caller)
//   is a fault of the scene, and stops the program with the manager's name.
// - Any other manager is optional: Find<T>() gives a pointer that may be
//   null, and every use checks it.
//
// OnDisable and OnDestroy reach even a needed manager through Find: on an
// unload the manager's object may have gone first.
#include <typeinfo>

namespace md {

// Logs "<Manager> is needed here and the scene has none awake" and aborts.
[[noreturn]] void ManagerMissing(const std::type_info& type);

template <class T>
T& Need() {
  T* m = T::instance;
  if (!m) ManagerMissing(typeid(T));
  return *m;
}

template <class T>
T* Find() {
  return T::instance;
}

}  // namespace md
