#include "game/stage/goal_set.h"

#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace md {

void GoalSet::SetGoalPosition(int stageLength) {
  glm::vec3 p = transform().position();
  p.y = lengthPosY[size_t(stageLength)];
  transform().SetPosition(p);
}

MD_REGISTER(GoalSet) {
  // One height for each of the four stage lengths, within the world.
  t.Field("lengthPosY", &GoalSet::lengthPosY)
      .MinCount(4)
      .Range(-kMaxScenePosition, kMaxScenePosition);
}

}  // namespace md
