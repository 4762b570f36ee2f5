#pragma once
// The feel of the big moments, and the player's wish for less motion. A gate
// of X5 or more and a count wall bursting shake the view a little (eased,
// a third of a second) and give a light vibration tick. With "Reduce motion"
// on (saved in "ReduceMotion": 1 = on), the view never shakes (the desktop's
// stand-in for vibration included), the clear's confetti stays away and the
// ranking shows its result at once; the vibrations themselves follow the
// vibration switch alone.
#include "engine/core/component.h"

namespace md {

class MotionManager : public Component {
 public:
  static MotionManager* instance;

  float shakeAmplitude = 0.35f;  // camera-space units
  float shakeSeconds = 0.32f;
  bool isReduceMotion = false;

  void Awake() override;
  void OnDestroy() override;

  void OnReduceMotion();
  void OffReduceMotion();
  // A big moment: the shake (unless motion is reduced) and a light tick.
  void BigMoment();

  // Whether motion is reduced now (false without a manager).
  static bool ReduceMotion() { return instance && instance->isReduceMotion; }

 private:
  void Apply();
};

}  // namespace md
