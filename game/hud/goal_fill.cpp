/*
 * Computes the goal counter's next count, bar fraction and text; it keeps no state, so the
 * returned weight must be passed in with the next ball.
 */
#include "game/hud/goal_fill.h"

#include <algorithm>

#include "game/course/over_count_rules.h"
#include "game/stage/stage_rules.h"

namespace md::goal_fill {

Fill AddBall(int fillCnt, int addCnt, int overCnt, int addValue) {
  const int weight = over_count_rules::GoalWeight(fillCnt, addCnt, overCnt, addValue);
  return {fillCnt + weight, weight};
}

float Fraction(int fillCnt) {
  // Dividing as floats avoids a truncated 0.
  return std::min(1.f, float(fillCnt) / float(stage_rules::kClearCount));
}

std::string Text(int fillCnt) {
  return std::to_string(fillCnt) + " / " + std::to_string(stage_rules::kClearCount);
}

}  // namespace md::goal_fill
