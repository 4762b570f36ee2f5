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
  void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners_.clear(); }
  // Runs the bindings and listeners (what a click does).
  void Click();
  bool pressed() const { return pressed_; }
  int clickCount() const { return clicks_; }

  void OnDisable() override;

 private:
  friend class UiSystem;
  std::vector<std::function<void()>> listeners_;
  bool pressed_ = false;
  int clicks_ = 0;
};

}  // namespace md
