/*
 * Counts the balls entering the goal's trigger and ends the stage through ClearAction, from one of
 * three places. OnTriggerEnter ends it when the arrivals match the HUD's live count,
 * StillCheckLoop when everything lies still before the first arrival, and ClearCheckLoop, which
 * takes over at that arrival, when no ball is still coming. isFirst hands over from one loop to
 * the other, and isClear shuts out later arrivals and a second end. ResetGoalCheck rearms both for
 * the next stage.
 */
#include "game/course/goal_check.h"

#include <spdlog/spdlog.h>

#include "engine/core/manager.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/physics/collider_components.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/animator.h"
#include "engine/tween/tween.h"
#include "game/balls/ball_pooling_manager.h"
#include "game/balls/ball_state.h"
#include "game/balls/layers.h"
#include "game/hud/audio_manager.h"
#include "game/hud/haptic_manager.h"
#include "game/hud/ui_manager.h"
#include "game/stage/game_event_manager.h"
#include "game/stage/stage_manager.h"
#include "game/stage/stage_rules.h"

namespace md {

void GoalCheck::Awake() {
  // Every ball of the pool and the course's shapes around the goal.
  near_.reserve(BallPoolingManager::kPoolSize + 256);
  stillSeconds_.reserve(BallPoolingManager::kPoolSize);
  Object* self = gameObject();
  if (!clearEffectSet && self->childCount() > 0)
    clearEffectSet = self->child(self->childCount() - 1);
}

void GoalCheck::Start() {
  targetCnt = goal_rules::kOpenCount;
  Need<GameEventManager>().resetStage.AddListener(this, &GoalCheck::ResetGoalCheck);
  StartRoutine("StillCheckLoop", StillCheckLoop());
}

void GoalCheck::OnDestroy() {
  if (GameEventManager* events = Find<GameEventManager>())
    events->resetStage.RemoveListener(this, &GoalCheck::ResetGoalCheck);
}

void GoalCheck::OnTriggerEnter(Collider* other) {
  BallState* ball = other ? other->gameObject()->GetComponent<BallState>() : nullptr;
  if (!ball || isClear || ball->GetIsGoal()) return;
  UIManager* ui = Find<UIManager>();
  // Clearing isFirst also ends StillCheckLoop at its next look, so just one of the two loops
  // decides from here on.
  if (isFirst) {
    isFirst = false;
    if (StageManager* stage = Find<StageManager>()) stage->OffOtherStageList();
    if (AudioManager* audio = Find<AudioManager>())
      audio->StartRoutine("GoalSoundVolumeDelay", audio->GoalSoundVolumeDelay());
    if (ui) ui->GoalUIOn();
    StartRoutine("ClearCheckLoop", ClearCheckLoop());
  }
  if (AudioManager* audio = Find<AudioManager>()) audio->OnGoalSound();
  GoalHaptic();

  ++currentCnt;
  ball->GoalInBall();
  if (ui) ui->AddFillCount();
  ball->FreeConstraints();

  // With the default step, 149 arrivals sink the cup 149 x 0.035, about 5.2 units; the 150th opens
  // it instead, and later ones leave it where it is.
  if (currentCnt < targetCnt) {
    transform().Translate(downValue);
  } else if (currentCnt == targetCnt) {
    // The goal opens into its larger box.
    if (HapticManager* haptics = Find<HapticManager>()) haptics->HapticPoint(2);
    if (lastBoxAnim) lastBoxAnim->SetBool("IsOpen", true);
    tw::LocalMoveY(transform(), -12.5f, 1.f).SetEase(Ease::OutBounce).OnComplete([] {
      const UIManager* hud = Find<UIManager>();
      if (hud && goal_rules::SlowsTheStep(hud->GetBallCount()))
        Time::SetFixedDeltaTime(goal_rules::kSlowStep);
    });
    // This multiplies the gravity in force, so it must run once a stage; the count only rises
    // until a reset, so it equals targetCnt once. The return skips the test below: with exactly
    // 150 live balls the end comes from ClearCheckLoop.
    Physics::SetGravity(Physics::gravity() * 1.8f);
    return;
  }
  if (ui && currentCnt == ui->GetBallCount()) ClearAction();
}

// isHaptic is down while HapticDelay waits, so a flood of arrivals gives at most one pulse per
// hapticWait, about 25 a second at 0.04 s.
void GoalCheck::GoalHaptic() {
  if (!isHaptic) return;
  isHaptic = false;
  if (HapticManager* haptics = Find<HapticManager>()) haptics->HapticPoint(1);
  StartRoutine("HapticDelay", HapticDelay());
}

Routine GoalCheck::HapticDelay() {
  co_await Seconds(hapticWait);
  isHaptic = true;
}

// The decision lives in the routine, so each stage begins with no quiet looks behind it. At the
// default 0.3 s the earliest end is 0.6 s after the first arrival: two looks, both empty.
Routine GoalCheck::ClearCheckLoop() {
  if (isClear) co_return;
  stillSeconds_.clear();
  goal_rules::ClearDecision decision;
  co_await Seconds(checkWait);
  while (!isClear) {
    if (decision.Look(AnyBallOnItsWay())) {
      if (UIManager* hud = Find<UIManager>()) hud->SetNewBallCount(currentCnt);
      // The balls still in the course will not arrive, and the count no
      // longer has them: they leave play.
      if (BallPoolingManager* pool = Find<BallPoolingManager>()) pool->ReturnUncountedBalls();
      ClearAction();
      co_return;
    }
    co_await Seconds(checkWait);
  }
}

bool GoalCheck::AnyBallOnItsWay() {
  BallPoolingManager* pool = Find<BallPoolingManager>();
  if (!pool) return false;
  const std::vector<BallState*>& balls = pool->balls();
  // Entries follow the pool's order, so an index must keep meaning the same ball between looks;
  // new entries start at 0.
  stillSeconds_.resize(balls.size(), 0.f);
  const glm::vec3 at = transform().position();
  const goal_rules::CheckBox box{at + glm::vec3(0, kCheckHeight, 0), checkHalfExtents};
  bool onItsWay = false;
  for (size_t i = 0; i < balls.size(); ++i) {
    BallState* ball = balls[i];
    Object* o = ball->gameObject();
    if (!o->activeInHierarchy() || ball->GetIsGoal()) {
      stillSeconds_[i] = 0;
      continue;
    }
    goal_rules::BallSeen seen;
    seen.position = ball->transform().position();
    if (ball->myCol) seen.radius = ball->myCol->radius * ball->transform().lossyScale().x;
    Rigidbody* rb = ball->myRb;
    // A kinematic ball ages like one at rest: with looks 0.3 s apart and a limit of 5 s, it is
    // given up at the 17th still look, at 5.1 s.
    seen.speed = rb && !rb->isKinematic ? glm::length(rb->velocity()) : 0.f;
    stillSeconds_[i] = goal_rules::StillSeconds(stillSeconds_[i], seen.speed, checkWait);
    seen.stillSeconds = stillSeconds_[i];
    // Every ball's still time is kept up to date, so no early return.
    onItsWay |= goal_rules::OnItsWay(seen, box, at.y, stillFailSeconds);
  }
  return onItsWay;
}

bool GoalCheck::CourseAtRest() const {
  const BallPoolingManager* pool = Find<BallPoolingManager>();
  const UIManager* ui = Find<UIManager>();
  // The count must be above zero, or an empty course would match it as 0 == 0 below and fail the
  // stage.
  if (!pool || !pool->GetBallParent() || !ui || ui->GetBallCount() <= 0) return false;
  Object* parent = pool->GetBallParent();
  int inCourse = 0;
  for (int i = 0; i < parent->childCount(); ++i) {
    Object* o = parent->child(i);
    if (!o->activeSelf()) continue;
    BallState* ball = o->GetComponent<BallState>();
    if (!ball || ball == pool->playerBall) continue;
    // A ball still in the box waits for the player's drop.
    if (!ball->myRb || ball->myRb->isKinematic) return false;
    if (glm::length(ball->myRb->velocity()) >= kStillSpeed) return false;
    ++inCourse;
  }
  // Fewer balls in the course than the count: a cup holds the rest and waits
  // for its drag, or a gate is still handing out copies.
  return inCourse == ui->GetBallCount();
}

// One look that finds movement puts the time back to 0. The flags are tested again after the wait
// because a ball may have arrived during it, and then ClearCheckLoop decides.
Routine GoalCheck::StillCheckLoop() {
  float still = 0;
  while (isFirst && !isClear) {
    co_await Seconds(checkWait);
    still = goal_rules::RestSeconds(still, CourseAtRest(), checkWait);
    if (goal_rules::StillForGood(still, stillFailSeconds) && isFirst && !isClear) {
      // Every moving piece stops for good once a ball touches it, so balls at
      // rest short of the goal stay there: the stage cannot end by itself.
      spdlog::info("goal: every live ball has been at rest short of the goal for {:.1f} s", still);
      ClearAction();
      co_return;
    }
  }
}

void GoalCheck::ClearAction() {
  if (isClear) return;
  // Undoes the longer step the opened goal may have set, whether the stage is cleared or failed.
  Time::SetFixedDeltaTime(0.02f);
  isClear = true;
  spdlog::info("goal: {} balls arrived; the stage is {}", currentCnt,
               stage_rules::Clears(currentCnt) ? "cleared" : "failed");
  if (!stage_rules::Clears(currentCnt)) {
    if (UIManager* hud = Find<UIManager>()) hud->OnRetryBtn();
    return;
  }
  if (AudioManager* audio = Find<AudioManager>()) audio->OnClearSound();
  if (clearEffectSet) clearEffectSet->SetActive(true);
  if (stage_rules::Bursts(currentCnt)) {
    if (HapticManager* haptics = Find<HapticManager>()) haptics->HapticPoint(2);
    const glm::vec3 at = transform().position();
    const glm::vec3 from = at + 2.f * glm::vec3(0, 0, 1) + 0.5f * glm::vec3(-1, 0, 0);
    // The burst starts about 2.1 units from the goal's centre, so this 6-unit search lies within
    // its 10-unit reach: 6 + 2.1 is 8.1.
    Physics::OverlapSphere(at, 6.f, near_);
    for (Collider* c : near_) {
      if (!c->gameObject()->CompareTag("Ball")) continue;
      if (Rigidbody* rb = c->attachedRigidbody()) rb->AddExplosionForce(4000.f, from, 10.f, 2.f);
    }
  } else if (HapticManager* haptics = Find<HapticManager>()) {
    haptics->HapticPoint(1);
  }
  StartRoutine("ClearDelay", ClearDelay());
}

Routine GoalCheck::ClearDelay() {
  co_await Seconds(clearWait);
  Need<GameEventManager>().clearStage.Invoke();
}

void GoalCheck::ResetGoalCheck() {
  // A stage end still waiting from the last stage must not reach this one.
  StopAllRoutines();
  // The opening move may still be running and would pull the cup away from resetPos if it outlived
  // the reset.
  tw::Kill(&transform());
  isFirst = true;
  isClear = false;
  isHaptic = true;
  transform().SetLocalPosition(resetPos);
  currentCnt = 0;
  if (clearEffectSet) clearEffectSet->SetActive(false);
  if (lastBoxAnim) lastBoxAnim->SetBool("IsOpen", false);
  // StopAllRoutines ended this loop too. It reads isFirst and isClear as it starts, so both must
  // be set before it. HapticDelay was stopped as well, which is why isHaptic is raised by hand
  // above.
  StartRoutine("StillCheckLoop", StillCheckLoop());
}

MD_REGISTER(GoalCheck) {
  t.Field("clearEffectSet", &GoalCheck::clearEffectSet);
  t.Field("downValue", &GoalCheck::downValue);
  t.Field("resetPos", &GoalCheck::resetPos);
  t.Field("lastBoxAnim", &GoalCheck::lastBoxAnim);
  t.Field("clearWait", &GoalCheck::clearWait);
  t.Field("checkWait", &GoalCheck::checkWait);
  t.Field("hapticWait", &GoalCheck::hapticWait);
  t.Field("stillFailSeconds", &GoalCheck::stillFailSeconds).Range(1.0, 600.0);
  t.Field("checkHalfExtents", &GoalCheck::checkHalfExtents).Range(0.0, 1000.0);
  t.Op("ResetGoalCheck", &GoalCheck::ResetGoalCheck);
  t.Needs("GameEventManager");
}

}  // namespace md
