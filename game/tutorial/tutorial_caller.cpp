#include "game/tutorial/tutorial_caller.h"

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/physics/collider_components.h"
#include "game/balls/ball_controller.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"
#include "game/tutorial/tutorial_manager.h"

namespace md {

namespace {
int Level() {
  const StageManager* stage = Find<StageManager>();
  return stage ? stage->GetStageLevel() : 0;
}
}  // namespace

BoxCollider* TutorialCaller::Box() const {
  return gameObject()->GetComponent<BoxCollider>();
}

void TutorialCaller::Start() {
  // Past the first stage a caller has nothing to teach. The stage layout
  // hides callers that stand in a design; this also retires one that stands
  // outside the designs when the game starts at a later stage (levels above
  // 20 draw designs at random, so there it matters for both).
  if (Level() >= 1) gameObject()->SetActive(false);
}

void TutorialCaller::OnEnable() {
  GameEventManager* events = Find<GameEventManager>();
  if (events && !subscribed_) {
    events->resetStage.AddListener(this, &TutorialCaller::ResetTutoCollider);
    subscribed_ = true;
  }
}

void TutorialCaller::OnDisable() {
  GameEventManager* events = Find<GameEventManager>();
  if (events && subscribed_)
    events->resetStage.RemoveListener(this, &TutorialCaller::ResetTutoCollider);
  subscribed_ = false;
}

void TutorialCaller::ResetTutoCollider() {
  const int level = Level();
  if (level == 0) {
    if (BoxCollider* b = Box()) b->SetEnabled(true);
  } else if (level >= 1) {
    gameObject()->SetActive(false);
  }
}

void TutorialCaller::OnTriggerEnter(Collider* other) {
  // Only balls teach: the trigger fires once per stage, for the first ball.
  if (!other || !other->gameObject()->CompareTag("Ball")) return;
  if (BoxCollider* b = Box()) b->SetEnabled(false);
  const BallController* balls = Find<BallController>();
  const bool defaultColour = balls ? balls->GetBallColor() : true;
  TutorialManager* tutorial = Find<TutorialManager>();
  if ((!isSecond || !defaultColour) && tutorial) tutorial->ColorChangeTutorial();
}

MD_REGISTER(TutorialCaller) {
  t.Field("isSecond", &TutorialCaller::isSecond);
  t.Op("ResetTutoCollider", &TutorialCaller::ResetTutoCollider);
}

}  // namespace md
