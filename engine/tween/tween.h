#pragma once
// Tweens: values driven over time by an ease curve, with delays, loops
// (restart, yoyo, incremental), callbacks, kill, sequences, additive
// ("blendable") colour tweens, jumps and shakes, on game or real time.
//
//   tw::LocalMoveY(t, -12.5f, 1.f).SetEase(Ease::OutBounce).OnComplete([&] { ... });
//
// Tweens advance once per frame after the timed routines. A tween tied to an
// object or component dies with it. Storage is pooled: a finished tween's slot
// is reused, and a TweenRef to it then reads as inactive.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/color.h"
#include "engine/core/inline_function.h"
#include "engine/core/transform.h"
#include "engine/tween/ease.h"

namespace md {

enum class LoopType { Restart, Yoyo, Incremental };
enum class RotateMode { Fast, FastBeyond360 };

struct Tween;

class TweenRef {
 public:
  TweenRef() = default;
  TweenRef(Tween* t, uint32_t gen) : t_(t), gen_(gen) {}
  // Alive: not yet completed or killed.
  bool active() const;
  explicit operator bool() const { return active(); }

  TweenRef& SetEase(Ease e);
  TweenRef& SetDelay(float seconds);
  // count -1: endless.
  TweenRef& SetLoops(int count, LoopType type = LoopType::Restart);
  // true: advances on real time, also while the time scale is 0.
  TweenRef& SetRealTime(bool real);
  TweenRef& OnStart(InlineFunction<void()> fn);
  TweenRef& OnComplete(InlineFunction<void()> fn);
  // Ends the tween; with `complete` it jumps to its end and calls OnComplete.
  void Kill(bool complete = false);

  // Sequences (on a ref made by tw::Sequence()).
  TweenRef& Append(TweenRef t);
  TweenRef& Join(TweenRef t);
  TweenRef& Insert(float at, TweenRef t);
  TweenRef& AppendInterval(float seconds);
  TweenRef& AppendCallback(InlineFunction<void()> fn);

 private:
  Tween* get() const;
  Tween* t_ = nullptr;
  uint32_t gen_ = 0;
};

namespace tw {

using Life = std::weak_ptr<void>;

TweenRef To(InlineFunction<float()> get, InlineFunction<void(float)> set, float end, float duration,
            Life life = {}, const void* target = nullptr);
TweenRef To(InlineFunction<glm::vec3()> get, InlineFunction<void(glm::vec3)> set, glm::vec3 end,
            float duration, Life life = {}, const void* target = nullptr);
TweenRef To(InlineFunction<Color()> get, InlineFunction<void(Color)> set, Color end, float duration,
            Life life = {}, const void* target = nullptr);
// Adds its change to the property each frame, so several on one property
// combine.
TweenRef BlendableColor(InlineFunction<Color()> get, InlineFunction<void(Color)> set, Color end,
                        float duration, Life life = {}, const void* target = nullptr);

// Transform tweens (target = the transform, tied to its object).
TweenRef Move(Transform& t, glm::vec3 end, float duration);
TweenRef LocalMove(Transform& t, glm::vec3 end, float duration);
TweenRef MoveX(Transform& t, float end, float duration);
TweenRef MoveY(Transform& t, float end, float duration);
TweenRef LocalMoveY(Transform& t, float end, float duration);
TweenRef Scale(Transform& t, glm::vec3 end, float duration);
TweenRef Scale(Transform& t, float end, float duration);
TweenRef ScaleY(Transform& t, float end, float duration);
// World rotation to Euler degrees: Fast goes the short way; FastBeyond360
// turns through the Euler difference as given (from 0 to 180 about z and
// from 0 to -180 turn opposite ways, though they end alike).
TweenRef Rotate(Transform& t, glm::vec3 endEuler, float duration,
                RotateMode mode = RotateMode::Fast);
// Local rotation to Euler degrees: Fast goes the short way; FastBeyond360
// turns through the Euler difference as given (whole turns included).
TweenRef LocalRotate(Transform& t, glm::vec3 endEuler, float duration,
                     RotateMode mode = RotateMode::Fast);
// Jumps to `end` in `numJumps` hops of `power` height (world position).
TweenRef Jump(Transform& t, glm::vec3 end, float power, int numJumps, float duration);
// Shakes the local position around where it is and returns there.
TweenRef ShakePosition(Transform& t, float duration, glm::vec3 strength, int vibrato = 10,
                       float randomness = 90, bool fadeOut = true);

TweenRef Sequence();
// Kills every tween with this target; returns how many.
int Kill(const void* target, bool complete = false);
int activeCount();
void KillAll();

}  // namespace tw

}  // namespace md
