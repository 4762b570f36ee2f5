#pragma once
// A touch marker: places `effect` under the finger and shows its first child.
// The scene's touch control calls OnTouchEffect at each press.
#include "engine/core/component.h"

namespace md {

class TouchEffect : public Component {
 public:
  static TouchEffect* instance;

  Object* effect = nullptr;
  glm::vec2 screenOffSet{0.f};  // half the screen, set at wake

  void Awake() override;
  void OnDestroy() override;
  void OnTouchEffect();
};

}  // namespace md
