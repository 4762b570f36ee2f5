#pragma once
// A moving obstacle: slides or turns on its own from the moment its segment
// is switched on, and stops for good at the first ball that touches it.
#include "engine/core/component.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"

namespace md {

class ObjectTweens : public Component {
 public:
  enum class Type { MoveXBar = 0, RotateBar = 1, RotateBrick = 2, RotateBrickTwo = 3 };

  Type myType = Type::MoveXBar;
  float duration = 1.f;
  bool isRight = true;
  Ease ease = Ease::Linear;
  glm::vec3 tweenValue{0.f};
  float wait = 2.f;
  TweenRef twTemp;
  glm::vec3 startValue{0.f};
  bool isRot = true;

  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider* other) override;

 private:
  Routine RotateBrickTwo();
};

}  // namespace md
