#pragma once
// A touch marker under the finger, for a touch control of the scene.
#include "engine/core/component.h"

namespace md {

class TouchEffect : public Component {
 public:
  static TouchEffect* instance;

  void Awake() override;
  void OnDestroy() override;
  void OnTouchEffect() {}
};

}  // namespace md
