#pragma once
// Positions the goal cup at the foot of the stage's column.
#include <array>

#include "engine/core/component.h"

namespace md {

class GoalSet : public Component {
 public:
  // The goal's world y for stages of 3, 4, 5 and 6 segments.
  std::array<float, 4> lengthPosY = {-105.f, -145.f, -185.f, -225.f};
  // stageLength: the segment count minus 3.
  void SetGoalPosition(int stageLength);
};

}  // namespace md
