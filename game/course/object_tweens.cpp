/*
 * Keeps a bar or brick moving from the moment it is enabled until a ball touches it; it then stays
 * stopped until enabled again. Three kinds loop one endless tween held in twTemp, while
 * RotateBrickTwo chains short moves from a routine. OnDisable puts the three Rotate kinds back to
 * startValue, so their next start begins from the same pose.
 */
#include "game/course/object_tweens.h"

#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"

namespace md {

void ObjectTweens::OnEnable() {
  Transform& t = transform();
  // One vector serves the moves as a target position and the turn as angles, with 25 or -15 as its
  // x part.
  tweenValue = glm::vec3(isRight ? 25.f : -15.f, t.localPosition().y, 0.f);
  switch (myType) {
    case Type::MoveXBar:
      startValue = t.position();
      twTemp = tw::Move(t, tweenValue, duration).SetEase(ease).SetLoops(-1, LoopType::Yoyo);
      break;
    case Type::RotateBar:
      // The turn is undone in the local frame, so keep the start there too
      // (the same as the world angles when the parents are not turned).
      startValue = t.localEulerAngles();
      twTemp = tw::LocalRotate(t, tweenValue, duration, RotateMode::FastBeyond360)
                   .SetEase(ease)
                   .SetLoops(-1, LoopType::Incremental);
      break;
    case Type::RotateBrick:
      startValue = t.localPosition();
      twTemp = tw::LocalMove(t, tweenValue, duration).SetEase(ease).SetLoops(-1, LoopType::Restart);
      break;
    case Type::RotateBrickTwo:
      isRot = true;
      startValue = t.localPosition();
      StartRoutine("RotateBrickTwo", RotateBrickTwo());
      break;
  }
}

// With isRight, x goes to 10 and then 20 past the start, then snaps back for the next pair. Each
// step is measured from where the piece is, so a wait shorter than the 0.5 s move would begin the
// next one from a half-way point.
Routine ObjectTweens::RotateBrickTwo() {
  const glm::vec3 step(isRight ? 10.f : -10.f, 0, 0);
  int count = 0;
  while (isRot) {
    if (count > 1) {
      count = 0;
      transform().SetLocalPosition(startValue);
    }
    twTemp =
        tw::LocalMove(transform(), transform().localPosition() + step, 0.5f).SetEase(Ease::InQuart);
    ++count;
    co_await Seconds(wait);
  }
}

void ObjectTweens::OnTriggerEnter(Collider* other) {
  if (!other || !other->gameObject()->CompareTag("Ball")) return;
  // Once the piece has stopped, later balls find neither a tween nor the routine and change
  // nothing.
  if (!twTemp.active() && !IsRoutineRunning("RotateBrickTwo")) return;
  if (myType == Type::RotateBrickTwo) {
    // The move under way finishes; no further step follows.
    StopRoutine("RotateBrickTwo");
    return;
  }
  twTemp.Kill();
  twTemp = TweenRef();
}

void ObjectTweens::OnDisable() {
  StopAllRoutines();
  // The tween has to go before the start pose is written back, or its next update would overwrite
  // that pose.
  twTemp.Kill();
  twTemp = TweenRef();
  Transform& t = transform();
  switch (myType) {
    case Type::RotateBrickTwo:
      isRot = false;
      t.SetLocalPosition(startValue);
      break;
    case Type::RotateBrick:
      t.SetLocalPosition(startValue);
      break;
    case Type::RotateBar:
      t.SetLocalEulerAngles(startValue);
      break;
    case Type::MoveXBar:
      break;
  }
}

MD_REGISTER(ObjectTweens) {
  // The four kinds of move; another number would move nothing.
  t.Field("myType", &ObjectTweens::myType).Range(0, 3);
  t.Field("duration", &ObjectTweens::duration);
  t.Field("isRight", &ObjectTweens::isRight);
  t.Field("ease", &ObjectTweens::ease);
  t.Field("wait", &ObjectTweens::wait);
}

}  // namespace md
