/*
 * Settles each question from its arguments alone: the caller keeps the still times, and
 * ClearDecision keeps just the run of empty looks.
 */
#include "game/course/goal_rules.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace md::goal_rules {

bool SlowsTheStep(int liveCount) {
  return liveCount >= kSlowStepFrom;
}

bool CheckBox::Touches(glm::vec3 p, float r) const {
  // Measures from the box's nearest point, in squares: a ball 0.4 outside one face with radius 0.5
  // touches, as 0.16 <= 0.25.
  const glm::vec3 nearest = glm::clamp(p, center - halfExtents, center + halfExtents);
  const glm::vec3 d = p - nearest;
  return glm::dot(d, d) <= r * r;
}

float StillSeconds(float before, float speed, float step) {
  return RestSeconds(before, speed < kStillSpeed, step);
}

float RestSeconds(float before, bool atRest, float step) {
  return atRest ? before + step : 0.f;
}

bool StillForGood(float stillSeconds, float stillLimit) {
  return stillSeconds >= stillLimit;
}

bool OnItsWay(const BallSeen& ball, const CheckBox& box, float goalY, float stillLimit) {
  // Tested before the box, so a ball stuck just above the cup is given up too.
  if (StillForGood(ball.stillSeconds, stillLimit)) return false;
  if (box.Touches(ball.position, ball.radius)) return true;
  return ball.position.y > goalY && ball.speed >= kStillSpeed;
}

bool ClearDecision::Look(bool anyOnItsWay) {
  // Looks of false, true, false, false give 1, 0, 1, 2: the fourth ends the stage.
  quiet_ = anyOnItsWay ? 0 : quiet_ + 1;
  return quiet_ >= kQuietLooks;
}

}  // namespace md::goal_rules
