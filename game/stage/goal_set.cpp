#include "game/stage/goal_set.h"

#include "engine/core/registry.h"

namespace md {

void GoalSet::SetGoalPosition(int stageLength) {
  glm::vec3 p = transform().position();
  p.y = lengthPosY[size_t(stageLength)];
  transform().SetPosition(p);
}

MD_REGISTER(GoalSet) { t.Field("lengthPosY", &GoalSet::lengthPosY); }

}  // namespace md
