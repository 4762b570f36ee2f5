/*
 * Stateless helpers for tipping a box: the caller keeps the ready and dragging flags, asks Grabs
 * and LetsGo about this frame's pointer, and can hand TurnAngle's result to TipOver.
 */
#include "game/balls/tip_drag.h"

#include "engine/input/drag_translate.h"
#include "engine/input/finger_tracker.h"
#include "engine/input/input.h"

namespace md::tip_drag {

bool Grabs(bool ready, const FingerTracker* finger) {
  return Input::GetPointerDown() && ready && finger && finger->IsFinger();
}

bool LetsGo(bool dragging) {
  return Input::GetPointerUp() && dragging;
}

void SetDragging(DragTranslate* drag, bool on) {
  if (drag) drag->SetEnabled(on);
}

float TurnAngle(float x, AtCentre atCentre) {
  // The two modes differ only at x exactly 0, where TurnsPositive gives +180 and TurnsNegative
  // gives -180.
  const bool positive = atCentre == AtCentre::TurnsPositive ? x >= 0 : x > 0;
  return positive ? kTurnDegrees : -kTurnDegrees;
}

TweenRef TipOver(Transform& t, float angle, float seconds, Space space) {
  const glm::vec3 end(0, 0, angle);
  TweenRef turn = space == Space::World
                      ? tw::Rotate(t, end, seconds, RotateMode::FastBeyond360)
                      : tw::LocalRotate(t, end, seconds, RotateMode::FastBeyond360);
  turn.SetEase(Ease::Linear);
  return turn;
}

}  // namespace md::tip_drag
