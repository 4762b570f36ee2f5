#pragma once
// The lid of a box (the launcher, a transfer cup): its bool parameter "IsOpen"
// swings the lid object open or shut.
#include <string>

#include "engine/core/component.h"
#include "engine/tween/tween.h"

namespace md {

class BoxAnimator : public Component {
 public:
  Object* lid = nullptr;
  glm::vec3 openEuler{0, 0, 0};
  glm::vec3 closedEuler{0, 0, 0};
  float duration = 0.15f;

  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;

 private:
  bool isOpen_ = true;
  TweenRef tw_;
};

}  // namespace md
