#pragma once
// Button: fires when the primary pointer is released over the button it
// was pressed on (the topmost element that takes the pointer, or one of its
// parents). While pressed, its image is tinted by `pressedColor` and scaled
// by `pressedScale`.
//
// Scene fields: onClick (a list of bindings, each {"target": "/Path",
// "type": "UIManager", "op": "OnNextBtn", "arg": ...}), interactable,
// pressedColor, pressedScale.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace md {

class Button : public Component {
 public:
  std::vector<Binding> onClick;
  bool interactable = true;
  Color pressedColor = Color(0.78f, 0.78f, 0.78f, 1);
  float pressedScale = 0.95f;

  // Code listeners, called after the scene bindings.
  void AddListener(std::function<void()> fn);
  void RemoveAllListeners() { listeners_.clear(); }
  // Runs the bindings and listeners (what a click does).
  void Click();
  bool pressed() const { return pressed_; }
  int clickCount() const { return clicks_; }

  void OnLoaded() override;
  void OnDisable() override;

 private:
  friend class UiSystem;
  using Listener = std::shared_ptr<const std::function<void()>>;
  std::vector<Listener> listeners_;
  // What a click calls, copied first (a binding may change the lists): one
  // copy per nesting depth (a binding may click again), kept for the next
  // click so that clicking does not allocate.
  struct Calls {
    std::vector<Binding> bindings;  // the first `count` are this click's
    size_t count = 0;
    std::vector<Listener> listeners;
  };
  std::vector<std::unique_ptr<Calls>> calls_;  // stable while a deeper click adds one
  size_t depth_ = 0;
  bool pressed_ = false;
  int clicks_ = 0;
};

}  // namespace md
