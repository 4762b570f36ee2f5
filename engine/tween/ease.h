/*
 * Names the curves a tween can choose from and declares Evaluate, which maps a loop's progress to
 * the eased fraction that tweens apply.
 */
#pragma once
// Ease curves: f(0) = 0, f(1) = 1.
namespace md {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

float Evaluate(Ease ease, float t);

}  // namespace md
