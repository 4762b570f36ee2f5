#include "game/balls/ball_state.h"

#include "engine/core/random.h"
#include "engine/core/registry.h"

namespace md {

void BallState::Awake() {}

void BallState::OnEnable() { StartRoutine("RadiusScale", RadiusScale()); }

Routine BallState::RadiusScale() {
  for (int i = 0; i < kRadiusSteps; ++i) {
    co_await Seconds(wait);
  }
}

void BallState::OnDisable() {
  StopAllRoutines();
  calcLevel = 0;
  isGoal = false;
}

void BallState::FallingForce() {}
void BallState::FreeConstraints() {}

MD_REGISTER(BallState) {
  t.Field("wait", &BallState::wait);
  t.Field("calcLevel", &BallState::calcLevel);
  t.Field("isGoal", &BallState::isGoal);
}

}  // namespace md
