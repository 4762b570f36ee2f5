/*
 * Maps a tween's progress to an eased fraction. Evaluate picks one formula per ease; the bounce
 * eases share one piecewise curve, and the InOut forms join two half-size curves at t = 0.5. Back
 * and elastic eases leave the range 0 to 1 on the way, so callers must accept such values.
 */
#include "engine/tween/ease.h"

#include <cmath>

#include "engine/core/portable_math.h"

namespace md {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;

// Whole powers by multiplication; the others through the portable functions,
// so an ease gives the same bits on every build.
float P2(float x) {
  return x * x;
}
float P3(float x) {
  return x * x * x;
}
float P4(float x) {
  return (x * x) * (x * x);
}
float P5(float x) {
  return (x * x) * (x * x) * x;
}

// Four parabolas of the same steepness, shifted along t and raised so that they touch 1 at the
// bounces. t = 0.5 falls in the second: 0.5 - 1.5 / 2.75 is about -0.045, giving 0.0156 + 0.75 =
// 0.7656.
float OutBounce(float t) {
  const float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}
}  // namespace

float Evaluate(Ease e, float t) {
  // The ends are exact for every ease, which the formulas alone do not give: InExpo at 0 would be
  // 2^-10, about 0.001, and the target would jump.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (e) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1 - pmath::Cos(t * kPi / 2);
    case Ease::OutSine:
      return pmath::Sin(t * kPi / 2);
    case Ease::InOutSine:
      return -(pmath::Cos(kPi * t) - 1) / 2;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      // The second half mirrors the first: t = 0.75 gives 1 - 0.5 * 0.5 / 2 = 0.875.
      return t < 0.5f ? 2 * t * t : 1 - P2(-2 * t + 2) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - P3(1 - t);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - P3(-2 * t + 2) / 2;
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart:
      return 1 - P4(1 - t);
    case Ease::InOutQuart:
      return t < 0.5f ? 8 * t * t * t * t : 1 - P4(-2 * t + 2) / 2;
    case Ease::InQuint:
      return t * t * t * t * t;
    case Ease::OutQuint:
      return 1 - P5(1 - t);
    case Ease::InOutQuint:
      return t < 0.5f ? 16 * P5(t) : 1 - P5(-2 * t + 2) / 2;
    case Ease::InExpo:
      return pmath::Exp2(10 * t - 10);
    case Ease::OutExpo:
      return 1 - pmath::Exp2(-10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? pmath::Exp2(20 * t - 10) / 2 : (2 - pmath::Exp2(-20 * t + 10)) / 2;
    case Ease::InCirc:
      return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc:
      return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (std::sqrt(1 - P2(-2 * t + 2)) + 1) / 2;
    case Ease::InBack:
      // Dips below 0 before rising: about -0.088 at t = 0.5.
      return (kBack + 1) * t * t * t - kBack * t * t;
    case Ease::OutBack:
      return 1 + (kBack + 1) * P3(t - 1) + kBack * P2(t - 1);
    case Ease::InOutBack: {
      // Each half is scaled by 1/2, so the larger constant keeps the overshoot at about 0.1, as in
      // InBack.
      const float c = kBack * 1.525f;
      return t < 0.5f ? (P2(2 * t) * ((c + 1) * 2 * t - c)) / 2
                      : (P2(2 * t - 2) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
    }
    case Ease::InElastic:
      return -pmath::Exp2(10 * t - 10) * pmath::Sin((t * 10 - 10.75f) * (2 * kPi / 3));
    case Ease::OutElastic:
      return pmath::Exp2(-10 * t) * pmath::Sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
    case Ease::InOutElastic: {
      const float c = 2 * kPi / 4.5f;
      return t < 0.5f ? -(pmath::Exp2(20 * t - 10) * pmath::Sin((20 * t - 11.125f) * c)) / 2
                      : (pmath::Exp2(-20 * t + 10) * pmath::Sin((20 * t - 11.125f) * c)) / 2 + 1;
    }
    case Ease::InBounce:
      return 1 - OutBounce(1 - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
  }
  return t;
}

}  // namespace md
