#pragma once
// The scene's touch control for the touch marker: at every press it asks
// TouchEffect to place the marker, then plays the marker's ring (it grows and
// fades in a third of a second, in real time) and hides it again.
#include "engine/core/component.h"
#include "engine/tween/tween.h"

namespace md {

class TouchControl : public Component {
 public:
  float ringTime = 0.35f;
  void Update() override;

 private:
  TweenRef ring_;
};

}  // namespace md
