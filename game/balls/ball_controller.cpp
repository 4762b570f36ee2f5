#include "game/balls/ball_controller.h"

#include "engine/core/registry.h"
#include "game/stage/color_event_manager.h"
#include "game/stage/game_event_manager.h"

namespace md {

BallController* BallController::instance = nullptr;

void BallController::Awake() {
  if (!instance) instance = this;
}

void BallController::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BallController::Start() {
  GameEventManager::instance->resetStage.AddListener(this, &BallController::ResetBallController);
  GameEventManager::instance->clearStage.AddListener(this, &BallController::StopBall);
}

void BallController::Update() {}

void BallController::ChangeColor() {
  if (!isTouch) return;
  // Gates read the old state while they hear the event.
  if (ColorEventManager::instance) ColorEventManager::instance->ChangeColor.Invoke();
  isTouch = false;
  StartRoutine("TouchDelay", TouchDelay());
  ChangeBallMat();
}

Routine BallController::TouchDelay() {
  co_await Seconds(wait);
  isTouch = true;
}

void BallController::ColorChangeTutorialEnd() {
  if (isTouch) ChangeColor();
  isStart = true;
}

void BallController::ChangeBallMat() {
  if (skinNum < 0 || skinNum > 5) return;
  isDefaultColor = !isDefaultColor;
}

void BallController::SetSkinNum(int newSkinNum) { skinNum = newSkinNum; }

void BallController::ResetBallController() {
  SetSkinNum(skinNum);
  isTouch = true;
  isStart = false;
  isDefaultColor = true;
}

void BallController::OnDisable() { ResetBallController(); }

MD_REGISTER(BallController) {
  t.Field("wait", &BallController::wait);
  t.Op("StartBall", &BallController::StartBall);
  t.Op("StopBall", &BallController::StopBall);
  t.Op("SetSkinNum", &BallController::SetSkinNum);
}

}  // namespace md
