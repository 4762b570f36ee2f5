#pragma once
// The drag that tips a box over, shared by the launcher and the transfer
// cups: the player grabs the box, drags it sideways and lets go, and the box
// turns upside down about z, over the side it was let go on, at a constant
// speed. The turn is tweened through the angle itself: +180 and -180 degrees
// are one orientation, and a rotation tween would take the short way to it,
// whichever way was asked.
#include "engine/tween/tween.h"

namespace md {

class DragTranslate;
class FingerTracker;

namespace tip_drag {

constexpr float kTurnDegrees = 180.f;

// Which way a box let go exactly at x 0 turns: the launcher's turns the
// positive way, a cup's the negative way.
enum class AtCentre { TurnsPositive, TurnsNegative };
// Whether the turn is of the world rotation (a box with no turned parent)
// or the local one (a box inside a segment).
enum class Space { World, Local };

// The press of this frame grabs the box: the pointer went down, the box is
// `ready` for it, and the finger tracker reports a finger.
bool Grabs(bool ready, const FingerTracker* finger);
// The release of this frame lets go of a box being dragged.
bool LetsGo(bool dragging);

// The box follows the finger (`on`) or no longer does.
void SetDragging(DragTranslate* drag, bool on);

// The end angle about z for a box let go at world x `x`: +180 on the right
// (turning its right side up first), -180 on the left.
float TurnAngle(float x, AtCentre atCentre);

// Turns `t` about z to `angle` degrees (x and y 0) over `seconds`, linear,
// the way the angle's sign says. The caller adds its own callbacks.
TweenRef TipOver(Transform& t, float angle, float seconds, Space space);

}  // namespace tip_drag
}  // namespace md
